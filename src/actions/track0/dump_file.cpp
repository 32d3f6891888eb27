/*
 * Appends dump text to the shared dump file and tells the user whether that file already existed.
 */
#include "actions/track0/dump_file.h"

#include "core/exit.h"
#include "disk/dump_text.h"

namespace vardock {

void announceDumpFile(Files& files, Screen& screen) {
    screen.printLine(files.isNormalFile(dumpFileName) ? "Adding to file..." : "Writing to new file...");
}

void writeDumpFile(Files& files, const std::string& text) { requireFile(files.appendFile(dumpFileName, text)); }

void appendToDumpFile(Files& files, Screen& screen, const std::string& text) {
    // Comes first because after the append the file would exist in either case.
    announceDumpFile(files, screen);
    writeDumpFile(files, text);
}

} // namespace vardock
