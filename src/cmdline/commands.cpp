/*
 * Ties each command keyword to its texts, its validation rule, its handler and the facts other
 * code asks about it, all in one constant table. The handlers are thin adapters: each takes a
 * validated request, unpacks the disk and whichever source, file name or attribute pairs its
 * action needs, and calls that action. A keyword is turned into a Command by commandOfKeyword, and
 * commandSpec then finds the row whose handler and flags apply. Validation has to come before a
 * handler runs, because the handlers dereference the disk without testing it.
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

// The handlers share the CommandHandler signature so that the table can hold them as plain
// function pointers. This one passes the whole source on, since the backup may go to a sector or a
// file.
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
// The track 0 file commands pass just the file name, as their rules accept no sector; DT0 below
// passes the source because it can also dump the original.
void runSaveTrack0(Run& run, const Request& r) { saveTrack0(run, diskOf(r), r.source.fileName); }
void runRestoreTrack0(Run& run, const Request& r) { restoreTrack0(run, diskOf(r), r.source.fileName); }
void runVerifyTrack0(Run& run, const Request& r) { verifyTrack0(run, diskOf(r), r.source.fileName); }
void runWipeTrack0(Run& run, const Request& r) { wipeTrack0(run, diskOf(r)); }
void runCleanTrack0(Run& run, const Request& r) { cleanTrack0(run, diskOf(r)); }
void runDumpTrack0(Run& run, const Request& r) {
    dumpTrack0(run, diskOf(r), r.source);
}
void runNewBackupFile(Run& run, const Request& r) { newBlankBackupFile(run, diskOf(r), r.source.fileName); }

// The mode is a template argument because a plain function pointer cannot carry data: each
// instantiation is a separate function that fits the table, so DSP and DMP share this body.
template <ShowMode mode>
void runShow(Run& run, const Request& r) {
    showMbr(run, diskOf(r), r.source, mode);
}

// One body serves the five edits WPE, BPT, WBC, RBC and ZVB, each as its own instantiation. PTM
// has a handler of its own because it also needs the parsed pairs.
template <MbrEdit edit>
void runEdit(Run& run, const Request& r) {
    applyMbrEdit(run, edit, diskOf(r), r.source);
}

// Validation has found the pairs to be a list of changes.
void runChangeAttributes(Run& run, const Request& r) {
    // The request keeps the pairs as text, so they are parsed again here: "A1H2" gives two
    // changes, A for entry 1 and then H for entry 2. Had validation let a bad text through,
    // std::get would throw std::bad_variant_access.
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
using enum DiskWrites;

// Fields are positional, in the order of CommandSpec, and the designated keys must follow the
// order of ResultKeys. The size has to match the rows: too many do not compile, while too few
// leave blank rows with a null handler and an empty keyword. The using enum lines above must stay
// below the handlers, because enumerators such as verifyMbr would otherwise hide the action
// functions of the same name that the handlers call.
constexpr std::array<CommandSpec, 24> table = {{
    {backupMbr, "BCK", " - Backup mbr", ownLine, " - backup", false, backupTarget, runBackup,
     sectorsUnlessToFile, {.target = true, .written = true}},
    {restoreMbr, "RST", " - restore mbr", sameLine, " - restore", false, backupSource, runRestore,
     sectors, {.source = true, .failedSectors = true}},
    {verifyMbr, "VFY", " - verify mbr", sameLine, " - verify", false, backupSource, runVerify,
     noSectors, {.source = true, .identical = true, .differences = true}},
    {checkSectors, "CHK", " - check if backup sectors are free for auto-select", ownLine,
     " - check if backup sectors are free for auto-select", false, diskOrAll, runCheck,
     noSectors, {.spareSectors = true}},
    {listSectors, "LST", " - list sectors used for backup", ownLine, " - list sectors used for backup", false,
     diskOrAll, runList,
     noSectors, {.backupSectors = true}},
    {clearSectors, "CLR", " - clear sectors used for backup", ownLine, " - clear sectors used for backup", false,
     diskOrAll, runClear,
     sectors, {.backupSectors = true, .failedSectors = true}},
    {saveTrack0, "ST0", " - save track 0 to file", ownLine, " - save", false, track0Save, runSaveTrack0,
     noSectors, {.file = true}},
    {restoreTrack0, "RT0", " - restore track 0 from file", ownLine, " - restore", false, track0Image,
     runRestoreTrack0,
     sectors, {.failedSectors = true, .file = true}},
    {verifyTrack0, "VT0", " - verify track0 from file", sameLine, " - verify", false, track0Image, runVerifyTrack0,
     noSectors, {.identical = true, .file = true, .track0Sectors = true}},
    {wipeTrack0, "WT0", " - wipe track 0", ownLine, " - wipe", false, track0Disk, runWipeTrack0,
     sectors, {.failedSectors = true}},
    {cleanTrack0, "CT0", " - clean track 0 (wipe track 0 except MBR)", ownLine, " - clean", false, track0Disk,
     runCleanTrack0,
     sectors, {.failedSectors = true}},
    {dumpTrack0, "DT0", " - dump track 0 to plain text file", ownLine, " - dump to plain text file", true,
     track0Dump, runDumpTrack0,
     noSectors, {.source = true}},
    {newBackupFile, "NEW", " - write blank mbr backup file", ownLine, " - create blank MBR backup file", false,
     newFile, runNewBackupFile,
     noSectors, {.target = true, .written = true}},
    {displayMbr, "DSP", " - display mbr", ownLine, " - display", true, mbrSource, runShow<ShowMode::display>,
     noSectors, {.source = true, .mbr = true}},
    {dumpMbr, "DMP", " - dump MBR to plain text file", sameLine, " - dump to plain text file", true, mbrSource,
     runShow<ShowMode::dump>,
     noSectors, {.source = true, .mbr = true}},
    {wipeMbr, "WPE", " - wipe entire mbr", ownLine, " - wipe", true, mbrSource, runEdit<MbrEdit::WPE>,
     sectorsUnlessToFile, {.target = true, .failedSectors = true}},
    {blankTable, "BPT", " - blank partition table, leaves bootcode", ownLine,
     " - blank partition table (leaves the bootcode)", true, mbrSource, runEdit<MbrEdit::BPT>,
     sectorsUnlessToFile, {.target = true, .failedSectors = true}},
    {blankBootCode, "WBC", " - blank bootcode, leaves partition table", ownLine,
     " - blank bootcode (leaves the partition table)", true, mbrSource, runEdit<MbrEdit::WBC>,
     sectorsUnlessToFile, {.target = true, .failedSectors = true}},
    {refreshBootCode, "RBC", " - write/refresh bootcode, leaves partition table", ownLine,
     " - write/refresh bootcode", true, mbrSource, runEdit<MbrEdit::RBC>,
     sectorsUnlessToFile, {.target = true, .failedSectors = true}},
    {zapVolumeBytes, "ZVB", " - zap Volume Bytes (Windows NT/2K/XP only)", ownLine,
     " - remove the volume bytes (Windows NT/2K/XP only)", true, mbrSource, runEdit<MbrEdit::ZVB>,
     sectorsUnlessToFile, {.target = true, .failedSectors = true}},
    {restoreVolumeBytes, "RVB", " - restore Volume Bytes (Windows NT/2K/XP only)", ownLine,
     " - restore the volume bytes (Windows NT/2K/XP only)", false, backupSource, runRestoreVolumeBytes,
     sectors, {.source = true, .failedSectors = true}},
    {writeSignature, "SIG", " - write signature bytes (to disk only)", ownLine,
     " - write signature bytes (to disk only)", false, oneDisk, runWriteSignature,
     sectors, {.failedSectors = true}},
    {editTable, "EPT", " - edit mbr partition table", ownLine, " - edit partition table", true, mbrSource,
     runEditTable,
     noSectors, {.target = true, .failedSectors = true}},
    {changeAttributes, "PTM", " - change partition attribute (X) for partition (y)", attributeSection,
     " - partition table management", true, mbrSource, runChangeAttributes,
     sectorsUnlessToFile, {.target = true, .failedSectors = true}},
}};

} // namespace

// The table has static storage, so the span, and the row references from commandSpec, stay valid
// for the whole run.
std::span<const CommandSpec> commandTable() { return table; }

// A linear search is enough for 24 rows, and it leaves the table free to follow the help page's
// order instead of the enum's.
const CommandSpec& commandSpec(Command command) {
    for (const auto& row : table) {
        if (row.command == command) return row;
    }
    return table.front();  // none and help have no row; no caller asks for them
}

// Answers from the row alone, without touching a disk, so it can be asked before the command
// starts.
bool writesDisk(const Request& request) {
    // commandSpec would hand these two the BCK row, whose sectorsUnlessToFile would make a request
    // with the default source look like a write.
    if (request.command == Command::none || request.command == Command::help) return false;
    switch (commandSpec(request.command).writes) {
    case DiskWrites::noSectors: return false;
    case DiskWrites::sectors: return true;
    // Here the source decides: WPE on the original or on a backup sector gives true, WPE on a
    // backup file gives false.
    case DiskWrites::sectorsUnlessToFile: return request.source.kind != SourceKind::file;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can point out a new one.
    return false;
}

// The match is exact and case-sensitive: "BCK" finds its row, while "bck" or "BCK1" gives none, so
// the caller converts to upper case first.
Command commandOfKeyword(std::string_view keyword) {
    for (const auto& row : table) {
        if (row.keyword == keyword) return row.command;
    }
    return Command::none;
}

} // namespace vardock
