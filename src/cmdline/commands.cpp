/*
 * Maps each command to its keyword, help and menu texts, request rule and handler in one constant
 * table, and looks rows up by command or by keyword. A keyword gives a Command through
 * commandOfKeyword, commandSpec gives that command's row, and the row's handler carries the
 * request out. The handlers share one signature and mainly unpack the request into the arguments
 * of an action function. They do not check the request themselves, so it must pass validation
 * before its handler runs.
 */
#include "cmdline/commands.h"

#include <array>

#include "actions/mbr/mbr_actions.h"
#include "actions/track0/track0_actions.h"
#include "cmdline/attribute_pairs.h"
#include "editor/editor.h"

namespace vardock {

namespace {

// The disk of a validated request: validation has rejected a request without one.
DiskSelector diskOf(const Request& r) { return *r.disk; }

// The handlers stay above the using enum lines: those bring in enumerators such as backupMbr and
// restoreTrack0, which from there on hide the action functions of the same name.
void runBackup(Run& run, const Request& r) {
    backupMbr(run, diskOf(r), r.source);
}
void runRestore(Run& run, const Request& r) {
    restoreMbr(run, diskOf(r), r.source);
}
void runVerify(Run& run, const Request& r) {
    verifyMbr(run, diskOf(r), r.source);
}
void runCheck(Run& run, const Request& r) { checkBackupSectors(run, diskOf(r)); }
void runList(Run& run, const Request& r) { listBackupSectors(run, diskOf(r)); }
void runClear(Run& run, const Request& r) { clearBackupSectors(run, diskOf(r)); }
void runSaveTrack0(Run& run, const Request& r) { saveTrack0(run, diskOf(r), r.source.fileName); }
void runRestoreTrack0(Run& run, const Request& r) { restoreTrack0(run, diskOf(r), r.source.fileName); }
void runVerifyTrack0(Run& run, const Request& r) { verifyTrack0(run, diskOf(r), r.source.fileName); }
void runWipeTrack0(Run& run, const Request& r) { wipeTrack0(run, diskOf(r)); }
void runCleanTrack0(Run& run, const Request& r) { cleanTrack0(run, diskOf(r)); }
// Passes the whole source, not just its file name as ST0, RT0 and VT0 do, because DT0 takes either
// the disk itself or a saved track 0 file.
void runDumpTrack0(Run& run, const Request& r) {
    dumpTrack0(run, diskOf(r), r.source);
}
void runNewBackupFile(Run& run, const Request& r) { newBlankBackupFile(run, diskOf(r), r.source.fileName); }

// The mode is a template argument because the table holds plain function pointers, which cannot
// carry a value: runShow<ShowMode::dump> is a function of its own with the handler signature.
template <ShowMode mode>
void runShow(Run& run, const Request& r) {
    showMbr(run, diskOf(r), r.source, mode);
}

// One instance for each edit, as with runShow; WPE, BPT, WBC, RBC and ZVB differ here only in the
// edit they hand to applyMbrEdit.
template <MbrEdit edit>
void runEdit(Run& run, const Request& r) {
    applyMbrEdit(run, edit, diskOf(r), r.source);
}

// Validation has found the pairs to be a list of changes.
void runChangeAttributes(Run& run, const Request& r) {
    // The request keeps the pairs as text, so they are parsed again here: "A1H2" gives two
    // changes, activate 1 and hide 2. If the text were no list of changes, std::get would throw
    // std::bad_variant_access.
    const auto parsed = parseAttributePairs(r.attributePairs);
    changePartitionAttributes(run, diskOf(r), r.source, std::get<std::vector<AttributeChange>>(parsed));
}

void runRestoreVolumeBytes(Run& run, const Request& r) {
    restoreVolumeBytes(run, diskOf(r), r.source);
}
void runWriteSignature(Run& run, const Request& r) { writeSignature(run, diskOf(r)); }
void runEditTable(Run& run, const Request& r) {
    editPartitionTable(run, diskOf(r), r.source);
}

using enum Command;
using enum HelpPlace;
using enum RequestRule;

// The size is spelled out and must grow with a new row: a row too many does not compile, while a
// size too large leaves a blank row with a null handler. The lookups compare values, not
// positions, but a sameLine row joins the one before it on the help page, so VFY keeps its line
// only while it follows RST.
constexpr std::array<CommandSpec, 24> table = {{
    {backupMbr, "BCK", " - Backup mbr", ownLine, " - backup", false, backupTarget, runBackup},
    {restoreMbr, "RST", " - restore mbr", sameLine, " - restore", false, backupSource, runRestore},
    {verifyMbr, "VFY", " - verify mbr", sameLine, " - verify", false, backupSource, runVerify},
    {checkSectors, "CHK", " - check if backup sectors are free for auto-select", ownLine,
     " - check if backup sectors are free for auto-select", false, diskOrAll, runCheck},
    {listSectors, "LST", " - list sectors used for backup", ownLine, " - list sectors used for backup", false,
     diskOrAll, runList},
    {clearSectors, "CLR", " - clear sectors used for backup", ownLine, " - clear sectors used for backup", false,
     diskOrAll, runClear},
    {saveTrack0, "ST0", " - save track 0 to file", ownLine, " - save", false, track0Save, runSaveTrack0},
    {restoreTrack0, "RT0", " - restore track 0 from file", ownLine, " - restore", false, track0Image,
     runRestoreTrack0},
    {verifyTrack0, "VT0", " - verify track0 from file", sameLine, " - verify", false, track0Image, runVerifyTrack0},
    {wipeTrack0, "WT0", " - wipe track 0", ownLine, " - wipe", false, track0Disk, runWipeTrack0},
    {cleanTrack0, "CT0", " - clean track 0 (wipe track 0 except MBR)", ownLine, " - clean", false, track0Disk,
     runCleanTrack0},
    {dumpTrack0, "DT0", " - dump track 0 to plain text file", ownLine, " - dump to plain text file", true,
     track0Dump, runDumpTrack0},
    {newBackupFile, "NEW", " - write blank mbr backup file", ownLine, " - create blank MBR backup file", false,
     newFile, runNewBackupFile},
    {displayMbr, "DSP", " - display mbr", ownLine, " - display", true, mbrSource, runShow<ShowMode::display>},
    {dumpMbr, "DMP", " - dump MBR to plain text file", sameLine, " - dump to plain text file", true, mbrSource,
     runShow<ShowMode::dump>},
    {wipeMbr, "WPE", " - wipe entire mbr", ownLine, " - wipe", true, mbrSource, runEdit<MbrEdit::WPE>},
    {blankTable, "BPT", " - blank partition table, leaves bootcode", ownLine,
     " - blank partition table (leaves the bootcode)", true, mbrSource, runEdit<MbrEdit::BPT>},
    {blankBootCode, "WBC", " - blank bootcode, leaves partition table", ownLine,
     " - blank bootcode (leaves the partition table)", true, mbrSource, runEdit<MbrEdit::WBC>},
    {refreshBootCode, "RBC", " - write/refresh bootcode, leaves partition table", ownLine,
     " - write/refresh bootcode", true, mbrSource, runEdit<MbrEdit::RBC>},
    {zapVolumeBytes, "ZVB", " - zap Volume Bytes (Windows NT/2K/XP only)", ownLine,
     " - remove the volume bytes (Windows NT/2K/XP only)", true, mbrSource, runEdit<MbrEdit::ZVB>},
    {restoreVolumeBytes, "RVB", " - restore Volume Bytes (Windows NT/2K/XP only)", ownLine,
     " - restore the volume bytes (Windows NT/2K/XP only)", false, backupSource, runRestoreVolumeBytes},
    {writeSignature, "SIG", " - write signature bytes (to disk only)", ownLine,
     " - write signature bytes (to disk only)", false, oneDisk, runWriteSignature},
    {editTable, "EPT", " - edit mbr partition table", ownLine, " - edit partition table", true, mbrSource,
     runEditTable},
    {changeAttributes, "PTM", " - change partition attribute (X) for partition (y)", attributeSection,
     " - partition table management", true, mbrSource, runChangeAttributes},
}};

} // namespace

// The span refers to the constant table itself, so it and the texts in it stay valid for the whole
// run.
std::span<const CommandSpec> commandTable() { return table; }

const CommandSpec& commandSpec(Command command) {
    for (const auto& row : table) {
        if (row.command == command) return row;
    }
    return table.front();  // none and help have no row; no caller asks for them
}

Command commandOfKeyword(std::string_view keyword) {
    for (const auto& row : table) {
        // An exact comparison: "BCK" finds its row, "bck" does not, so the caller has to bring the
        // text to upper case first.
        if (row.keyword == keyword) return row.command;
    }
    return Command::none;
}

} // namespace vardock
