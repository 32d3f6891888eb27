#pragma once
// The text layout shared by the MBR and track 0 dumps in vardock.dmp and on the screen.
#include <string>

#include "disk/sector_buffer.h"
#include "platform/clock.h"

namespace vardock {

inline constexpr const char* dumpFileName = "vardock.dmp";

// One line for the 16 bytes at offset (0, 16, ..., 496): the offset in three decimal digits,
// two spaces, " XX" per byte, "  " B3h "  ", and the bytes as characters with those below 20h
// shown as "." (74 characters).
std::string dumpLine(const SectorBuffer& sector, int offset);
// The date as MM-DD-YYYY.
std::string dumpDate(Clock& clock);
// The separator: 80 bytes C4h.
std::string dumpSeparator();

} // namespace vardock
