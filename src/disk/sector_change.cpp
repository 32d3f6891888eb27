/*
 * Puts the difference between two images of one sector into words. sectorChangeSummary settles the
 * plain cases first, then gives sector 0 to firstSectorChange, which goes through the MBR areas in
 * disk order and calls entryChange for a partition entry that changed. Byte ranges run from the
 * first offset up to, not including, the second. No disk is touched and no state is kept.
 */
#include "disk/sector_change.h"

#include <algorithm>
#include <vector>

#include "core/text.h"

namespace vardock {

namespace {

// The areas join without a gap: 0-439, 440-443, 444-445, four entries in 446-509, and 510-511.
// Every changed byte of the first sector therefore falls into one of them, and a changed sector
// never gives an empty text.
constexpr std::size_t bootCodeEnd = 440;
constexpr std::size_t diskSignatureAt = 440;
constexpr std::size_t tableAt = 446;
constexpr std::size_t entrySize = 16;
constexpr std::size_t bootSignatureAt = 510;

// "0007h": the digits of a field, with the suffix the program's hexadecimal carries.
std::string hex(std::uint64_t value, int digits) { return hexDigits(value, digits) + "h"; }

// Little-endian bytes as one number.
std::uint64_t littleEndian(const SectorBytes& bytes, std::size_t at, std::size_t length) {
    std::uint64_t value = 0;
    // Runs from the highest byte down; the test comes before the decrement because an unsigned
    // index cannot go below zero. Bytes 00 08 00 00 give 2048.
    for (std::size_t i = length; i-- > 0;) value = (value << 8) | bytes[at + i];
    return value;
}

// Big-endian display of bytes, as a hex dump shows them.
std::uint64_t bigEndian(const SectorBytes& bytes, std::size_t at, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

std::size_t changedBytes(const SectorBytes& before, const SectorBytes& after, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) count += before[i] != after[i] ? 1 : 0;
    return count;
}

bool allZero(const SectorBytes& bytes, std::size_t from, std::size_t to) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to),
                       [](std::uint8_t b) { return b == 0; });
}

std::string bytesChanged(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string decimalChange(std::uint64_t before, std::uint64_t after) {
    return std::to_string(before) + " → " + std::to_string(after);
}

struct EntryField {
    const char* name;
    std::size_t at;
    std::size_t length;
    // Chooses the byte order as well as the base: decimal fields are read as little-endian
    // numbers, the others shown in hexadecimal in their order on disk.
    bool decimal;
};

// Together the fields cover all 16 bytes, so an entry that changed without being blanked names at
// least one field.
constexpr EntryField entryFields[] = {
    {"active", 0, 1, false},  {"start CHS", 1, 3, false}, {"type", 4, 1, false},
    {"end CHS", 5, 3, false}, {"start", 8, 4, true},      {"sectors", 12, 4, true},
};

std::string entryChange(const SectorBytes& before, const SectorBytes& after, int entry) {
    // Entries count from 1: entry 2 starts at 446 + 16 = 462.
    const std::size_t base = tableAt + static_cast<std::size_t>(entry - 1) * entrySize;
    const std::string name = "partition entry " + std::to_string(entry);
    // The old type alone tells what was lost. The caller comes here only for a changed entry, so
    // one that was blank before is not reported as blanked.
    if (allZero(after, base, base + entrySize)) return name + ": blanked (type " + hex(before[base + 4], 2) + ")";
    std::vector<std::string> parts;
    for (const EntryField& f : entryFields) {
        if (changedBytes(before, after, base + f.at, base + f.at + f.length) == 0) continue;
        // Two digits for each byte: a CHS field of 20h 21h 00h shows as 202100h.
        const std::string change =
            f.decimal ? decimalChange(littleEndian(before, base + f.at, f.length), littleEndian(after, base + f.at, f.length))
                      : hex(bigEndian(before, base + f.at, f.length), static_cast<int>(f.length) * 2) + " → " +
                            hex(bigEndian(after, base + f.at, f.length), static_cast<int>(f.length) * 2);
        parts.push_back(std::string(f.name) + " " + change);
    }
    std::string text = name + ":";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? " " : ", ") + parts[i];
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string firstSectorChange(const SectorBytes& before, const SectorBytes& after) {
    std::vector<std::string> parts;
    if (std::size_t n = changedBytes(before, after, 0, bootCodeEnd); n > 0) {
        // Judged by the result, so clearing the last few bytes of nearly empty boot code also
        // reads as blanked.
        parts.push_back(allZero(after, 0, bootCodeEnd) ? "boot code blanked" : "boot code: " + bytesChanged(n) + " changed");
    }
    if (changedBytes(before, after, diskSignatureAt, diskSignatureAt + 4) > 0) {
        parts.push_back("disk signature " + hex(littleEndian(before, diskSignatureAt, 4), 8) + " → " +
                        hex(littleEndian(after, diskSignatureAt, 4), 8));
    }
    if (changedBytes(before, after, diskSignatureAt + 4, tableAt) > 0) {
        parts.push_back("bytes 444-445 " + hex(bigEndian(before, 444, 2), 4) + " → " + hex(bigEndian(after, 444, 2), 4));
    }
    for (int entry = 1; entry <= 4; ++entry) {
        const std::size_t base = tableAt + static_cast<std::size_t>(entry - 1) * entrySize;
        if (changedBytes(before, after, base, base + entrySize) > 0) parts.push_back(entryChange(before, after, entry));
    }
    if (changedBytes(before, after, bootSignatureAt, 512) > 0) {
        parts.push_back("boot signature " + hex(bigEndian(before, bootSignatureAt, 2), 4) + " → " +
                        hex(bigEndian(after, bootSignatureAt, 2), 4));
    }
    return joined(parts);
}

} // namespace

std::string sectorChangeSummary(std::uint64_t lba, const SectorBytes& before, const SectorBytes& after) {
    const std::size_t changed = changedBytes(before, after, 0, 512);
    if (changed == 0) return "no change";
    // Tested before the sector number, so that a wiped MBR gives this one phrase and not a list of
    // blanked parts.
    if (allZero(after, 0, 512)) return "all 512 bytes zeroed";
    if (lba == 0) return firstSectorChange(before, after);
    // At least one byte differs here, which stops both scans inside the array. The span can hold
    // unchanged bytes: changes at 10 and 20 alone give "2 bytes changed, offsets 10-20".
    std::size_t first = 0;
    while (before[first] == after[first]) ++first;
    std::size_t last = 511;
    while (before[last] == after[last]) --last;
    return bytesChanged(changed) + " changed, offsets " + std::to_string(first) + "-" + std::to_string(last);
}

} // namespace vardock
