// The menus driven by keys through a pipe: every path a user walks at the keyboard, and the
// end of input, which answers Esc to everything so that a short script never hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/harness.h"

namespace vardock::e2e {
namespace {

// The position of the first line that starts with text, at or after from; -1 when none.
long findLine(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i) {
        // rfind with position 0 looks at the start of the line only, so this is a prefix test that
        // does not search the rest of the line.
        if (lines[static_cast<std::size_t>(i)].rfind(text, 0) == 0) return i;
    }
    return -1;
}

// The horizontal line of code page 437 as the pipe shows it, in UTF-8.
const std::string rule = "\xE2\x94\x80";

// Takes a string and not a char because the rule is three bytes long in UTF-8.
std::string repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

// The title row of a menu as the pipe shows it.
std::string titleRow(const std::string& title) { return repeated(rule, 7) + title; }

// Counts by the same prefix test as findLine; it shows how often a menu was drawn.
long countLines(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
}

// Gives each test a workspace of its own with one disk image. The input of keys() is the raw key
// sequence, with \r for Enter and \x1b for Esc; no command is on the command line, so the program
// opens its menu, and when the string is used up the end of input takes over.
class MenuThroughAPipe : public ::testing::Test {
protected:
    MenuThroughAPipe() { ws.makeImage("disk.img", 2048, fillerMbr()); }
    Outcome keys(const std::string& input) { return ws.run({"--disk", "0=disk.img"}, input); }
    Workspace ws;
};

TEST_F(MenuThroughAPipe, EndOfInputLeavesTheMenuWithEndAndCodeZero) {
    Outcome o = keys("");
    EXPECT_EQ(o.exitCode, 0);
    const auto lines = o.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End");
    EXPECT_GE(findLine(lines, titleRow(" Main menu (enter '?' for help) ")), 0);
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "no escape sequences through a pipe";
    EXPECT_TRUE(o.err.empty()) << o.err;
}

TEST_F(MenuThroughAPipe, EndOfInputInTheMiddleOfAQuestionRunsNothing) {
    const std::string before = ws.readFile("disk.img");
    // The first five inputs each go one answer further towards a backup of disk 0 to a sector and
    // stop before the command runs; the last one stops on the way through another menu.
    for (const char* input : {"4\r", "4\r1\r", "4\r1\r0\r", "4\r1\r0\rS\r", "4\r1\r0\rS\r1", "6\r6\r0\rO\r1\r"}) {
        Outcome o = keys(input);
        EXPECT_EQ(o.exitCode, 0) << input;
        EXPECT_EQ(findLine(o.lines(), "EXECUTING"), -1) << input;
        EXPECT_EQ(o.lines().back(), "End") << input;
    }
    // Compared once after all inputs, so a write by any of them would show here.
    EXPECT_EQ(ws.readFile("disk.img"), before);
}

// A file name answer is one value: "X/RST" once made the backup item restore X.128 and so
// replace the partition table.
TEST_F(MenuThroughAPipe, AFileNameAnswerCannotAddACommand) {
    ASSERT_EQ(ws.run({"--disk", "0=disk.img", "/BCK", "/DSK:0", "/FIL:X"}).exitCode, 0);
    // The MBR is replaced after the backup was made, so a restore of X.128 would show as a change
    // on the disk.
    ws.writeSector("disk.img", 0, fillerMbr('\x44'));
    const std::string before = ws.readFile("disk.img");
    const std::string backup = ws.readFile("X.128");
    for (const char* input : {"4\r1\r0\rF\rX/RST\r", "4\r1\r0\rF\rX /RST\r", "4\r3\r0\rF\rX/WPE\r"}) {
        Outcome o = keys(input);
        EXPECT_EQ(o.exitCode, 0) << input;
        EXPECT_EQ(findLine(o.lines(), "EXECUTING"), -1) << input;
        EXPECT_EQ(ws.readFile("disk.img"), before) << input;
    }
    EXPECT_EQ(ws.readFile("X.128"), backup);
    // A refused name must not lead to a backup under another name either.
    EXPECT_FALSE(ws.exists("MBR_BACK.128"));
}

TEST_F(MenuThroughAPipe, AnMbrMenuItemRunsItsCommandLineAndComesBack) {
    // 4 opens the MBR menu, 1 picks the backup, 0 the disk and S a sector as target. The Enter
    // after the last answer serves as the key for the return prompt, and the two Esc leave the MBR
    // menu and the main menu.
    Outcome o = keys("4\r1\r0\rS\rA\r\r\x1b\x1b");
    EXPECT_EQ(o.exitCode, 0);
    const auto lines = o.lines();
    const long executing = findLine(lines, "EXECUTING : Vardock.exe /bck /dsk:0 /sec");
    ASSERT_GE(executing, 0) << o.out;
    // findLine compares only the start, so the full comparison is needed to show that no sector
    // number follows /sec. The program picks the sector itself: sector 10, which is readSector 9.
    EXPECT_EQ(lines[static_cast<std::size_t>(executing)], "EXECUTING : Vardock.exe /bck /dsk:0 /sec");
    EXPECT_EQ(lines[static_cast<std::size_t>(executing) - 1], "Press a key to return to the menu");
    EXPECT_GT(findLine(lines, "Backup written to sector 10", executing), executing) << o.out;
    EXPECT_GT(findLine(lines, titleRow(" MBR actions "), executing), executing)
        << "the MBR menu again";
    EXPECT_EQ(lines.back(), "End");
    const std::string backup = ws.readSector("disk.img", 9);
    // The backup equals the MBR up to byte 509 and ends in the marker instead of the signature.
    EXPECT_EQ(backup.substr(0, 510), fillerMbr().substr(0, 510));
    EXPECT_EQ(backup.substr(510), "\xBB\xBB");
}

TEST_F(MenuThroughAPipe, ARejectedCommandShowsItsBlockAndReturnsToTheMenu) {
    // The first Enter sends the command, the second answers the prompt that holds the error on the
    // screen.
    Outcome o = keys("/BCK\r\r");
    EXPECT_EQ(o.exitCode, 0);
    const auto lines = o.lines();
    const long executing = findLine(lines, "EXECUTING : Vardock.exe /BCK");
    ASSERT_GE(executing, 0) << o.out;
    EXPECT_EQ(lines[static_cast<std::size_t>(executing) - 1], "Press a key to return to the menu");
    const long error = findLine(lines, "! Error", executing);
    EXPECT_GT(error, executing);
    EXPECT_EQ(findLine(lines, "  abort"), -1) << "the program does not end";
    // Once at the start and once after the rejected command.
    EXPECT_EQ(countLines(lines, titleRow(" Main menu (enter '?' for help) ")), 2) << "the main menu again";
    EXPECT_EQ(lines.back(), "End");
}

TEST_F(MenuThroughAPipe, AShellCommandRunsAsTypedAndReturns) {
    struct Case {
        std::string command;
        std::string output;
    };
    // Output that does not end its line still leaves the prompt a line of its own.
    const std::vector<Case> cases = {{"echo hi there", "hi there"}, {"printf abc", "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The leading > hands the rest of the line to the shell; the second Enter answers the
        // prompt after the command.
        Outcome o = keys(">" + c.command + "\r\r");
        EXPECT_EQ(o.exitCode, 0);
        const auto lines = o.lines();
        const long running = findLine(lines, "Running command : " + c.command);
        ASSERT_GE(running, 0) << o.out;
        // Must hold before the two lines after the command are read by index.
        ASSERT_GT(lines.size(), static_cast<std::size_t>(running) + 2) << o.out;
        EXPECT_EQ(lines[static_cast<std::size_t>(running) + 1], c.output);
        EXPECT_EQ(lines[static_cast<std::size_t>(running) + 2], "Press a key to return to Vardock");
        EXPECT_EQ(lines.back(), "End");
    }
}

TEST_F(MenuThroughAPipe, AReadOnlyDumpFileRestartsTheProgramAfterAKey) {
    ws.writeFile("vardock.dmp", "earlier dumps\r\n");
    // Takes away write permission for everyone, so that adding to the dump file fails.
    std::filesystem::permissions(ws.path("vardock.dmp"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
    // The q is the key for "Press a key to continue"; after it the input ends, and the restarted
    // program leaves its menu by itself.
    Outcome o = keys("4\r5\r0\rO\rq");
    EXPECT_EQ(o.exitCode, 0);
    const auto lines = o.lines();
    const long trap = findLine(lines, "Press a key to continue");
    ASSERT_GE(trap, 0) << o.out;
    const long executing = findLine(lines, "EXECUTING : Vardock.exe /dmp /dsk:0", trap);
    EXPECT_EQ(executing, trap + 1);
    const long readOnly = findLine(lines, "  (target)file is read-only", trap);
    EXPECT_GT(readOnly, executing);
    EXPECT_EQ(findLine(lines, "Press a key to return to the menu"), -1);
    EXPECT_GT(findLine(lines, titleRow(" Main menu (enter '?' for help) "), readOnly), readOnly) << "a fresh start";
    // The absence of the MBR menu tells a restart from a normal return, which would show that menu
    // again as after a backup.
    EXPECT_EQ(findLine(lines, titleRow(" MBR actions "), readOnly), -1);
    EXPECT_EQ(lines.back(), "End");
    EXPECT_EQ(ws.readFile("vardock.dmp"), "earlier dumps\r\n");
}

TEST_F(MenuThroughAPipe, ASectorOverflowFromTheMenuIsUnrecoverable) {
    // Unlike a rejected command, this one ends the program from within the menu: code 4 and no
    // "End" line.
    Outcome o = keys("/bck /dsk:0 /sec:300\r");
    EXPECT_EQ(o.exitCode, 4);
    const auto lines = o.lines();
    EXPECT_GE(findLine(lines, "Errorcode  : 6"), 0) << o.out;
    EXPECT_EQ(findLine(lines, "End"), -1);
}

} // namespace
} // namespace vardock::e2e
