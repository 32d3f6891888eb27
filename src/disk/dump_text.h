#pragma once
// The text layout shared by the MBR and track 0 dumps in vardock.dmp and on the screen.
#include <string>

#include "core/run.h"

namespace vardock {

inline constexpr const char* dumpFileName = "vardock.dmp";

// One line for the 16 bytes at offset (0, 16, ..., 496): the offset in three decimal digits,
// two spaces, " XX" per byte, "  " B3h "  ", and the bytes as characters with those below 20h
// shown as "." (74 characters).
std::string dumpLine(const SectorBuffer& sector, int offset);
// The date as MM-DD-YYYY.
std::string dumpDate(Run& run);
// The separator: 80 bytes C4h.
std::string dumpSeparator();
// Appends the text (lines already ended by CR LF) to vardock.dmp, first printing
// "Writing to new file..." when it does not exist yet, else "Adding to file...". A read-only
// dump file goes to the error trap as FileError::permissionDenied and stays untouched.
void appendToDumpFile(Run& run, const std::string& text);
// The two steps of appendToDumpFile, for a caller that prints between them.
void announceDumpFile(Run& run);
void writeDumpFile(Run& run, const std::string& text);

} // namespace vardock
