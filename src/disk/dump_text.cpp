/*
 * Builds the text of the dumps as byte strings: a row pairs the hex form of 16 sector bytes with
 * the same bytes as characters.
 */
#include "disk/dump_text.h"

#include <cstdio>

#include "core/text.h"

namespace vardock {

std::string dumpLine(const SectorBuffer& sector, int offset) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", offset);
    std::string line = std::string(number) + "  ";
    for (int i = 0; i < 16; ++i) {
        line.push_back(' ');
        line += hexByte(static_cast<std::uint8_t>(sector[static_cast<std::size_t>(offset + i)]));
    }
    line += "  \xB3  ";
    for (int i = 0; i < 16; ++i) {
        // Unsigned, so that bytes from 80h up compare as 128-255 and pass through instead of
        // turning into dots.
        const auto byte = static_cast<unsigned char>(sector[static_cast<std::size_t>(offset + i)]);
        line.push_back(byte < 0x20 ? '.' : static_cast<char>(byte));
    }
    return line;
}

std::string dumpDate(Clock& clock) {
    Date d = clock.today();
    char text[16];
    // The remainders hold each number to its column width, so a normal date fills ten characters.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
    return text;
}

std::string dumpSeparator() { return std::string(80, '\xC4'); }

} // namespace vardock
