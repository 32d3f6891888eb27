#pragma once
// The command table: one row per command, read by the parser, validation, dispatch, the help
// page and the menus. A new command is one new row (and its Command value).
#include <optional>
#include <span>
#include <string_view>

#include "core/request.h"
#include "core/run.h"

namespace vardock {

// Which disk selectors and sources a command accepts, as validation checks them.
enum class RequestRule {
    diskOrAll,     // CHK, LST, CLR: a disk or all, no source
    oneDisk,       // SIG: one disk, no source
    newFile,       // NEW: one disk and a file name
    track0Image,   // RT0, VT0: one disk and an existing track 0 file
    track0Save,    // ST0: a disk or all and a file name
    track0Disk,    // WT0, CT0: one disk, not a sector
    track0Dump,    // DT0: one disk, the original or an existing track 0 file
    backupTarget,  // BCK: a disk or all, a sector or a file
    backupSource,  // RST, VFY, RVB: one disk, an existing backup sector or file
    mbrSource,     // DSP ... PTM: one disk, the original, a backup sector or a backup file
};

// How the help page shows a command's line: on a line of its own, after the previous command
// on the same line, or in the section of the attribute pairs (PTM).
enum class HelpPlace { ownLine, sameLine, attributeSection };

using CommandHandler = void (*)(Run& run, const Request& request);

// Whether carrying out a command writes sectors of its disk (or of every present disk for
// /DSK:A): the MBR, a backup sector or track 0. EPT writes only after S, and nothing may be
// held while the editor waits for keys: it counts as writing none.
enum class DiskWrites {
    noSectors,
    sectors,
    sectorsUnlessToFile,  // a command that keeps its image in a file writes no sector
};

// Which keys a command's JSON results hold, besides "done".
struct ResultKeys {
    bool target = false;         // where the image went
    bool written = false;        // whether the backup is there
    bool source = false;         // what was read
    bool identical = false;      // whether the disk and the backup agree
    bool differences = false;    // the bytes in which they differ
    bool spareSectors = false;   // each spare sector's state
    bool backupSectors = false;  // the backup sectors found
    bool failedSectors = false;  // the sectors of a writing command that could not be written
    bool file = false;           // the track 0 file
    bool track0Sectors = false;  // the per-sector map of a track 0 verify
    bool mbr = false;            // the decoded MBR
};

struct CommandSpec {
    Command command;
    std::string_view keyword;    // three letters after the "/"
    std::string_view helpText;   // the help page's text after the keyword
    HelpPlace helpPlace;
    std::string_view menuLabel;  // the menu item's text after its key
    bool forBackupsToo;          // works on backups as well as on the original ("*", "-")
    RequestRule rule;
    CommandHandler handler;
    DiskWrites writes;
    ResultKeys results;
};

// Every command, in the order of the help page.
std::span<const CommandSpec> commandTable();
// The row of a command; every value but none and help has one.
const CommandSpec& commandSpec(Command command);
// The command of a three-letter keyword in upper case; none for any other text.
Command commandOfKeyword(std::string_view keyword);
// Whether carrying out the validated request writes sectors of its disk, as its row says, so
// that a disk is held for writing before the command reads what it rewrites, and only then.
bool writesDisk(const Request& request);

} // namespace vardock
