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

struct CommandSpec {
    Command command;
    std::string_view keyword;    // three letters after the "/"
    std::string_view helpText;   // the help page's text after the keyword
    HelpPlace helpPlace;
    std::string_view menuLabel;  // the menu item's text after its key
    bool forBackupsToo;          // works on backups as well as on the original ("*", "-")
    RequestRule rule;
    CommandHandler handler;
};

// Every command, in the order of the help page.
std::span<const CommandSpec> commandTable();
// The row of a command; every value but none and help has one.
const CommandSpec& commandSpec(Command command);
// The command of a three-letter keyword in upper case; none for any other text.
Command commandOfKeyword(std::string_view keyword);

} // namespace vardock
