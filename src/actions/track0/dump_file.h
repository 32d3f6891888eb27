#pragma once
// vardock.dmp, the file that the MBR and track 0 dumps are appended to.
#include <string>

#include "platform/files.h"
#include "ui/screen.h"

namespace vardock {

// Appends the text (lines already ended by CR LF) to vardock.dmp, first printing
// "Writing to new file..." when it does not exist yet, else "Adding to file...". A read-only
// dump file goes to the error trap as FileError::permissionDenied and stays untouched.
void appendToDumpFile(Files& files, Screen& screen, const std::string& text);
// The two steps of appendToDumpFile, for a caller that prints between them.
void announceDumpFile(Files& files, Screen& screen);
void writeDumpFile(Files& files, const std::string& text);

} // namespace vardock
