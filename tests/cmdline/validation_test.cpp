/*
 * Checks which requests are let through, which are turned down with which message, and which /BCK
 * targets are repaired. Command lines go through parseCommandLine first, then validateRequest
 * either returns silently or prints one error block and throws. For /BCK a second call,
 * repairBackupTarget, replaces a bad sector or name after validation has accepted the request. The
 * tables also fix the order of the rules: many lines break two rules at once, and the expected
 * block tells which one is tested first.
 */
#include "cmdline/validation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cmdline/parser.h"
#include "core/exit.h"
#include "support/rig.h"

namespace vardock {
namespace {

using testing::TestRig;
using Lines = std::vector<std::string>;

// Differs from singleDriveMust in its first line only. The tests compare whole lines, so the two
// texts must not be merged.
const Lines singleDrive = {
    "  Only 1 drive can be selected for requested action",
    "  Please enter a drive number (0 - 3),",
    "  Do not enter A for 'all drives'",
};
// The wording for /RT0 with /DSK:A; /WT0, /CT0, /DT0 and the backup commands get singleDrive.
const Lines singleDriveMust = {
    "  Only 1 drive can/must be selected for requested action",
    "  Please enter a drive number (0 - 3),",
    "  Do not enter A for 'all drives'",
};
const Lines tooLong = {
    "  The filename entered for /FIL is too long",
    "  Do not use more than 8 characters and make sure to use",
    "  only legal DOS filename characters",
    "  DO NOT type a filename-extension",
};
const Lines badDisk = {
    "  Incorrect use for /DSK:, wrong disknumber entered",
    "  Select a disknumber from 0, 1, 2, 3 or A. Only the first 4 disks",
    "  that are recognised by the BIOS are supported",
};
const Lines badAction = {"  Incorrect action (/BCK, /RST etc.) specified"};
// Used for /ST0, /WT0, /CT0 and /DT0. /NEW and /VT0 get the longer text below, which points to a
// file as the target.
const Lines sectorNotValid = {"  A sector is not a valid target for selected action"};
const Lines sectorNotValidChooseFile = {"  A sector is not a valid target for the selected action",
                                        "  Choose a File as a target"};
// The track 0 commands /ST0 and /DT0 say "for the requested action"; the backup commands use the
// next text, without "the".
const Lines nameNeededThe = {"  A filename is needed for /FIL(:xxxxxxxx) for the requested action"};
const Lines nameNeeded = {"  A filename is needed for /FIL(:xxxxxxxx) for requested action"};
const Lines needsTarget = {"  Incorrect parameter, /SEC or /FIL needed for requested action"};

// Files in the current directory for every case.
const std::map<std::string, std::string> directory = {
    {"X.128", ""}, {"T0.128", ""}, {"T0.131", ""}, {"A.B.128", ""}, {"BACK.129", ""}};

struct RejectCase {
    std::string commandLine;
    Lines block;  // the message lines under "! Error"
};

// Names a failing case by its command line and leaves out the message block.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << '"' << c.commandLine << '"'; }

// Puts the header in front of the message lines, so the tables list just the lines that differ.
Lines errorBlock(const Lines& message) {
    Lines lines = {"! Error"};
    lines.insert(lines.end(), message.begin(), message.end());
    return lines;
}

class Rejection : public ::testing::TestWithParam<RejectCase> {};

// In menu mode the block is all that is printed, and the command unwinds to the menu.
TEST_P(Rejection, PrintsTheBlockOfTheFirstFailingRule) {
    TestRig rig("");
    // A file's extension is 128 plus the disk number: X.128 belongs to disk 0 and T0.131 to disk
    // 3. X therefore exists for disk 0 but not for disk 1.
    rig.files.files = directory;
    Request request = parseCommandLine(GetParam().commandLine);
    // CommandAborted rather than ProgramEnd: control goes back to the caller and the program goes
    // on.
    EXPECT_THROW(validateRequest(rig.run, request), CommandAborted);
    EXPECT_EQ(rig.lines(), errorBlock(GetParam().block));
    // A rejected command leaves the exit level at 0 here; raising it belongs to the command-line
    // mode tested further down.
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

// The name is checked even for commands that have no use for it, such as /LST and /WT0. In /FILE:X
// the parser takes the E as the separator, so the name is ":X" and fails on its colon.
INSTANTIATE_TEST_SUITE_P(FileNameCharacters, Rejection, ::testing::Values(
    RejectCase{"/LST /DSK:A /FIL:A*B", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:A\\B", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:A:B", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:<", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:>", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:A?", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:A&B", {"  Bad filename"}},
    RejectCase{"/BCK /DSK:0 /FIL:A|B", {"  Bad filename"}},
    RejectCase{"/WT0 /DSK:0 /FILE:X", {"  Bad filename"}},
    // the name is tested even when another token took the target afterwards
    RejectCase{"/CHK /DSK:0 /FIL:A*B /SEC:3", {"  Bad filename"}}));

// The length is judged first: 1 or 9 characters are not whole pairs and give the format error, 10
// are five pairs and too many. Then the pairs are read from left to right, the letter before the
// digit. So X9 complains about the action, A1X0 about the action of the second pair, and A0X1
// about the value of the first. A good list goes on to the file name and disk rules.
INSTANTIATE_TEST_SUITE_P(AttributeSpec, Rejection, ::testing::Values(
    RejectCase{"/PTM:A /DSK:0", {"  Incorrect parameter format for Partition Attribute Change (/PTM)"}},
    RejectCase{"/PTM:A1H2U3D4Z /DSK:0", {"  Incorrect parameter format for Partition Attribute Change (/PTM)"}},
    RejectCase{"/PTM /DSK:0", {"  At least one action must be specified for Partition",
                               "  Attribute Change (/PTM:XxXxXxXx)"}},
    RejectCase{"/PTM: /DSK:0", {"  At least one action must be specified for Partition",
                                "  Attribute Change (/PTM:XxXxXxXx)"}},
    RejectCase{"/PTM:A1H2U3D4Z1 /DSK:0", {"  No more than 4 actions allowed for /PTM"}},
    RejectCase{"/PTM:X1 /DSK:0", {"  Incorrect action specified for /PTM"}},
    RejectCase{"/PTM:A5 /DSK:0", {"  Incorrect value specified for /PTM"}},
    RejectCase{"/PTM:A0 /DSK:0", {"  Incorrect value specified for /PTM"}},
    RejectCase{"/PTM:A& /DSK:0", {"  Incorrect value specified for /PTM"}},
    RejectCase{"/PTM:X9 /DSK:0", {"  Incorrect action specified for /PTM"}},
    RejectCase{"/PTM:A1X0 /DSK:0", {"  Incorrect action specified for /PTM"}},
    RejectCase{"/PTM:A0X1 /DSK:0", {"  Incorrect value specified for /PTM"}},
    RejectCase{"/PTM:A1 /DSK:0 /FIL:A<", {"  Bad filename"}},
    RejectCase{"/PTM:A1", badDisk}));

// The last case breaks two rules and gets the file name message, so the name is tested before the
// action. /DSK0 names no action, and a line without a slash holds no token, so both fail here as
// well.
INSTANTIATE_TEST_SUITE_P(ActionKeyword, Rejection, ::testing::Values(
    RejectCase{"/XYZ", badAction},
    RejectCase{"", badAction},
    RejectCase{"/", badAction},
    RejectCase{"BCK DSK:0", badAction},
    RejectCase{"/DSK0", badAction},
    RejectCase{"/B /DSK:0", badAction},
    RejectCase{"/KRS /DSK:0", badAction},  // straddles BCK and RST in the keyword list
    RejectCase{"/HELP /DSK:0", badAction},
    RejectCase{"/XYZ /FIL:A*B", {"  Bad filename"}}));

// A missing disk, an empty one and a wrong one share one message. The /BCK and /NEW lines carry a
// target, so the disk alone is at fault.
INSTANTIATE_TEST_SUITE_P(Disk, Rejection, ::testing::Values(
    RejectCase{"/BCK /SEC", badDisk},
    RejectCase{"/BCK /SEC /DSK:", badDisk},
    RejectCase{"/BCK /SEC /DSK:4", badDisk},
    RejectCase{"/CHK /DSK:B", badDisk},
    RejectCase{"/SIG", badDisk},
    RejectCase{"/NEW /FIL:X", badDisk}));

// /NEW /DSK:A /SEC gets the sector message, so for /NEW the target kind is tested before the name.
// A name may have 8 characters; ABCDEFGHI has 9, and for /RT0 that is reported before the missing
// file.
INSTANTIATE_TEST_SUITE_P(SingleFileActions, Rejection, ::testing::Values(
    RejectCase{"/NEW /DSK:0 /SEC", sectorNotValidChooseFile},
    RejectCase{"/VT0 /DSK:0 /FIL:X /SEC", sectorNotValidChooseFile},
    RejectCase{"/NEW /DSK:A /SEC", sectorNotValidChooseFile},
    RejectCase{"/RT0 /DSK:A /FIL:T0", singleDriveMust},
    RejectCase{"/NEW /DSK:0", {"  A filename must be entered (/FIL) for the requested action"}},
    RejectCase{"/NEW /DSK:0 /FIL", {"  A filename must be entered (/FIL) for the requested action"}},
    RejectCase{"/VT0 /DSK:0", {"  A filename must be entered (/FIL) for the requested action"}},
    RejectCase{"/NEW /DSK:0 /FIL:ABCDEFGHI", tooLong},
    RejectCase{"/RT0 /DSK:0 /FIL:ABCDEFGHI", tooLong}));

// The file looked up depends on the disk: X exists as X.128, but disk 1 needs X.129, and T0 exists
// for disks 0 and 3 but not as T0.130. /CT0 /DSK:A /SEC breaks two rules and reports the sector,
// so the target is tested before the drive. /ST0 takes /DSK:A, which is why its errors there
// concern the name.
INSTANTIATE_TEST_SUITE_P(Track0Files, Rejection, ::testing::Values(
    RejectCase{"/RT0 /DSK:1 /FIL:X", {"  File selected (X.129) for /FIL for drive 1 does not exist"}},
    RejectCase{"/VT0 /DSK:0 /FIL:MISSING",
               {"  File selected (MISSING.128) for /FIL for drive 0 does not exist"}},
    RejectCase{"/ST0 /DSK:0 /SEC:3", sectorNotValid},
    RejectCase{"/ST0 /DSK:0", nameNeededThe},
    RejectCase{"/ST0 /DSK:A /FIL", nameNeededThe},
    RejectCase{"/ST0 /DSK:A /FIL:ABCDEFGHI", tooLong},
    RejectCase{"/WT0 /DSK:0 /SEC", sectorNotValid},
    RejectCase{"/CT0 /DSK:A /SEC", sectorNotValid},
    RejectCase{"/WT0 /DSK:A", singleDrive},
    RejectCase{"/CT0 /DSK:A", singleDrive},
    RejectCase{"/DT0 /DSK:A", singleDrive},
    RejectCase{"/DT0 /DSK:0 /SEC:5", sectorNotValid},
    RejectCase{"/DT0 /DSK:0 /FIL", nameNeededThe},
    RejectCase{"/DT0 /DSK:0 /FIL:ABCDEFGHI", tooLong},
    RejectCase{"/DT0 /DSK:2 /FIL:T0", {"  File selected (T0.130) for /FIL for drive 2 does not exist"}}));

// A sector of 0 counts as not given, and /SEC:abc parses to 0, so it gets the "is needed" text; 1,
// 11 and 255 are numbers outside 2 to 10 and get the range text. A typed extension is not removed:
// X.TXT on disk 0 is looked up as X.TXT.128. The file messages here begin with "The file
// selected", unlike those for the track 0 commands.
INSTANTIATE_TEST_SUITE_P(BackupSources, Rejection, ::testing::Values(
    RejectCase{"/BCK /DSK:0", needsTarget},
    RejectCase{"/BCK /DSK:A", needsTarget},
    RejectCase{"/RST /DSK:0", needsTarget},
    RejectCase{"/VFY /DSK:A", needsTarget},
    RejectCase{"/RVB /DSK:0", needsTarget},
    RejectCase{"/RST /DSK:A /SEC:5", singleDrive},
    RejectCase{"/DSP /DSK:A", singleDrive},
    RejectCase{"/PTM:A1 /DSK:A", singleDrive},
    RejectCase{"/DSP /DSK:0 /SEC", {"  A sector number is needed for /SEC(:x) for requested action"}},
    RejectCase{"/DMP /DSK:0 /SEC:abc", {"  A sector number is needed for /SEC(:x) for requested action"}},
    RejectCase{"/RST /DSK:0 /SEC:11", {"  Incorrect value entered for /SEC", "  Sector numbers allowed are 2 - 10"}},
    RejectCase{"/EPT /DSK:0 /SEC:1", {"  Incorrect value entered for /SEC", "  Sector numbers allowed are 2 - 10"}},
    RejectCase{"/ZVB /DSK:0 /SEC:255", {"  Incorrect value entered for /SEC", "  Sector numbers allowed are 2 - 10"}},
    RejectCase{"/WPE /DSK:0 /FIL", nameNeeded},
    RejectCase{"/RST /DSK:0 /FIL:ABCDEFGHI", tooLong},
    RejectCase{"/RST /DSK:0 /FIL:X.TXT", {"  The file selected (X.TXT.128) for /FIL for drive 0 does not exist"}},
    RejectCase{"/RST /DSK:0 /FIL:NOPE", {"  The file selected (NOPE.128) for /FIL for drive 0 does not exist"}},
    RejectCase{"/DMP /DSK:3 /FIL:X", {"  The file selected (X.131) for /FIL for drive 3 does not exist"}},
    RejectCase{"/SIG /DSK:A", singleDrive}));

// filesAsked lists the file look-ups expected during validation, in order; an empty list means
// that no file may be asked for.
struct AcceptCase {
    std::string commandLine;
    std::vector<std::string> filesAsked;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << '"' << c.commandLine << '"'; }

class Acceptance : public ::testing::TestWithParam<AcceptCase> {};

// A request that passes is left as it is (validation takes it read-only), silently, and only the named file of
// the request's own disk is looked up.
TEST_P(Acceptance, PassesUnchanged) {
    TestRig rig("/command");
    rig.files.files = directory;
    // Being const, the request could not be changed by validation without a compile error.
    const Request request = parseCommandLine(GetParam().commandLine);
    EXPECT_NO_THROW(validateRequest(rig.run, request));
    EXPECT_TRUE(rig.lines().empty());
    // Comparing the whole list catches a look-up too many as well as one that is missing.
    EXPECT_EQ(rig.files.asked, GetParam().filesAsked);
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

// Commands that create a file, such as /BCK, /ST0 and /NEW, make no look-up, so a new name passes.
// /LST, /SIG and /WT0 do not use the target values given here, so sector 99 or a name of 11
// characters does no harm. A dot is allowed in a name: A.B becomes A.B.128.
INSTANTIATE_TEST_SUITE_P(Table, Acceptance, ::testing::Values(
    AcceptCase{"/BCK /DSK:A /SEC", {}},
    AcceptCase{"/BCK /DSK:0 /SEC:2", {}},
    AcceptCase{"/BCK /DSK:0 /SEC:10", {}},
    AcceptCase{"/BCK /DSK:A /FIL:NEWNAME", {}},
    AcceptCase{"/RST /DSK:0 /SEC:10", {}},
    AcceptCase{"/rst /dsk:0 /fil:x", {"X.128"}},
    AcceptCase{"/RST /DSK:0 /FIL:A.B", {"A.B.128"}},
    AcceptCase{"/VFY /DSK:1 /SEC:2", {}},
    AcceptCase{"/RVB /DSK:1 /FIL:BACK", {"BACK.129"}},
    AcceptCase{"/DSP /DSK:0", {}},
    AcceptCase{"/DMP /DSK:3 /FIL:T0", {"T0.131"}},
    AcceptCase{"/EPT /DSK:0 /SEC:7", {}},
    AcceptCase{"/WPE /DSK:0", {}},
    AcceptCase{"/BPT /DSK:0 /SEC:3", {}},
    AcceptCase{"/WBC /DSK:0", {}},
    AcceptCase{"/RBC /DSK:0 /FIL:X", {"X.128"}},
    AcceptCase{"/ZVB /DSK:0", {}},
    AcceptCase{"/PTM:A1H2U3D4 /DSK:0", {}},
    AcceptCase{"/ptm:z4 /dsk:0 /sec:2", {}},
    AcceptCase{"/CHK /DSK:A", {}},
    AcceptCase{"/LST /DSK:a /SEC:99 /FIL:ABCDEFGHIJ", {}},
    AcceptCase{"/CLR /DSK:2 /SEC", {}},
    AcceptCase{"/SIG /DSK:0 /SEC:77", {}},
    AcceptCase{"/WT0 /DSK:0 /FIL:ABCDEFGHIJK", {}},
    AcceptCase{"/CT0 /DSK:3", {}},
    AcceptCase{"/DT0 /DSK:0", {}},
    AcceptCase{"/DT0 /DSK:0 /FIL:T0", {"T0.128"}},
    AcceptCase{"/ST0 /DSK:A /FIL:TRACK", {}},
    AcceptCase{"/RT0 /DSK:0 /FIL:T0", {"T0.128"}},
    AcceptCase{"/VT0 /DSK:3 /FIL:T0", {"T0.131"}},
    AcceptCase{"/NEW /DSK:0 /FIL:NEWFILE", {}}));

// Holds the notice and the values that the request must carry after the repair, including the one
// that was left alone.
struct RepairCase {
    std::string commandLine;
    std::string notice;
    std::string fileName;
    int sector;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << '"' << c.commandLine << '"'; }

class BackupRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(BackupRepair, PrintsTheNoticeAndRuns) {
    TestRig rig("/command");
    const RepairCase& c = GetParam();
    Request request = parseCommandLine(c.commandLine);
    // Validation must accept these values for /BCK, although /RST is turned down for the same
    // ones; otherwise the repair would not be reached.
    EXPECT_NO_THROW(validateRequest(rig.run, request));
    // Changes the request in place, so the checks below read the same object.
    repairBackupTarget(rig.run, request);
    EXPECT_EQ(request.source.fileName, c.fileName);
    EXPECT_EQ(request.source.sector, c.sector);
    // One notice and nothing else, so a valid value must not cause a second line.
    EXPECT_EQ(rig.lines(), Lines{c.notice});
    EXPECT_EQ(rig.screen.cell(1, 1).attribute, normalAttribute);
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

const std::string autoSelect = "- Incorrect value for /SEC, target sector will be auto-selected";
const std::string noName = "- No filename entered, default used (MBR_BACK.drv)";
const std::string nameTooLong = "- Incorrect value for /FIL, filename too long, default used (MBR_BACK.drv)";

// Sectors 1 and 11 lie outside 2 to 10 and become 0, the same value as /SEC without a number. Only
// the target that was chosen last is repaired: LONGNAME stays when the sector is reset, and sector
// 4 stays when the name is replaced. LONGNAME has 8 characters and would fit, ABCDEFGHI has 9.
INSTANTIATE_TEST_SUITE_P(Table, BackupRepair, ::testing::Values(
    RepairCase{"/BCK /DSK:0 /SEC:11", autoSelect, "", 0},
    RepairCase{"/BCK /DSK:0 /SEC:1", autoSelect, "", 0},
    RepairCase{"/BCK /DSK:A /SEC:255", autoSelect, "", 0},
    RepairCase{"/BCK /DSK:0 /FIL:LONGNAME /SEC:11", autoSelect, "LONGNAME", 0},
    RepairCase{"/BCK /DSK:0 /FIL", noName, "MBR_BACK", 0},
    RepairCase{"/BCK /DSK:A /FIL", noName, "MBR_BACK", 0},
    RepairCase{"/BCK /DSK:0 /FIL:ABCDEFGHI", nameTooLong, "MBR_BACK", 0},
    RepairCase{"/BCK /DSK:0 /SEC:4 /FIL:ABCDEFGHI", nameTooLong, "MBR_BACK", 4}));

// A name with a byte outside printable ASCII is failure 64 before any other rule, and is never
// repaired into the default name (an accented five-letter name is ten bytes).
TEST(FileNameBytes, OutsidePrintableAsciiIsFailure64) {
    // The second name is five letters of two bytes each. At ten bytes it would also count as too
    // long, which for /BCK would mean the default name, so the byte rule has to come first. The
    // last two hold control characters, DEL and a tab, among plain letters.
    const std::string names[] = {"\xC3\xA4", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA9\xC3\xB1", "\x84", "A\x7F", "A\tB"};
    for (const std::string& name : names) {
        // /BCK has a repair for long names, /RST needs an existing file, /ST0 takes /DSK:A, and
        // /XYZ is no action at all; the failure must come before those rules have their say.
        for (const std::string command : {"/BCK /DSK:0 /FIL:", "/RST /DSK:0 /FIL:", "/ST0 /DSK:A /FIL:", "/XYZ /FIL:"}) {
            TestRig rig("/command");
            rig.files.files = directory;
            Request request = parseCommandLine(command + name);
            // The expected number is taken from FileError::badName, so the test follows the
            // enumeration.
            EXPECT_EQ(testing::runtimeFailureOf([&] { validateRequest(rig.run, request); }),
                      failureNumber(FileError::badName))
                << command << name;
            // This failure leaves validateRequest as an exception with nothing printed, unlike a
            // bad character such as *, which gets an error block.
            EXPECT_TRUE(rig.lines().empty()) << command << name;
        }
    }
}

// A file name that a menu answer brought in whole may hold the characters at which the
// command line splits its tokens; it is a bad file name like any other.
TEST(ValidationFileName, ASlashOrABlankInAMenuFileNameIsABadFilename) {
    // On a command line, /FIL:X/RST would be split into the name X and the action /RST, so the
    // parser could not deliver these names. The request is filled in by hand instead.
    for (const std::string name : {"X/RST", "X RST", "/", " "}) {
        TestRig rig("");
        Request request;
        request.command = Command::backupMbr;
        request.disk = DiskSelector::disk(0);
        // The order is kind, sector, file name; 0 stands for no sector.
        request.source = {SourceKind::file, 0, name};
        EXPECT_THROW(validateRequest(rig.run, request), CommandAborted) << name;
        EXPECT_EQ(rig.lines(), errorBlock({"  Bad filename"})) << name;
    }
}

TEST(ValidationBlock, HeaderIsLightRedAndMessagesNormal) {
    TestRig rig("");
    Request request = parseCommandLine("/RST /DSK:0 /SEC:11");
    EXPECT_THROW(validateRequest(rig.run, request), CommandAborted);
    // Columns 1 to 7 are the seven characters of "! Error"; column 8, just behind them, must be
    // normal again.
    for (int column = 1; column <= 7; ++column) {
        EXPECT_EQ(rig.screen.cell(1, column).attribute, colorAttribute(12, 0)) << column;
    }
    EXPECT_EQ(rig.screen.cell(1, 8).attribute, normalAttribute);
    // Message lines are indented by two blanks, so column 3 holds their first letter.
    EXPECT_EQ(rig.screen.cell(2, 3).attribute, normalAttribute);
    EXPECT_EQ(rig.screen.cell(3, 3).attribute, normalAttribute);
    // The colour for later output must be back to normal too, or the next text printed would come
    // out red.
    EXPECT_EQ(rig.screen.attribute(), normalAttribute);
}

TEST(ValidationBlock, CommandLineModeEndsWithExitCodeOne) {
    // The rig gets the same text as the parser. With a command line to run, a rejection ends the
    // program through ProgramEnd instead of going back to a menu.
    TestRig rig("/RST /DSK:0 /FIL:X");
    Request request = parseCommandLine("/RST /DSK:0 /FIL:X");
    try {
        validateRequest(rig.run, request);
        FAIL() << "the command was not ended";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 1);
    }
    // After the block come the hint, a blank line, the abort line and the exit level, all of which
    // are absent in menu mode. No files were put into this rig, so X.128 is missing.
    EXPECT_EQ(rig.lines(), (Lines{
        "! Error",
        "  The file selected (X.128) for /FIL for drive 0 does not exist",
        "  Type 'Vardock.exe /?' for help",
        "",
        "  abort",
        "- Exit errorlevel is 1",
    }));
}

TEST(ValidationBlock, CommandLineModeKeepsAHigherLevel) {
    TestRig rig("/XYZ");
    // A level of 3 stands before the rejection. A rejection sets at least 1 but must not lower
    // what is there, so 3 is expected at the end.
    rig.run.state.exitLevel = 3;
    Request request = parseCommandLine("/XYZ");
    try {
        validateRequest(rig.run, request);
        FAIL() << "the command was not ended";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 3);
    }
}

} // namespace
} // namespace vardock
