// vardock --list --json: the listing as one JSON document.
#include <cstdint>
#include <string>

#include "linux/disk_listing.h"

namespace vardock {

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte starts none
// (overlong forms, surrogates and code points above U+10FFFF are not valid).
std::size_t utf8SequenceLength(const std::string& text, std::size_t at) {
    // The cast keeps bytes from 0x80 up positive where char is signed; the range tests and shifts
    // below work on values 0 to 255.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    struct Lead {
        std::uint8_t first, last;  // the range of the lead byte
        std::size_t length;
        std::uint32_t lowest;  // the smallest code point that needs this length
        std::uint8_t payload;  // the bits of the lead byte that carry the code point
    };
    // C0 and C1 are in no row because they could only start overlong forms, and F5 to FF because
    // they would pass U+10FFFF. The three ranges do not overlap, so at most one row matches a lead
    // byte.
    static constexpr Lead leads[] = {
        {0xC2, 0xDF, 2, 0x80, 0x1F}, {0xE0, 0xEF, 3, 0x800, 0x0F}, {0xF0, 0xF4, 4, 0x10000, 0x07}};
    const std::uint8_t lead = byte(at);
    const Lead* form = nullptr;
    for (const Lead& candidate : leads) {
        if (lead >= candidate.first && lead <= candidate.last) form = &candidate;
    }
    if (form == nullptr) return 0;
    const std::size_t length = form->length;
    const std::uint32_t low = form->lowest;
    std::uint32_t code = lead & form->payload;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // The lead byte alone does not settle validity: E0 80 80 has the right shape but yields 0,
    // below the 0x800 that needs three bytes, and F4 90 80 80 yields 0x110000.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string hexByte(std::uint8_t value, const char* prefix) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string(prefix) + digits[value >> 4] + digits[value & 0x0F];
}

// An empty text stands for an absent value and becomes the bare word null, not a pair of quotes.
std::string jsonStringOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string mountsJson(const std::vector<ListedMount>& mounts) {
    std::string out = "[";
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (i > 0) out += ", ";
        out += "{\"device\": " + jsonString(mounts[i].device) + ", \"mountpoint\": " +
               jsonString(mounts[i].mountPoint) + "}";
    }
    return out + "]";
}

std::string problemsJson(const std::vector<std::string>& problems) {
    std::string out = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) out += (i > 0 ? ", " : "") + jsonString(problems[i]);
    return out + "]";
}

std::string diskJson(const ListedDisk& disk) {
    // A disk that is unbound or has a problem still gets its full object, so a reader finds the
    // same keys for it; what depends on looking at the disk is then null or false.
    const bool present = !disk.path.empty() && disk.problem.empty();
    std::string out = "      {\n";
    // The last field must be passed with last set, since JSON allows no comma before the closing
    // brace.
    const auto field = [&out](const char* key, const std::string& value, bool last = false) {
        out += std::string("         \"") + key + "\": " + value + (last ? "\n" : ",\n");
    };
    field("number", std::to_string(disk.number));
    // Disk 0 is drive 128 and disk 3 is drive 131, written in decimal because JSON has no
    // hexadecimal numbers.
    field("drive", std::to_string(128 + disk.number));
    field("path", jsonStringOrNull(disk.path));
    field("present", jsonBool(present));
    field("problem", jsonStringOrNull(disk.problem));
    field("type", present ? (disk.blockDevice ? "\"disk\"" : "\"file\"") : "null");
    field("size", present ? std::to_string(disk.bytes) : "null");
    field("log-sec", present ? std::to_string(disk.logicalSectorSize) : "null");
    field("pttype", present ? jsonStringOrNull(disk.tableType) : "null");
    // Null means that there is no result for a GPT, while an empty list means a result without
    // problems.
    field("gpt-problems", disk.gptProblems ? problemsJson(*disk.gptProblems) : "null");
    field("ro", jsonBool(present && disk.readOnly));
    field("rm", jsonBool(present && disk.removable));
    field("in-use", jsonBool(present && disk.inUse));
    field("mounts", mountsJson(disk.mounts));
    field("model", jsonStringOrNull(disk.model));
    field("back-file", jsonStringOrNull(disk.backingFile), true);
    return out + "      }";
}

} // namespace

std::string jsonString(const std::string& bytes) {
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        // Read as unsigned, or a byte such as 0xC3 could turn negative and be taken for a control
        // character.
        const auto c = static_cast<std::uint8_t>(bytes[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += hexByte(c, "\\u00");
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = utf8SequenceLength(bytes, at); length > 0) {
            // A valid sequence is copied whole and skipped at once, so its continuation bytes are
            // not examined again as if they stood alone.
            out += bytes.substr(at, length);
            at += length;
            continue;
        } else {
            // A byte that is not valid UTF-8 becomes visible text: 0xFF is written as \\xFF, which
            // a JSON parser reads back as a backslash and xFF. The loop then goes on with the next
            // byte.
            out += hexByte(c, "\\\\x");
        }
        ++at;
    }
    return out + "\"";
}

std::string diskListingJson(const std::vector<ListedDisk>& disks) {
    std::string out = "{\n   \"disks\": [\n";
    for (std::size_t i = 0; i < disks.size(); ++i) out += diskJson(disks[i]) + (i + 1 < disks.size() ? ",\n" : "\n");
    return out + "   ]\n}\n";
}

} // namespace vardock
