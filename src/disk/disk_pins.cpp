/*
 * Parses pins and compares them with what a disk holds. Both sides meet in one canonical spelling:
 * canonicalValue rewrites the pin's value, pinnedValueOn writes the disk's value the same way, and
 * pinHolds then needs only a string comparison. A change to the spelling on one side must be made
 * on the other, or matching disks are refused.
 */
#include "disk/disk_pins.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "core/text.h"
#include "disk/gpt_table.h"
#include "disk/partition_table.h"

namespace vardock {

namespace {

struct FieldName {
    PinField field;
    const char* name;
};

// Read in both directions, by pinFieldName and pinFieldNamed. A PinField without a row here would
// print as an empty name and could not be parsed.
constexpr std::array<FieldName, 6> fieldNames = {{
    {PinField::size, "size"},
    {PinField::serial, "serial"},
    {PinField::wwid, "wwid"},
    {PinField::model, "model"},
    {PinField::diskId, "disk-id"},
    {PinField::gptGuid, "gpt-guid"},
}};

// The cast matters: std::isxdigit is undefined for a negative char, which a byte above 7Fh can be.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Digits only, and no more than fit 64 bits.
std::optional<std::uint64_t> decimalBytes(const std::string& text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count towards
    // the limit too.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never wraps. With value 1844674407370955161, a digit
        // 5 still fits, as (UINT64_MAX - 5) / 10 is that same number; a digit 6 lowers the bound
        // by one and is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// 8 hex digits, with or without 0x: the form a disk's value is written in, or nullopt.
std::optional<std::string> diskIdForm(const std::string& text) {
    std::string digits = text;
    // The prefix goes before the length is tested: 0x1234abcd leaves 8 digits and passes, while
    // 0x123456, 8 characters as written, leaves 6 and is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), isHexDigit)) return std::nullopt;
    return "0x" + lowerCase(digits);
}

// XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX in any case: the lower-case form, or nullopt.
std::optional<std::string> guidForm(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A dash is required at the four dash positions and refused at all others.
        if (dash ? text[i] != '-' : !isHexDigit(text[i])) return std::nullopt;
    }
    return lowerCase(text);
}

// The pin's value as a disk's value is written; nullopt when the field cannot hold it.
std::optional<std::string> canonicalValue(PinField field, const std::string& value) {
    switch (field) {
    case PinField::size: {
        const auto bytes = decimalBytes(value);
        // Printing the number again drops leading zeros, so a pin of 0512 equals a disk size of
        // 512.
        return bytes ? std::optional<std::string>(std::to_string(*bytes)) : std::nullopt;
    }
    case PinField::diskId: return diskIdForm(value);
    case PinField::gptGuid: return guidForm(value);
    case PinField::serial:
    case PinField::wwid:
    case PinField::model: return value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    return std::nullopt;
}

std::string valueProblem(PinField field) {
    switch (field) {
    case PinField::size: return "size is a number of bytes in decimal";
    case PinField::diskId: return "disk-id is 8 hex digits, with or without 0x (as 0x1234abcd)";
    case PinField::gptGuid: return "gpt-guid is a GUID as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
    case PinField::serial:
    case PinField::wwid:
    case PinField::model: return pinFieldName(field) + " is empty";
    }
    return {};
}

std::string hexOf(const std::uint8_t* bytes, std::size_t count) { return lowerHexBytes(std::span(bytes, count)); }

// The MBR's disk identifier: bytes 440-443 as a little-endian number, in an MBR that carries
// 55h AAh. An identifier of 0 is none: the MBR was never given one.
std::optional<std::string> diskIdOn(const PinnedDisk& disk) {
    SectorBytes first {};
    // The size is tested first, so a disk without a whole first sector is not read at all.
    if (disk.sizeBytes < 512 || !disk.read(0, first.data())) return std::nullopt;
    if (first[510] != 0x55 || first[511] != 0xAA) return std::nullopt;
    const std::uint32_t id = diskIdentifierOf(SectorBuffer(first.begin(), first.end()));
    if (id == 0) return std::nullopt;
    return "0x" + lowerCase(hexDigits(id, 8));
}

// The disk GUID at bytes 56-71 of the header: three little-endian fields, then eight bytes
// in order.
std::string guidText(const std::uint8_t* g) {
    // The first three fields are stored low byte first and are turned round here: stored bytes 78
    // 56 34 12 print as 12345678. The result is lower case, as guidForm makes a pin's value.
    const std::uint8_t timeLow[] = {g[3], g[2], g[1], g[0]};
    const std::uint8_t timeMid[] = {g[5], g[4]};
    const std::uint8_t timeHigh[] = {g[7], g[6]};
    return hexOf(timeLow, 4) + "-" + hexOf(timeMid, 2) + "-" + hexOf(timeHigh, 2) + "-" + hexOf(g + 8, 2) + "-" +
           hexOf(g + 10, 6);
}

// The GPT as the kernel reads it: the primary header when valid, else the backup.
std::optional<std::string> gptGuidOn(const PinnedDisk& disk) {
    const std::uint64_t sectors = disk.sizeBytes / 512;
    // The block size search and the header reads below share this cache. It must stay alive as
    // long as gpt, which reads through it.
    const SectorSource read = cached(disk.read);
    const GptDisk gpt{read, sectors, gptBlockSize(read, sectors, disk.logicalSectorSize)};
    if (gpt.blocks() < 3) return std::nullopt;
    std::optional<GptCopy> copy = readGptCopy(gpt, 1, GptRules::repair);
    // Tried only when the copy at block 1 is not accepted, so a valid primary decides even if the
    // backup holds another GUID.
    if (!copy) copy = readGptCopy(gpt, gpt.lastLba(), GptRules::repair);
    if (!copy) return std::nullopt;
    return guidText(copy->fields().diskGuid.data());
}

// An empty label means the system told nothing. It becomes nullopt, so no pin can match it.
std::optional<std::string> labelOf(const std::string& label) {
    return label.empty() ? std::nullopt : std::optional<std::string>(label);
}

} // namespace

std::string pinFieldName(PinField field) {
    for (const FieldName& f : fieldNames) {
        if (f.field == field) return f.name;
    }
    return {};
}

std::optional<PinField> pinFieldNamed(const std::string& name) {
    for (const FieldName& f : fieldNames) {
        if (name == f.name) return f.field;
    }
    return std::nullopt;
}

// pin is changed only after every check has passed, and its disk number is never touched. On an
// error the caller's pin is as it was.
std::string parsePinValue(const std::string& text, DiskPin& pin) {
    // Only the first colon separates, so a value may hold colons itself: model:A:B gives the value
    // A:B.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return "expected N=FIELD:VALUE, for example 0=serial:S3Z9NX0K";
    const std::string name = text.substr(0, colon);
    const std::optional<PinField> field = pinFieldNamed(name);
    if (!field) return "unknown field '" + name + "' (size, serial, wwid, model, disk-id or gpt-guid)";
    const std::string value = text.substr(colon + 1);
    // The canonical form is only a test here. The value is stored as written, so pinText can give
    // it back, and pinHolds converts it again.
    if (!canonicalValue(*field, value)) return valueProblem(*field);
    pin.field = *field;
    pin.value = value;
    return {};
}

std::string pinText(const DiskPin& pin) {
    return std::to_string(pin.disk) + "=" + pinFieldName(pin.field) + ":" + pin.value;
}

std::optional<std::string> pinnedValueOn(PinField field, const PinnedDisk& disk) {
    switch (field) {
    case PinField::size: return std::to_string(disk.sizeBytes);
    case PinField::serial: return labelOf(disk.labels.serial);
    case PinField::wwid: return labelOf(disk.labels.wwid);
    case PinField::model: return labelOf(disk.labels.model);
    case PinField::diskId: return diskIdOn(disk);
    case PinField::gptGuid: return gptGuidOn(disk);
    }
    return std::nullopt;
}

bool pinHolds(const DiskPin& pin, const std::optional<std::string>& found) {
    const std::optional<std::string> expected = canonicalValue(pin.field, pin.value);
    // A value missing on either side is a mismatch: a disk whose field cannot be read never
    // satisfies a pin, nor does a pin whose value its field cannot hold.
    return expected && found && *expected == *found;
}

} // namespace vardock
