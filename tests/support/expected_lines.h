#pragma once
// Expected lines of the goldens, written out from what the lines say rather than from the
// program's own formatting, and shared by the unit tests and the end-to-end tests (which do not
// link the program's code, so this header uses the standard library alone).
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vardock::expected {

// A dump line of 16 bytes from the offset: the offset in three decimal digits, each byte in
// two hexadecimal digits after a blank, the bar between two blanks on each side, and the bytes
// as characters, those below 20h as ".".
inline std::string dumpLine(std::string_view bytes, int offset, std::string_view bar) {
    char number[12];  // room for any int
    std::snprintf(number, sizeof number, "%03d", offset);
    std::string hex = std::string(number) + "  ";
    std::string characters;
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset + i)]);
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02X", b);
        hex += pair;
        characters.push_back(b < 0x20 ? '.' : static_cast<char>(b));
    }
    return hex + "  " + std::string(bar) + "  " + characters;
}

// The ruler over the sector marks of a track of 63 sectors.
inline const std::string track0RulerTens = "                   1         2         3         4         5         6";
inline const std::string track0RulerUnits = "          1...5....0....5....0....5....0....5....0....5....0....5....0..3";

// VT0 of disk 0 against a TRACK0.128 that holds no track 0 of its geometry (63 sectors).
inline std::vector<std::string> track0UnverifiedLines() {
    return {
        "Verify track 0 from file for disk 128 (0) :",
        track0RulerTens,
        track0RulerUnits,
        "  Track 0 " + std::string(63, '.'),
        "- File TRACK0.128 does not contain a valid track 0,",
        "  or disk geometry is different from the backup",
        "- Verify not complete; original or backup could not be read",
    };
}

} // namespace vardock::expected
