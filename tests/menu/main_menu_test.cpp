/*
 * Plays scripted key presses into the text menus and checks the screens, command lines and exit
 * codes that result. The MainMenu cases run the menu alone through MenuRig. The MenuMode cases run
 * the whole program with an empty command line, so what happens after a command and at the end of
 * a run is covered too. Both rely on a recorded list of screens, one for each key read, so an
 * index into that list is also the position of a key in the script.
 */
#include <gtest/gtest.h>

#include <random>

#include "app/program.h"
#include "menu/menu_rig.h"
#include "menu/menus.h"

namespace vardock {
namespace {

using testing::menus::MenuCase;
using testing::menus::MenuRig;
using testing::TestRig;

// Returns a fixed 40 characters from column 8 of row 3, so the result usually runs on past the
// title. That is why callers test for a prefix with rfind(title, 0) and not for equality; the
// longest title compared here has 32 characters.
std::string titleOf(const Screen& s) { return s.rowText(3).substr(7, 40); }

// Keys with Enter, Esc and Backspace spelled out, for a failure message.
std::string printable(const std::string& keys) {
    std::string text;
    for (char c : keys) {
        if (c == '\r') text += "<Enter>";
        else if (c == '\x1b') text += "<Esc>";
        else if (c == '\b') text += "<BS>";
        else text += c;
    }
    return text;
}

// The last value of a case is the command line expected to run. Items 1 to 3 give theirs in lower
// case, while a typed command comes back in upper case with a space in front.
TEST(MainMenu, EachSelectionRunsItsCommandLine) {
    // "/lst /dsk:0 " has 12 characters, and 28 more make exactly the 40 that the field takes. The
    // five y's typed after it must therefore vanish without disturbing the command.
    const std::string longCommand = "/lst /dsk:0 " + std::string(28, 'x');
    testing::menus::expectCases(mainMenu, {
                                       {"1", {}, {}, " /bck /dsk:a /sec"},
                                       {"2", {}, {}, " /bck /dsk:a /fil"},
                                       {"3", {}, {}, " /st0 /dsk:a /fil:track0"},
                                       {"/dsp /dsk:0", {}, {}, " /DSP /DSK:0"},
                                       {"/bck", {}, {}, " /BCK"},
                                       {"/", {}, {}, " /"},
                                       {"//", {}, {}, " //"},
                                       // The field takes 40 characters; the rest are not typed.
                                       {longCommand + "yyyyy", {}, {}, " /LST /DSK:0 " + std::string(28, 'X')},
                                   });
}

// An empty last value means that no command ran. "11" must not pass for item 1, "?X" not for the
// help, and a space before the slash keeps " /bck" from being a command.
TEST(MainMenu, AnythingElseOnlyDrawsTheMenuAgain) {
    testing::menus::expectCases(mainMenu, {
                                       {"", {}, {}, ""},
                                       {"7", {}, {}, ""},
                                       {"0", {}, {}, ""},
                                       {"ABC", {}, {}, ""},
                                       {"?X", {}, {}, ""},
                                       {"11", {}, {}, ""},
                                       {" /bck", {}, {}, ""},
                                   });
}

TEST(MainMenu, ShowsItsItems) {
    MenuRig m("0110");
    testing::menus::runMenu(m, mainMenu);
    EXPECT_TRUE(testing::menus::showsMenu(
        m.firstPage(), " Main menu (enter '?' for help) ",
        {
            {5, 5, "1", " - perform automatic backup of all MBR's to disk", false, ""},
            {6, 5, "2", " - perform automatic backup of all MBR's to file", false, ""},
            {7, 5, "3", " - perform automatic backup of all track0's to file", false, ""},
            {9, 5, "4", " - work with a MBR (backup, restore, display etc.)", false, ""},
            {10, 5, "5", " - work with a track0 (backup, restore, verify etc.)", false, ""},
            {11, 5, "6", " - other options (clear/list backups, write signature bytes etc.)", false, ""},
        }));
    // The rig's "0110" shows as colours from column 74 of row 3, one column a digit: a 0 gives
    // colour 4 (columns 74 and 77), a 1 gives colour 2 (columns 75 and 76).
    EXPECT_TRUE(testing::menus::coloured(m.firstPage(), 3, 74, 1, 4, 0));
    EXPECT_TRUE(testing::menus::coloured(m.firstPage(), 3, 75, 2, 2, 0));
    EXPECT_TRUE(testing::menus::coloured(m.firstPage(), 3, 77, 1, 4, 0));
}

TEST(MainMenu, OpensEachSubmenuAndComesBackToItself) {
    const struct {
        std::string key;
        std::string title;
    } cases[] = {{"4", " MBR actions "}, {"5", " Track0 actions "}, {"6", " Other actions "}};
    for (const auto& c : cases) {
        MenuRig m;
        // Only three keys are typed although four reads are expected: the Esc that finally leaves
        // the main menu comes after the script.
        m.type(c.key + "\r\x1b");
        testing::menus::runMenu(m, mainMenu);
        // Must be fatal, since entries 2 and 3 are indexed next. Entry 2 is the screen on which
        // the submenu awaited its Esc, entry 3 the one after it.
        ASSERT_EQ(m.keyboard.seen.size(), 4u) << c.key;  // the key and Enter, Esc in the submenu, Esc
        EXPECT_EQ(titleOf(m.keyboard.seen[2]).rfind(c.title, 0), 0u) << c.key;
        EXPECT_EQ(titleOf(m.keyboard.seen[3]).rfind(" Main menu (enter '?' for help) ", 0), 0u) << c.key;
        EXPECT_TRUE(m.executed().empty());
    }
}

TEST(MainMenu, ARejectedCommandInASubmenuReturnsToThatSubmenu) {
    MenuRig m;
    // 4 and Enter open the submenu, "/bck" and Enter run the command, and the last Enter answers
    // the wait at the return point.
    m.type("4\r/bck\r\r");
    testing::menus::runMenu(m, mainMenu);
    EXPECT_EQ(m.executed(), std::vector<std::string>{" /BCK"});
    const auto& seen = m.keyboard.seen;
    // 0 can stand for "not found", because the first screen is the main menu before any key was
    // read.
    std::size_t returnPoint = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].rowText(1).rfind("Press a key to return to the menu", 0) == 0) returnPoint = i;
    }
    ASSERT_GT(returnPoint, 0u);
    // The row of the error depends on how much was printed before it, so each row below the prompt
    // is searched.
    bool errorShown = false;
    for (int row = 2; row <= 25; ++row) errorShown = errorShown || seen[returnPoint].rowText(row).rfind("! Error", 0) == 0;
    EXPECT_TRUE(errorShown);
    ASSERT_LT(returnPoint + 1, seen.size());
    EXPECT_EQ(titleOf(seen[returnPoint + 1]).rfind(" MBR actions ", 0), 0u);
}

TEST(MainMenu, TheCommandLineHelpComesBackToTheMenuPage) {
    MenuRig m;
    m.type("/?\r");
    testing::menus::runMenu(m, mainMenu);
    const auto& seen = m.keyboard.seen;
    ASSERT_EQ(seen.size(), 6u);  // "/?", Enter, the help's key, the return point's key, Esc
    // The help needs a page of 50 rows; by the time the return point waits, the screen must be
    // back at 25.
    EXPECT_EQ(seen[3].rows(), 50);
    EXPECT_EQ(seen[4].rows(), 25);
    EXPECT_TRUE(seen[4].fullScreenPage());
    EXPECT_EQ(seen[4].rowText(1).rfind("Press a key to return to the menu", 0), 0u);
    EXPECT_EQ(titleOf(seen[5]).rfind(" Main menu", 0), 0u);
}

TEST(MainMenu, HelpWaitsForAKeyThenTheMenuReturns) {
    MenuRig m;
    m.type("?\rq");
    testing::menus::runMenu(m, mainMenu);
    const auto& seen = m.keyboard.seen;
    ASSERT_EQ(seen.size(), 4u);  // "?", Enter, the help's key, Esc
    EXPECT_EQ(seen[2].rowText(1).rfind("From the menu, select an option", 0), 0u);
    EXPECT_EQ(seen[2].rowText(25).substr(67, 11), "press a key");
    EXPECT_EQ(titleOf(seen[3]).rfind(" Main menu", 0), 0u);
    EXPECT_TRUE(m.rig.keyboard.keys.empty()) << "the help took the q";
}

TEST(MainMenu, ShellCommandsRunAsTyped) {
    const struct {
        std::string keys;
        std::vector<std::string> commands;
    } cases[] = {
        {">echo hi\r", {"echo hi"}},
        {">ls -l /tmp\r", {"ls -l /tmp"}},
        {">\r", {""}},
        {">xy\b\bfalse\r", {"false"}},
        {">abc\x1b", {}},
    };
    // Backspace edits the command before it runs, so ">xy", two Backspaces and "false" run just
    // "false". A lone ">" still runs an empty command, while Esc drops what was typed.
    for (const auto& c : cases) {
        MenuRig m;
        m.type(c.keys);
        testing::menus::runMenu(m, mainMenu);
        EXPECT_EQ(m.rig.shell.commands, c.commands) << c.keys;
        EXPECT_TRUE(m.executed().empty());
        // After a shell command the menu asks for a selection again, which makes two prompts; Esc
        // in the middle of typing leaves at the first.
        const int passes = c.commands.empty() ? 1 : 2;
        EXPECT_EQ(m.selectionPrompts(), passes) << c.keys;
    }
}

TEST(MainMenu, ShellCommandWaitsWithPressAKeyToReturnToVardock) {
    MenuRig m;
    m.type(">echo hi\rq");
    testing::menus::runMenu(m, mainMenu);
    const auto& seen = m.keyboard.seen;
    ASSERT_GE(seen.size(), 10u);
    // ">echo hi" is 8 keys and Enter the ninth, so entries 0 to 8 belong to the typing and entry 9
    // is the wait that takes the q.
    const Screen& waiting = seen[9];
    EXPECT_EQ(waiting.rowText(1).rfind("Press a key to return to Vardock", 0), 0u);
    EXPECT_FALSE(waiting.fullScreenPage());
    EXPECT_TRUE(m.rig.keyboard.keys.empty()) << "the wait took the q";
    const auto lines = m.rig.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Running command : echo hi"), lines.end());
}

TEST(MenuMode, EscFromTheMainMenuEndsWithEndAndCodeZero) {
    TestRig rig("");
    rig.disks.addDisk(0);
    rig.keyboard.type("/bck /dsk:0 /sec\r\r/rst /dsk:0 /sec:5\r\r4\r1\r0\rS\r5\r\r\x1b");
    auto platform = rig.platform();
    EXPECT_EQ(runProgram(platform, ""), 0);
    const auto lines = rig.lines();
    EXPECT_EQ(lines.back(), "End");
    EXPECT_FALSE(rig.screen.fullScreenPage());
    EXPECT_TRUE(rig.keyboard.keys.empty());
}

TEST(MenuMode, ASectorOverflowFromTheMenuIsUnrecoverable) {
    TestRig rig("");
    rig.disks.addDisk(0);
    rig.keyboard.type("/bck /dsk:0 /sec:300\r");
    auto platform = rig.platform();
    EXPECT_EQ(runProgram(platform, ""), 4);
    const auto lines = rig.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Errorcode  : 6"), lines.end());
    // The missing "End" tells this ending from a normal one: sector 300 is above 255, so the run
    // stops with code 4 and never gets back to the menu.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "End"), lines.end());
    EXPECT_FALSE(rig.screen.fullScreenPage()) << "the details stay on the terminal after the end";
}

// Random answers everywhere: selections of up to 45 characters, answers at the questions,
// Backspace and Esc among them. The run always ends as a menu run ends (code 0, "End") or, for
// a sector number beyond 255, in the unrecoverable block (code 4).
TEST(MenuMode, AnyAnswersEndTheRunCleanly) {
    // The fixed seed, with plain remainders in place of a library distribution, gives the same
    // keys on each run and platform, so a failure can be repeated.
    std::mt19937 random(20260105);
    // Single keys reach the items and their questions; long texts anything else.
    const std::string singleKeys = "0123456789?AaSsFfOoXx >";
    // Holds Esc, so a run may end with keys left over; for that reason the loop doesn't check that
    // the script was used up.
    const std::string anyKeys = "0123456789aAsSfFoOxX/?> :.-hdHzuU\x1b\b";
    int commandsRun = 0;
    for (int runNumber = 0; runNumber < 300; ++runNumber) {
        TestRig rig("");
        rig.disks.addDisk(0);
        rig.disks.addDisk(1);
        std::string keys;
        const int answers = static_cast<int>(random() % 16);
        for (int a = 0; a < answers; ++a) {
            if (random() % 2 == 0) {
                keys += singleKeys[random() % singleKeys.size()];
            } else {
                // Gives 0 to 45 characters, so some answers are empty and some overrun the 40 that
                // the selection field takes.
                const int length = static_cast<int>(random() % 46);
                for (int c = 0; c < length; ++c) keys += anyKeys[random() % anyKeys.size()];
            }
            keys += '\r';
        }
        rig.keyboard.type(keys);
        auto platform = rig.platform();
        const int code = runProgram(platform, "");
        const auto lines = rig.lines();
        if (code == 0) {
            EXPECT_EQ(lines.back(), "End") << printable(keys);
        } else {
            EXPECT_EQ(code, 4) << printable(keys);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Errorcode  : 6"), lines.end()) << printable(keys);
        }
        for (const auto& line : lines) commandsRun += line.rfind("EXECUTING : ", 0) == 0 ? 1 : 0;
    }
    // Keeps the loop from passing emptily: if the random keys stopped reaching commands, the
    // checks on the endings would still hold but prove little.
    EXPECT_GT(commandsRun, 50) << "the answers reach the commands";
}

TEST(MenuMode, ATrappedFileFailureRestartsTheProgramAfterAKey) {
    TestRig rig("");
    rig.disks.addDisk(0);
    rig.files.files["vardock.dmp"] = "earlier dumps\r\n";
    // The file exists but can't be written, which makes the dump chosen by the keys below fail and
    // sets off the trap.
    rig.files.readOnly.insert("vardock.dmp");
    testing::menus::WatchingKeyboard keyboard(rig.keyboard, rig.screen);
    // While the trap waits for its key, a second disk appears: the restarted program finds it.
    keyboard.beforeKey = [&](const Screen& s) {
        // The hasDisk test keeps the disk from being added a second time should the prompt be seen
        // again.
        if (s.rowText(1).rfind("Press a key to continue", 0) == 0 && !rig.disks.hasDisk(2)) rig.disks.addDisk(2);
    };
    rig.keyboard.type("4\r5\r0\rO\rq");
    // Built by hand so that the program reads its keys through the watching keyboard, which
    // records the screens and calls beforeKey.
    Services platform{rig.disks, rig.files, rig.screen, keyboard, rig.clock, rig.shell};
    EXPECT_EQ(runProgram(platform, ""), 0);

    const auto& seen = keyboard.seen;
    std::size_t trap = 0;
    while (trap < seen.size() && seen[trap].rowText(1).rfind("Press a key to continue", 0) != 0) ++trap;
    // Covers two failures at once: trap equals the size when the prompt never came, and is the
    // last index when no screen followed it.
    ASSERT_LT(trap + 1, seen.size()) << rig.text();
    const Screen& waiting = seen[trap];
    EXPECT_TRUE(testing::menus::coloured(waiting, 1, 1, 23, 14, 0));
    // The prompt fills 23 columns, and the other 57 of the 80 must be blank, with nothing left
    // from the earlier page.
    EXPECT_EQ(waiting.rowText(1).substr(23), std::string(57, ' '));
    std::string shown;
    for (int row = 2; row <= 25; ++row) shown += waiting.rowText(row) + "\n";
    EXPECT_NE(shown.find("! Error"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  (target)file is read-only"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Press a key to return to the menu"), std::string::npos);

    const Screen& restarted = seen[trap + 1];
    EXPECT_EQ(titleOf(restarted).rfind(" Main menu (enter '?' for help) ", 0), 0u);
    EXPECT_TRUE(testing::menus::coloured(restarted, 3, 74, 1, 2, 0));
    // Disk n has column 74 + n, so the disk added during the wait shows at column 76. Colour 2
    // there proves that the restart looked for disks afresh.
    EXPECT_TRUE(testing::menus::coloured(restarted, 3, 76, 1, 2, 0)) << "disks detected again";
    EXPECT_EQ(seen.size(), trap + 2) << "Esc leaves the fresh main menu";
    EXPECT_EQ(rig.files.files["vardock.dmp"], "earlier dumps\r\n");
    EXPECT_EQ(rig.lines().back(), "End");
}

} // namespace
} // namespace vardock
