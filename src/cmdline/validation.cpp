#include "cmdline/validation.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "frame/exit.h"
#include "frame/numeric_value.h"

namespace vardock {

namespace {

using Lines = std::vector<std::string>;

const std::string defaultBackupName = "MBR_BACK";
constexpr std::size_t maxFileNameLength = 8;

// The action keywords that take the ordinary rules; PTM has rules of its own.
constexpr std::string_view actionKeywords =
    "BCKRSTVFYCHKLSTCLRST0RT0VT0WT0CT0DT0NEWDSPDMPEPTWPEBPTWBCRBCZVBRVBSIG";
constexpr std::string_view forbiddenFileNameCharacters = "\\:<>?&|*";
constexpr std::string_view attributeLetters = "ADHUZ";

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
    run.screen.setColor(12, 0);
    run.screen.print("! Error");
    run.screen.endLine();
    run.screen.setColor(7, 0);
    for (const auto& line : lines) run.screen.printLine(line);
    abortCommand(run);
}

bool isOneOf(const std::string& action, std::initializer_list<std::string_view> keywords) {
    for (auto keyword : keywords) {
        if (action == keyword) return true;
    }
    return false;
}

bool isActionKeyword(const std::string& action) {
    if (action.size() != 3) return false;
    for (std::size_t at = 0; at < actionKeywords.size(); at += 3) {
        if (actionKeywords.substr(at, 3) == action) return true;
    }
    return false;
}

bool isValidDisk(const std::string& disk) {
    return disk == "0" || disk == "1" || disk == "2" || disk == "3" || disk == "A";
}

bool noSingleDrive(const ActionRequest& r) { return r.disk == "A" || r.disk.empty(); }

bool fileNameTooLong(const ActionRequest& r) { return r.fileName.size() > maxFileNameLength; }

bool sectorOutOfRange(const ActionRequest& r) { return r.sector == 1 || r.sector > 10; }

// The backup or track 0 file of the request's disk, as the actions will name it.
std::string requestFileName(const ActionRequest& r) {
    return r.fileName + "." + std::to_string(biosDrive(r.disk));
}

bool requestFileExists(Run& run, const ActionRequest& r) {
    return run.files.isNormalFile(requestFileName(r));
}

// "File selected (X.128) for /FIL for drive 0 does not exist", opened by the given words.
std::string missingFileLine(const std::string& opening, const ActionRequest& r) {
    return "  " + opening + " (" + requestFileName(r) + ") for /FIL for drive " + r.disk +
           " does not exist";
}

bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// A byte outside printable ASCII has no one spelling on the file system (an accented letter
// is two bytes there, and upper case turns its second byte into another letter).
void checkFileNameCharacters(Run& run, const ActionRequest& r) {
    if (!std::all_of(r.fileName.begin(), r.fileName.end(), isPrintableAscii)) {
        raiseRuntimeFailure(failureBadFileName);
    }
    if (r.fileName.find_first_of(forbiddenFileNameCharacters) != std::string::npos) {
        reject(run, {"  Bad filename"});
    }
}

void checkAttributeSpec(Run& run, const ActionRequest& r) {
    const std::string& pairs = r.attributeSpec;
    if (pairs.size() % 2 != 0) {
        reject(run, {"  Incorrect parameter format for Partition Attribute Change (/PTM)"});
    }
    if (pairs.empty()) {
        reject(run, {"  At least one action must be specified for Partition",
                     "  Attribute Change (/PTM:XxXxXxXx)"});
    }
    if (pairs.size() > 8) reject(run, {"  No more than 4 actions allowed for /PTM"});
    for (std::size_t at = 0; at < pairs.size(); at += 2) {
        if (attributeLetters.find(pairs[at]) == std::string_view::npos) {
            reject(run, {"  Incorrect action specified for /PTM"});
        }
        double partition = numericValue(std::string_view(pairs).substr(at + 1, 1));
        if (!(partition >= 1 && partition <= 4)) {
            reject(run, {"  Incorrect value specified for /PTM"});
        }
    }
}

void checkDisk(Run& run, const ActionRequest& r) {
    if (!isValidDisk(r.disk)) {
        reject(run, {"  Incorrect use for /DSK:, wrong disknumber entered",
                     "  Select a disknumber from 0, 1, 2, 3 or A. Only the first 4 disks",
                     "  that are recognised by the BIOS are supported"});
    }
}

// NEW, RT0 and VT0 need one disk and a file.
void checkSingleFileAction(Run& run, const ActionRequest& r) {
    if (r.target == "SEC") {
        reject(run, {"  A sector is not a valid target for the selected action",
                     "  Choose a File as a target"});
    }
    if (noSingleDrive(r)) {
        reject(run, {"  Only 1 drive can/must be selected for requested action",
                     "  Please enter a drive number (0 - 3),", "  Do not enter A for 'all drives'"});
    }
    if (r.fileName.empty()) {
        reject(run, {"  A filename must be entered (/FIL) for the requested action"});
    }
    if (fileNameTooLong(r)) reject(run, tooLongLines);
}

void checkTrack0FileExists(Run& run, const ActionRequest& r) {
    if (!requestFileExists(run, r)) reject(run, {missingFileLine("File selected", r)});
}

// ST0 and VT0 need a track 0 file name.
void checkTrack0FileName(Run& run, const ActionRequest& r) {
    if (r.target == "SEC") reject(run, {sectorNotValidLine});
    if (r.fileName.empty()) reject(run, {nameNeededWithTheLine});
    if (fileNameTooLong(r)) reject(run, tooLongLines);
}

// WT0, CT0 and DT0 work on the track 0 of one disk.
void checkTrack0Disk(Run& run, const ActionRequest& r) {
    if (r.target == "SEC") reject(run, {sectorNotValidLine});
    if (noSingleDrive(r)) reject(run, singleDriveLines);
}

// DT0 compares track 0 with a saved image when a file is named.
void checkTrack0DumpFile(Run& run, const ActionRequest& r) {
    if (r.fileName.empty()) reject(run, {nameNeededWithTheLine});
    if (fileNameTooLong(r)) reject(run, tooLongLines);
    checkTrack0FileExists(run, r);
}

void checkBackupTarget(Run& run, const ActionRequest& r) {
    if (r.target != "SEC" && r.target != "FIL") {
        reject(run, {"  Incorrect parameter, /SEC or /FIL needed for requested action"});
    }
}

// The actions that work on the MBR of one disk or on one of its backups.
void checkSingleMbrSource(Run& run, const ActionRequest& r) {
    if (noSingleDrive(r)) reject(run, singleDriveLines);
    if (r.target == "SEC") {
        if (r.sector == 0) {
            reject(run, {"  A sector number is needed for /SEC(:x) for requested action"});
        }
        if (sectorOutOfRange(r)) {
            reject(run, {"  Incorrect value entered for /SEC", "  Sector numbers allowed are 2 - 10"});
        }
    }
    if (r.target == "FIL") {
        if (r.fileName.empty()) {
            reject(run, {"  A filename is needed for /FIL(:xxxxxxxx) for requested action"});
        }
        if (fileNameTooLong(r)) reject(run, tooLongLines);
        if (!requestFileExists(run, r)) reject(run, {missingFileLine("The file selected", r)});
    }
}

// A backup with an unusable sector or file name falls back to the automatic choice.
void repairBackupRequest(Run& run, ActionRequest& r) {
    if (r.target == "SEC" && sectorOutOfRange(r)) {
        run.screen.printLine("- Incorrect value for /SEC, target sector will be auto-selected");
        r.sector = 0;
    }
    if (r.target == "FIL" && r.fileName.empty()) {
        run.screen.printLine("- No filename entered, default used (MBR_BACK.drv)");
        r.fileName = defaultBackupName;
    }
    if (r.target == "FIL" && fileNameTooLong(r)) {
        run.screen.printLine("- Incorrect value for /FIL, filename too long, default used (MBR_BACK.drv)");
        r.fileName = defaultBackupName;
    }
}

} // namespace

void validateRequest(Run& run, ActionRequest& request) {
    const ActionRequest& r = request;
    const std::string& a = r.action;

    checkFileNameCharacters(run, r);
    if (a == "PTM") {
        checkAttributeSpec(run, r);
    } else if (!isActionKeyword(a)) {
        reject(run, {"  Incorrect action (/BCK, /RST etc.) specified"});
    }
    checkDisk(run, r);
    if (isOneOf(a, {"NEW", "RT0", "VT0"})) checkSingleFileAction(run, r);
    if (isOneOf(a, {"RT0", "VT0"})) checkTrack0FileExists(run, r);
    if (isOneOf(a, {"ST0", "VT0"})) checkTrack0FileName(run, r);
    if (isOneOf(a, {"WT0", "CT0", "DT0"})) checkTrack0Disk(run, r);
    if (a == "DT0" && r.target == "FIL") checkTrack0DumpFile(run, r);
    if (isOneOf(a, {"BCK", "RST", "VFY", "RVB"})) checkBackupTarget(run, r);
    if (isOneOf(a, {"RST", "VFY", "DSP", "EPT", "WPE", "BPT", "WBC", "RBC", "ZVB", "RVB", "PTM", "DMP"})) {
        checkSingleMbrSource(run, r);
    }
    if (a == "SIG" && noSingleDrive(r)) reject(run, singleDriveLines);
    if (a == "BCK") repairBackupRequest(run, request);
}

} // namespace vardock
