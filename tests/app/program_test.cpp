/*
 * Checks how a run ends and what the user is told on the way. A file error becomes a failure
 * number, the error trap turns that number into screen lines and an exit code, and the exit level
 * kept in the run's state can raise that code. The lower-level tests call these steps one at a
 * time on a TestRig, while the later ones drive runProgram with a whole command tail. The tail
 * given to the rig picks the mode: with a command a recoverable failure ends the run, with an
 * empty tail it leads back to the menu.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include "core/exit.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::sampleImage;
using testing::TestRig;

// The min keeps the start iterator from moving before begin(): asking for 5 of 3 lines returns all
// 3.
std::vector<std::string> lastLines(const std::vector<std::string>& lines, std::size_t count) {
    return std::vector<std::string>(lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end());
}

// The level is a running maximum, so the last call with 1 leaves the 3 in place and a later,
// milder problem cannot hide a worse one.
TEST(ExitLevel, OnlyGrows) {
    TestRig rig;
    raiseExitLevel(rig.run, 2);
    raiseExitLevel(rig.run, 3);
    raiseExitLevel(rig.run, 1);
    EXPECT_EQ(rig.run.state.exitLevel, 3);
}

TEST(ExitProgram, ReportsALevelAboveZero) {
    TestRig rig;
    raiseExitLevel(rig.run, 2);
    try {
        exitProgram(rig.run);
        // Reached only if exitProgram returns; it must leave by throwing ProgramEnd, which carries
        // the exit code.
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 2);
    }
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"- Exit errorlevel is 2"});

    // At level 0 the program still ends by the same exception, but the errorlevel line is left
    // out.
    TestRig clean;
    EXPECT_THROW(exitProgram(clean.run), ProgramEnd);
    EXPECT_TRUE(clean.lines().empty());
}

TEST(AbortCommand, EndsTheRunOnTheCommandLineAndUnwindsToTheMenuOtherwise) {
    // The rig's tail sets the mode. With a command, aborting prints the help hint and raises the
    // level to 1, which then becomes the exit code.
    TestRig commandLine("/X");
    try {
        abortCommand(commandLine.run);
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 1);
    }
    EXPECT_EQ(commandLine.lines(), (std::vector<std::string>{"  Type 'Vardock.exe /?' for help", "", "  abort",
                                                             "- Exit errorlevel is 1"}));

    // In menu mode the abort throws another type, prints nothing and leaves the level at 0, so a
    // cancelled action does not mark the whole run as failed.
    TestRig menu("");
    EXPECT_THROW(abortCommand(menu.run), CommandAborted);
    EXPECT_TRUE(menu.lines().empty());
    EXPECT_EQ(menu.run.state.exitLevel, 0);
}

// One failure number with the level the run had already reached. The expected exit code is the
// higher of that level and the failure's own: 70 gives 2 after level 0, but 3 after level 3.
struct TrapCase {
    int number;
    int priorLevel;
    std::vector<std::string> message;
    int exitCode;
};

TEST(ErrorTrap, ReportsRecoverableFailuresAndEndsTheCommandLine) {
    const TrapCase cases[] = {
        {53, 0, {"  Bad filename (file not found)"}, 1},
        {64, 0, {"  Bad filename (invalid characters)"}, 1},
        {76, 0, {"  Bad filename"}, 1},
        {70, 0, {"  (target)file is read-only", "  Check the attributes of the target file or the VARDOCK.DMP file"}, 2},
        {62, 0, {"  (target)file is corrupt"}, 1},
        {70, 3, {"  (target)file is read-only", "  Check the attributes of the target file or the VARDOCK.DMP file"}, 3},
    };
    for (const auto& c : cases) {
        TestRig rig;
        raiseExitLevel(rig.run, static_cast<std::uint8_t>(c.priorLevel));
        // Starts at a value that no row expects, so a trap that ends without setting the code is
        // noticed.
        int exitCode = -1;
        EXPECT_EQ(errorTrap(rig.run, RuntimeFailure{c.number, 1}, exitCode), TrapOutcome::end);
        EXPECT_EQ(exitCode, c.exitCode) << c.number;
        // The expected screen is put together in print order: a blank line, the heading, one or
        // two message lines, the help and abort lines, then the errorlevel line. For 53 that makes
        // seven lines, for 70 eight.
        std::vector<std::string> expected = {"", "! Error"};
        expected.insert(expected.end(), c.message.begin(), c.message.end());
        for (const char* line : {"  Type 'Vardock.exe /?' for help", "", "  abort"}) expected.push_back(line);
        expected.push_back("- Exit errorlevel is " + std::to_string(c.exitCode));
        EXPECT_EQ(rig.lines(), expected) << c.number;
        // Rows and columns count from 1. Row 2 is the "! Error" heading, printed in colour 12; row
        // 3, column 3 is the first letter of the message after its two-space indent, back in the
        // normal attribute.
        EXPECT_EQ(rig.screen.cell(2, 1).attribute, colorAttribute(12, 0));
        EXPECT_EQ(rig.screen.cell(3, 3).attribute, normalAttribute);
    }
}

// Failure 6 has no message of its own, so the trap prints the details block with the number and
// the address from the RuntimeFailure. Neither the abort lines nor an errorlevel line follow, and
// menu mode ends here too instead of restarting.
TEST(ErrorTrap, UnrecoverableFailuresEndWithCodeFourInBothModes) {
    for (const char* tail : {"/X", ""}) {
        TestRig rig(tail);
        int exitCode = -1;
        EXPECT_EQ(errorTrap(rig.run, RuntimeFailure{6, 4711}, exitCode), TrapOutcome::end);
        EXPECT_EQ(exitCode, 4);
        EXPECT_EQ(rig.lines(), (std::vector<std::string>{
                                   "Vardock has encountered an unrecoverable error and has aborted",
                                   "When asking for support please include the information below",
                                   "Check the manual or the helpscreen for contact information", "",
                                   "Error details :", "", "Errorcode  : 6", "Erroradres : 4711"}));
    }
}

// The numbers the user reads (and the trap picks its messages by) for each file failure.
TEST(FailureNumber, EachFileErrorRaisesItsNumber) {
    // 53, 64, 76, 70 and 62 are the numbers for which the trap has a message of its own; 57 and 75
    // end the run with code 4. Changing a number here therefore also changes which branch of the
    // trap the failure takes.
    const std::pair<FileError, int> cases[] = {
        {FileError::notFound, 53},     {FileError::badName, 64},  {FileError::pathNotFound, 76},
        {FileError::permissionDenied, 70}, {FileError::inputPastEnd, 62}, {FileError::diskFull, 61},
        {FileError::ioError, 57},      {FileError::other, 75},
    };
    for (const auto& [error, number] : cases) {
        // Both functions must raise the same number for the same error. They differ only for
        // FileError::none, which requireFile lets pass without raising anything.
        EXPECT_EQ(testing::runtimeFailureOf([&] { requireFile(error); }), number);
        EXPECT_EQ(testing::runtimeFailureOf([&] { raiseFileFailure(error); }), number);
    }
    EXPECT_NO_THROW(requireFile(FileError::none));
}

// With no error the staged file stays, since the caller still has to use it. With an error it is
// removed and then 61 is raised; the removal has to come first, because the exception leaves the
// function.
TEST(RequireStagedFile, AFailureRemovesTheStagedFileFirst) {
    TestRig rig;
    StagedFile staged;
    ASSERT_EQ(rig.files.stageFile("MBR_BACK.128", "data", staged), FileError::none);
    requireStagedFile(rig.files, staged, FileError::none);
    EXPECT_EQ(rig.files.staged.size(), 1u);
    EXPECT_EQ(testing::runtimeFailureOf([&] { requireStagedFile(rig.files, staged, FileError::diskFull); }), 61);
    EXPECT_TRUE(rig.files.staged.empty());
}

// Where the one who types does not see the output (vardock ... | less), a page that only waits
// for a key to go on is written as it stands and takes none; the editor and the menus still
// take their keys. Where the typist sees it, every page waits as before, and the lines are the
// same either way.
TEST(PagesThatOnlyWaitToGoOn, TakeNoKeyWhereTheTypistDoesNotSeeThem) {
    // keysUnseen is the number of keys taken when the output is not seen. The display and help
    // pages drop their only wait and take 0, while the partition editor and the menu still need
    // their one key.
    const struct {
        const char* tail;
        int keysUnseen;
    } cases[] = {{"/DSP /DSK:0", 0}, {"/?", 0}, {"/EPT /DSK:0", 1}, {"", 1}};
    for (const auto& c : cases) {
        // Index 0 holds the lines of the run whose output is seen, index 1 those of the unseen
        // run.
        std::vector<std::string> lines[2];
        for (const bool seen : {true, false}) {
            // Each pass gets its own rig, because the count of taken keys and the screen lines add
            // up within one rig.
            TestRig rig(c.tail);
            rig.disks.addDisk(0);
            rig.disks.setSector(0, 1, sampleImage());
            rig.keyboard.seesOutput = seen;
            Services platform = rig.platform();
            EXPECT_EQ(runProgram(platform, c.tail), 0) << c.tail;
            EXPECT_EQ(rig.keyboard.taken, seen ? 1 : c.keysUnseen) << c.tail << (seen ? " seen" : " unseen");
            lines[seen ? 0 : 1] = rig.lines();
        }
        EXPECT_EQ(lines[0], lines[1]) << c.tail;
    }
}

// A request to a disk that fails is told to the failure report, which names what the platform
// knows of the cause (a disk not bound); a run whose requests all succeed tells nothing.
TEST(DiskFailures, AreToldBesideTheScreensLines) {
    using Told = std::vector<std::pair<int, DiskRequest>>;
    // The counts show where a command stops. On the absent disk 1, /WT0 gives up after one failed
    // read, but on disk 0 it goes on past each failed write and reports all 63. /NEW with /FIL
    // tells nothing although disk 1 was never added, so it makes no failing disk request.
    const struct {
        const char* tail;
        Told told;
    } cases[] = {
        {"/DSP /DSK:1", {{1, DiskRequest::read}}},
        {"/EPT /DSK:1", {{1, DiskRequest::read}}},
        {"/WT0 /DSK:1", {{1, DiskRequest::read}}},
        {"/CHK /DSK:1", Told(9, {1, DiskRequest::read})},
        {"/WPE /DSK:0", {{0, DiskRequest::write}}},
        {"/WT0 /DSK:0", Told(63, {0, DiskRequest::write})},
        {"/DSP /DSK:0", {}},
        {"/NEW /DSK:1 /FIL", {}},
    };
    for (const auto& c : cases) {
        TestRig rig(c.tail);
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, sampleImage());
        // Every write to sectors 1 to 63 of disk 0 fails while reads still work, which is why /DSP
        // on disk 0 has nothing to report.
        for (int s = 1; s <= 63; ++s) rig.disks.failWrite(0, s, statusWriteProtected);
        testing::RecordingFailureReport report;
        Services platform = rig.platform();
        // The report has to be hooked in before runProgram starts, or the run's disk failures
        // would not reach it.
        platform.failureReport = &report;
        runProgram(platform, c.tail);
        EXPECT_EQ(report.diskFailures, c.told) << c.tail << "\n" << rig.text();
    }
}

// Keeps each system cause as one string, "name: reason", so that a test can compare text and order
// at once.
struct RecordingReport : FailureReport {
    std::vector<std::string> told;
    void systemCause(const FailureCause& cause) override { told.push_back(cause.name + ": " + cause.reason); }
};

// The system's reason goes beside the failure it explains, and beside no other.
TEST(ErrorTrap, TellsTheSystemCauseOnlyOfTheFailureItReports) {
    // The cause is told only if its file error maps to the number being reported: other is 75 and
    // ioError is 57. An ioError left over from an earlier step is therefore not blamed for a 75,
    // and an overflow has no file cause at all.
    const struct {
        FileError cause;
        int failure;
        std::vector<std::string> told;
    } cases[] = {
        {FileError::other, 75, {"MBR_BACK.128: Is a directory"}},
        {FileError::ioError, 57, {"MBR_BACK.128: Is a directory"}},
        {FileError::ioError, 75, {}},
        {FileError::other, failureOverflow, {}},
    };
    for (const auto& c : cases) {
        TestRig rig;
        RecordingReport report;
        rig.run.failureReport = &report;
        rig.files.cause = FailureCause{c.cause, "MBR_BACK.128", "Is a directory"};
        int exitCode = -1;
        EXPECT_EQ(errorTrap(rig.run, RuntimeFailure{c.failure, 1}, exitCode), TrapOutcome::end);
        EXPECT_EQ(exitCode, 4);
        EXPECT_EQ(report.told, c.told) << c.failure;
    }
}

// A recoverable failure keeps its specified lines on the screen and names the system's cause
// beside them, in both modes.
TEST(ErrorTrap, TellsTheSystemCauseOfARecoverableFailureToo) {
    // The second row keeps the reason "Permission denied" for a notFound cause and is still told,
    // so the match goes by the error kind and not by the text. In the last row notFound stands for
    // 53, not 70, and nothing is told.
    const struct {
        const char* tail;
        FileError cause;
        int failure;
        std::vector<std::string> told;
    } cases[] = {
        {"/bck /dsk:0 /fil", FileError::permissionDenied, 70, {"MBR_BACK.128: Permission denied"}},
        {"/bck /dsk:0 /fil", FileError::notFound, 53, {"MBR_BACK.128: Permission denied"}},
        {"", FileError::permissionDenied, 70, {"MBR_BACK.128: Permission denied"}},
        {"/bck /dsk:0 /fil", FileError::notFound, 70, {}},
    };
    for (const auto& c : cases) {
        TestRig rig(c.tail);
        RecordingReport report;
        rig.run.failureReport = &report;
        rig.files.cause = FailureCause{c.cause, "MBR_BACK.128", "Permission denied"};
        int exitCode = -1;
        // The outcome differs between the rows, as failure 70 restarts in menu mode and ends the
        // run on the command line; only the told cause is compared here.
        errorTrap(rig.run, RuntimeFailure{c.failure, 1}, exitCode);
        EXPECT_EQ(report.told, c.told) << c.tail << " " << c.failure;
    }
    // The same failure with a cause known must leave the screen lines as they are without one; the
    // cause goes to the report alone.
    TestRig rig;
    RecordingReport report;
    rig.run.failureReport = &report;
    rig.files.cause = FailureCause{FileError::permissionDenied, "MBR_BACK.128", "Permission denied"};
    int exitCode = -1;
    EXPECT_EQ(errorTrap(rig.run, RuntimeFailure{70, 1}, exitCode), TrapOutcome::end);
    EXPECT_EQ(exitCode, 2);
    const std::vector<std::string> lines = rig.lines();
    const std::vector<std::string> expected = {"",
                                               "! Error",
                                               "  (target)file is read-only",
                                               "  Check the attributes of the target file or the VARDOCK.DMP file",
                                               "  Type 'Vardock.exe /?' for help",
                                               "",
                                               "  abort",
                                               "- Exit errorlevel is 2"};
    // Stops the test if there are too few lines, since the next statement steps back eight lines
    // from the end and would otherwise start before the first one.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()), expected);
}

TEST(ErrorTrap, InMenuModeAsksForAKeyAndRestarts) {
    TestRig rig("");
    // This text is longer than the prompt, so the comparison below holds only if the trap writes
    // from the first column of row 1 over what is there.
    rig.screen.printLine("some menu text that will be overwritten on row one");
    int exitCode = -1;
    // Restart tells the caller to show the menu again. The trap takes exactly one key before it
    // returns, so the user has time to read the message.
    EXPECT_EQ(errorTrap(rig.run, RuntimeFailure{70, 1}, exitCode), TrapOutcome::restart);
    EXPECT_EQ(rig.screen.rowText(1).substr(0, 24), "Press a key to continue ");
    EXPECT_EQ(rig.screen.cell(1, 1).attribute, colorAttribute(14, 0));
    EXPECT_EQ(rig.keyboard.taken, 1);
}

// Bit n stands for disk n: disks 0 and 2 give 1 + 4 = 0b0101. Probing the absent disks must print
// nothing.
TEST(InitRunState, MarksEachDiskThatAnswers) {
    TestRig rig;
    rig.disks.addDisk(0);
    rig.disks.addDisk(2);
    initRunState(rig.run);
    EXPECT_EQ(rig.run.state.presentDisks, PresentDisks{0b0101});
    EXPECT_TRUE(rig.lines().empty());
}

TEST(RunProgram, ACleanCommandEndsWithEndAndCodeZero) {
    TestRig rig;
    rig.disks.addDisk(0);
    auto platform = rig.platform();
    // Leading blanks and lower case are accepted in the command tail.
    EXPECT_EQ(runProgram(platform, "   /chk /dsk:0"), 0);
    std::vector<std::string> lines = rig.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the line open.
    EXPECT_EQ(lines[1].rfind("Vardock, version 2.2.100. ", 0), 0u);
    EXPECT_EQ(lines.back(), "End");
}

// A rejected command ends through the abort path, so the errorlevel line comes last and "End" is
// not printed.
TEST(RunProgram, ARejectedCommandEndsWithoutEnd) {
    TestRig rig;
    auto platform = rig.platform();
    EXPECT_EQ(runProgram(platform, "/BCK"), 1);
    std::vector<std::string> lines = rig.lines();
    EXPECT_EQ(lastLines(lines, 2), (std::vector<std::string>{"  abort", "- Exit errorlevel is 1"}));
}

// Sector 300 is too large and raises failure 6 while the command is being handled, so the run ends
// with the details block and code 4 instead of the abort lines. Only the label of the address line
// is compared, not its value.
TEST(RunProgram, SectorOverflowIsUnrecoverable) {
    TestRig rig;
    auto platform = rig.platform();
    EXPECT_EQ(runProgram(platform, "/BCK /DSK:0 /SEC:300"), 4);
    std::vector<std::string> lines = rig.lines();
    EXPECT_EQ(lastLines(lines, 1)[0].rfind("Erroradres : ", 0), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Errorcode  : 6"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "End"), lines.end());
}

// A tail of blanks counts as no command. Leaving the menu is a normal end, with "End" and code 0.
TEST(RunProgram, MenuModeEndsWithEndAndCodeZero) {
    TestRig rig("");
    auto platform = rig.platform();
    EXPECT_EQ(runProgram(platform, "   "), 0);
    EXPECT_EQ(rig.lines().back(), "End");
}

} // namespace
} // namespace vardock
