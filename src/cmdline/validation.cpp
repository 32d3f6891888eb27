#include "cmdline/validation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_sector.h"
#include "cmdline/attribute_pairs.h"
#include "cmdline/commands.h"
#include "core/exit.h"
#include "core/numeric_value.h"
#include "ui/colors.h"

namespace vardock {

namespace {

using Lines = std::vector<std::string>;

const std::string defaultBackupName = "MBR_BACK";
constexpr std::size_t maxFileNameLength = 8;

// A "/" or a blank never reaches a file name from the command line, which is split at them; a
// menu answer is a value and may hold them, and they have no place in a file name either.
constexpr std::string_view forbiddenFileNameCharacters = "\\:<>?&|*/ ";

const Lines singleDriveLines = {
    "  Only 1 drive can be selected for requested action",
    "  Please enter a drive number (0 - 3),",
    "  Do not enter A for 'all drives'",
};

const Lines tooLongLines = {
    "  The filename entered for /FIL is too long",
    "  Do not use more than 8 characters and make sure to use",
    "  only legal DOS filename characters",
    "  DO NOT type a filename-extension",
};

const std::string sectorNotValidLine = "  A sector is not a valid target for selected action";
const std::string nameNeededWithTheLine =
    "  A filename is needed for /FIL(:xxxxxxxx) for the requested action";

// Prints the error block of a rule that failed and ends the command.
[[noreturn]] void reject(Run& run, const Lines& lines) {
    run.screen.setAttribute(colors::error);
    run.screen.print("! Error");
    run.screen.endLine();
    run.screen.setAttribute(colors::normal);
    for (const auto& line : lines) run.screen.printLine(line);
    abortCommand(run);
}

// Validation has checked the disk before any rule asks this.
bool noSingleDrive(const Request& r) { return !r.disk || r.disk->isAll(); }

bool fileNameTooLong(const Request& r) { return r.source.fileName.size() > maxFileNameLength; }

// Sector 0 stands for none named.
bool sectorOutOfRange(const Request& r) {
    return r.source.sector != 0 && (r.source.sector < firstSpareSector || r.source.sector > lastSpareSector);
}

// The backup or track 0 file of the request's disk, as the actions will name it.
std::string requestFileName(const Request& r) {
    return r.source.fileName + "." + std::to_string(Drive::ofDisk(r.disk->number()).bios());
}

bool requestFileExists(Run& run, const Request& r) {
    return run.files.isNormalFile(requestFileName(r));
}

// "File selected (X.128) for /FIL for drive 0 does not exist", opened by the given words.
std::string missingFileLine(const std::string& opening, const Request& r) {
    return "  " + opening + " (" + requestFileName(r) + ") for /FIL for drive " + r.disk->text() +
           " does not exist";
}

bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// A byte outside printable ASCII has no one spelling on the file system (an accented letter
// is two bytes there, and upper case turns its second byte into another letter).
void checkFileNameCharacters(Run& run, const Request& r) {
    if (!std::all_of(r.source.fileName.begin(), r.source.fileName.end(), isPrintableAscii)) {
        raiseFileFailure(FileError::badName);
    }
    if (r.source.fileName.find_first_of(forbiddenFileNameCharacters) != std::string::npos) {
        reject(run, {"  Bad filename"});
    }
}

Lines pairsProblemLines(PairsProblem problem) {
    const std::string option = "/" + std::string(commandSpec(Command::changeAttributes).keyword);
    switch (problem) {
    case PairsProblem::oddLength:
        return {"  Incorrect parameter format for Partition Attribute Change (" + option + ")"};
    case PairsProblem::none:
        return {"  At least one action must be specified for Partition",
                "  Attribute Change (" + option + ":XxXxXxXx)"};
    case PairsProblem::tooMany: return {"  No more than 4 actions allowed for " + option};
    case PairsProblem::unknownAction: return {"  Incorrect action specified for " + option};
    case PairsProblem::entryOutOfRange: break;
    }
    return {"  Incorrect value specified for " + option};
}

void checkAttributePairs(Run& run, const Request& r) {
    const auto parsed = parseAttributePairs(r.attributePairs);
    if (const PairsProblem* problem = std::get_if<PairsProblem>(&parsed)) reject(run, pairsProblemLines(*problem));
}

void checkDisk(Run& run, const Request& r) {
    if (!r.disk) {
        reject(run, {"  Incorrect use for /DSK:, wrong disknumber entered",
                     "  Select a disknumber from 0, 1, 2, 3 or A. Only the first 4 disks",
                     "  that are recognised by the BIOS are supported"});
    }
}

// NEW, RT0 and VT0 need one disk and a file.
void checkSingleFileAction(Run& run, const Request& r) {
    if (r.source.kind == SourceKind::spareSector) {
        reject(run, {"  A sector is not a valid target for the selected action",
                     "  Choose a File as a target"});
    }
    if (noSingleDrive(r)) {
        reject(run, {"  Only 1 drive can/must be selected for requested action",
                     "  Please enter a drive number (0 - 3),", "  Do not enter A for 'all drives'"});
    }
    if (r.source.fileName.empty()) {
        reject(run, {"  A filename must be entered (/FIL) for the requested action"});
    }
    if (fileNameTooLong(r)) reject(run, tooLongLines);
}

void checkTrack0FileExists(Run& run, const Request& r) {
    if (!requestFileExists(run, r)) reject(run, {missingFileLine("File selected", r)});
}

// ST0 and VT0 need a track 0 file name.
void checkTrack0FileName(Run& run, const Request& r) {
    if (r.source.kind == SourceKind::spareSector) reject(run, {sectorNotValidLine});
    if (r.source.fileName.empty()) reject(run, {nameNeededWithTheLine});
    if (fileNameTooLong(r)) reject(run, tooLongLines);
}

// WT0, CT0 and DT0 work on the track 0 of one disk.
void checkTrack0Disk(Run& run, const Request& r) {
    if (r.source.kind == SourceKind::spareSector) reject(run, {sectorNotValidLine});
    if (noSingleDrive(r)) reject(run, singleDriveLines);
}

// DT0 compares track 0 with a saved image when a file is named.
void checkTrack0DumpFile(Run& run, const Request& r) {
    if (r.source.fileName.empty()) reject(run, {nameNeededWithTheLine});
    if (fileNameTooLong(r)) reject(run, tooLongLines);
    checkTrack0FileExists(run, r);
}

void checkBackupTarget(Run& run, const Request& r) {
    if (r.source.kind == SourceKind::original) {
        reject(run, {"  Incorrect parameter, /SEC or /FIL needed for requested action"});
    }
}

// The actions that work on the MBR of one disk or on one of its backups.
void checkSingleMbrSource(Run& run, const Request& r) {
    if (noSingleDrive(r)) reject(run, singleDriveLines);
    if (r.source.kind == SourceKind::spareSector) {
        if (r.source.sector == 0) {
            reject(run, {"  A sector number is needed for /SEC(:x) for requested action"});
        }
        if (sectorOutOfRange(r)) {
            reject(run, {"  Incorrect value entered for /SEC", "  Sector numbers allowed are 2 - 10"});
        }
    }
    if (r.source.kind == SourceKind::file) {
        if (r.source.fileName.empty()) {
            reject(run, {"  A filename is needed for /FIL(:xxxxxxxx) for requested action"});
        }
        if (fileNameTooLong(r)) reject(run, tooLongLines);
        if (!requestFileExists(run, r)) reject(run, {missingFileLine("The file selected", r)});
    }
}

// The rules of the command's row, in the order they are checked.
void checkRule(Run& run, const Request& r, RequestRule rule) {
    switch (rule) {
    case RequestRule::diskOrAll: break;
    case RequestRule::oneDisk:
        if (noSingleDrive(r)) reject(run, singleDriveLines);
        break;
    case RequestRule::newFile: checkSingleFileAction(run, r); break;
    case RequestRule::track0Image:
        checkSingleFileAction(run, r);
        checkTrack0FileExists(run, r);
        break;
    case RequestRule::track0Save: checkTrack0FileName(run, r); break;
    case RequestRule::track0Disk: checkTrack0Disk(run, r); break;
    case RequestRule::track0Dump:
        checkTrack0Disk(run, r);
        if (r.source.kind == SourceKind::file) checkTrack0DumpFile(run, r);
        break;
    case RequestRule::backupTarget: checkBackupTarget(run, r); break;
    case RequestRule::backupSource:
        checkBackupTarget(run, r);
        checkSingleMbrSource(run, r);
        break;
    case RequestRule::mbrSource: checkSingleMbrSource(run, r); break;
    }
}

} // namespace

void validateRequest(Run& run, const Request& r) {
    checkFileNameCharacters(run, r);
    if (r.command == Command::changeAttributes) {
        checkAttributePairs(run, r);
    } else if (r.command == Command::none || r.command == Command::help) {
        reject(run, {"  Incorrect action (/" + std::string(commandSpec(Command::backupMbr).keyword) + ", /" +
                     std::string(commandSpec(Command::restoreMbr).keyword) + " etc.) specified"});
    }
    checkDisk(run, r);
    checkRule(run, r, commandSpec(r.command).rule);
}

void repairBackupTarget(Run& run, Request& r) {
    if (r.source.kind == SourceKind::spareSector && sectorOutOfRange(r)) {
        run.screen.printLine("- Incorrect value for /SEC, target sector will be auto-selected");
        r.source.sector = 0;
    }
    if (r.source.kind == SourceKind::file && r.source.fileName.empty()) {
        run.screen.printLine("- No filename entered, default used (MBR_BACK.drv)");
        r.source.fileName = defaultBackupName;
    }
    if (r.source.kind == SourceKind::file && fileNameTooLong(r)) {
        run.screen.printLine("- Incorrect value for /FIL, filename too long, default used (MBR_BACK.drv)");
        r.source.fileName = defaultBackupName;
    }
}

} // namespace vardock
