/*
 * Calls the menu's drawing and command-running functions directly, without going through a menu,
 * and compares the screen cell by cell. The drawing tests read the live screen. Where the state in
 * the middle of a call matters, the tests read a record of it: the copies the keyboard takes at
 * each key, the notes of a shell during the command, or the row an observer saves before a clear.
 * No keys are typed, so a wait for a key is answered with Esc.
 */
#include "menu/menu_frame.h"

#include <gtest/gtest.h>

#include "core/exit.h"
#include "menu/menu_rig.h"

namespace vardock {
namespace {

using testing::menus::coloured;
using testing::menus::MenuRig;
using testing::menus::textAt;

const std::string rule(79, '\xC4');

TEST(MenuFrame, DrawsRulesBarsAndTheDiskIndicator) {
    MenuRig m("1010");
    // An unusual colour and another screen mode are set beforehand, so that the 25 rows and the
    // normal attribute found below are the frame's doing.
    m.run.screen.setColor(4, 3);
    m.run.screen.setMode(50);
    drawMenuFrame(m.run);
    const Screen& s = m.run.screen;

    EXPECT_EQ(s.rows(), 25);
    EXPECT_TRUE(s.fullScreenPage());
    // Rules are 79 wide and leave column 80 blank. Row 3 is compared up to column 64 because the
    // disk indicator takes the rest.
    for (int row : {1, 3, 21, 23, 25}) {
        EXPECT_EQ(textAt(s, row, 1, row == 3 ? 64 : 80), row == 3 ? rule.substr(0, 64) : rule + " ") << row;
        EXPECT_TRUE(coloured(s, row, 1, 64, 7, 0)) << row;
    }
    const std::string banner = "Vardock, version 2.2.100. " + std::string(programNotice);
    // Four blanks and 75 columns of banner and padding fill the 79 coloured columns; the last
    // blank is column 80, outside the bar.
    EXPECT_EQ(textAt(s, 2, 1, 80), "    " + banner + std::string(75 - banner.size(), ' ') + " ");
    EXPECT_TRUE(coloured(s, 2, 1, 79, 7, 1));
    EXPECT_TRUE(coloured(s, 2, 80, 1, 7, 0));
    EXPECT_TRUE(coloured(s, 24, 1, 79, 7, 1));
    EXPECT_EQ(textAt(s, 24, 1, 4), "    ");
    EXPECT_NE(s.characterAt(24, 5), ' ') << "footer text from column 5";
    for (int row = 4; row <= 20; ++row) EXPECT_EQ(textAt(s, row, 1, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(textAt(s, 22, 1, 80), std::string(80, ' '));

    // The label fills columns 65 to 73, so digit n stands in column 74 + n. Disks 0 and 2 of
    // "1010" are present and green, 1 and 3 are red.
    EXPECT_EQ(textAt(s, 3, 65, 16), " disks : 0123 \xC4 ");
    EXPECT_TRUE(coloured(s, 3, 65, 9, 7, 0));
    EXPECT_TRUE(coloured(s, 3, 74, 1, 2, 0));
    EXPECT_TRUE(coloured(s, 3, 75, 1, 4, 0));
    EXPECT_TRUE(coloured(s, 3, 76, 1, 2, 0));
    EXPECT_TRUE(coloured(s, 3, 77, 1, 4, 0));
    EXPECT_EQ(s.attribute(), normalAttribute);
}

struct HighlightCase {
    std::string disk;
    std::string colours;  // per digit 0-3: g green, r red, G light green, R light red
};

int foregroundOf(char code) {
    switch (code) {
    case 'g': return 2;
    case 'r': return 4;
    case 'G': return 10;
    default: return 12;
    }
}

TEST(MenuFrame, HighlightDiskBrightensTheChosenDigits) {
    // With "1010" the frame alone gives "grgr", which is also what "7" or an empty answer must
    // leave. Lower-case 'a' lights up nothing here, though the menu accepts it as /dsk:A.
    const HighlightCase cases[] = {
        {"0", "Grgr"}, {"1", "gRgr"}, {"2", "grGr"}, {"3", "grgR"}, {"A", "GRGR"},
        {"7", "grgr"}, {"a", "grgr"}, {"", "grgr"},  {"/", "grgr"},
    };
    for (const auto& c : cases) {
        MenuRig m("1010");
        drawMenuFrame(m.run);
        // An answer that names no disk lights nothing up.
        if (const auto disk = DiskSelector::fromText(c.disk)) highlightDisk(m.run, *disk);
        for (int digit = 0; digit < 4; ++digit) {
            EXPECT_TRUE(coloured(m.run.screen, 3, 74 + digit, 1, foregroundOf(c.colours[digit]), 0))
                << "disk '" << c.disk << "' digit " << digit;
            EXPECT_EQ(m.run.screen.characterAt(3, 74 + digit), '0' + digit);
        }
    }
}

TEST(MenuFrame, ClearMessageLineBlanksRow22) {
    MenuRig m;
    m.run.screen.locate(22, 1);
    m.run.screen.print(std::string(80, 'x'));
    clearMessageLine(m.run);
    // 79 columns are blanked, the width of the bars, so the x in column 80 stays.
    EXPECT_EQ(textAt(m.run.screen, 22, 1, 80), std::string(79, ' ') + "x");
}

TEST(MenuHelp, ShowsItsPageEndingWithPressAKey) {
    MenuRig m;
    // The frame is drawn first so that any part of it the help page fails to replace shows up in
    // the checks below.
    drawMenuFrame(m.run);
    showMenuHelp(m.run);
    const Screen& s = m.run.screen;
    const std::vector<std::string> expected = {
        "From the menu, select an option to use the menu interface,",
        "or type the Vardock commandline parameters to execute a command.",
        "Example: type '/DSP /DSK:0' from the menu to display the MBR on disk 0,",
        "or type '/?' to see the commandline helpscreen.",
        "",
        "Press 'Esc' to exit a menu, to abort input or to exit the program.",
        "",
        "Where Vardock asks you the following :",
        "- enter type, 'O' for original, 'S' for sector, 'F' for file -",
        "Original is the original MBR or track0 on the disk,",
        "Sector is the MBR backup on a backup sector,",
        "File is the MBR backup or track0 backup from a backup file.",
        "",
        "Options marked '-' can be executed for original and backups.",
        "",
        "Type '>xxx' where xxx is any DOS command you wish to run.",
        "After running the DOS command you will return to the Vardock menu.",
        "",
        "Type 'Vardock.exe /?' from the commandline to display",
        "how to use the program from the commandline.",
        "",
    };
    // Entry i belongs on row i + 1, so the 21 entries cover rows 1 to 21, and the padding proves
    // the rest of each row blank. An entry must not be longer than 80, or the unsigned subtraction
    // wraps round.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(textAt(s, static_cast<int>(i) + 1, 1, 80), expected[i] + std::string(80 - expected[i].size(), ' '))
            << "row " << i + 1;
    }
    EXPECT_NE(s.characterAt(22, 1), ' ') << "the line on distribution terms";
    EXPECT_EQ(textAt(s, 23, 1, 51), "Please read the manual for details on distribution ");
    EXPECT_EQ(textAt(s, 24, 1, 39), "and information on how to use Vardock. ");
    EXPECT_EQ(textAt(s, 25, 1, 80), std::string(67, ' ') + "press a key  ");
    // Column 17 is the '-' between the quotes in "Options marked '-'".
    EXPECT_TRUE(coloured(s, 14, 17, 1, 14, 0)) << "the yellow mark";
    EXPECT_TRUE(coloured(s, 14, 1, 16, 7, 0));
    EXPECT_TRUE(coloured(s, 14, 18, 40, 7, 0));
    EXPECT_TRUE(coloured(s, 1, 1, 80, 7, 0)) << "no trace of the frame";
    EXPECT_EQ(m.keyboard.seen.size(), 0u) << "the caller waits for the key";
}

TEST(RunMenuCommand, ShowsTheCommandRunsItAndWaitsAtTheReturnPoint) {
    MenuRig m;
    drawMenuFrame(m.run);
    runMenuCommandLine(m.run, " /lst /dsk:0");
    // The one key asked for is the one at the return point, so seen[0] is the page as the user
    // finds it there.
    ASSERT_EQ(m.keyboard.seen.size(), 1u);
    const Screen& s = m.keyboard.seen[0];
    EXPECT_TRUE(s.fullScreenPage());
    EXPECT_EQ(textAt(s, 1, 1, 80), "Press a key to return to the menu" + std::string(47, ' '));
    EXPECT_TRUE(coloured(s, 1, 1, 33, 14, 0));
    EXPECT_TRUE(coloured(s, 1, 34, 46, 7, 0));
    EXPECT_EQ(s.rowText(2).rfind("EXECUTING : Vardock.exe /lst /dsk:0 ", 0), 0u);
    EXPECT_EQ(s.rowText(3), std::string(80, ' ')) << "the driver's empty line";
    EXPECT_EQ(s.rowText(4).rfind("Vardock, version 2.2.100. ", 0), 0u);
    EXPECT_EQ(s.rowText(5).rfind("List MBR backups on sectors for disk 128 (0) :", 0), 0u) << "the line ran";
    EXPECT_EQ(s.attribute(), normalAttribute);
}

TEST(RunMenuCommand, ARejectedCommandComesBackToTheReturnPoint) {
    MenuRig m;
    drawMenuFrame(m.run);
    // The refusal is dealt with inside the call: nothing is thrown, the return point is still
    // reached and the exit level stays 0.
    EXPECT_NO_THROW(runMenuCommandLine(m.run, " /BCK"));
    ASSERT_EQ(m.keyboard.seen.size(), 1u);
    const Screen& s = m.keyboard.seen[0];
    EXPECT_EQ(textAt(s, 1, 1, 33), "Press a key to return to the menu");
    bool errorShown = false;
    for (int row = 5; row <= 25; ++row) errorShown = errorShown || textAt(s, row, 1, 7) == "! Error";
    EXPECT_TRUE(errorShown);
    EXPECT_EQ(m.run.state.exitLevel, 0);
}

// A command interpreter that notes how the screen stood while the command ran.
class ObservingShell : public Shell {
public:
    ObservingShell(const Screen& screen, const testing::OutputRecorder& output) : screen(screen), output(output) {}
    std::vector<std::string> commands;
    // Starts as true so that the test's EXPECT_FALSE also fails when run is never called.
    bool pageShown = true;
    std::vector<std::string> linesHandedOn;
    int run(const std::string& command) override {
        commands.push_back(command);
        pageShown = screen.fullScreenPage();
        // A copy taken as the command starts; lines handed on later do not get into it.
        linesHandedOn = output.emitted;
        return 0;
    }

private:
    const Screen& screen;
    const testing::OutputRecorder& output;
};

TEST(RunDosCommand, RunsTheCommandOnTheNormalScreenAndWaitsForAKey) {
    MenuRig m;
    ObservingShell shell(m.rig.screen, m.rig.output);
    // Services takes the shell when the run is built, so a second run is needed to put this one
    // in; the rest is shared with m, which keeps m.keyboard.seen usable. Inside a test body plain
    // Run would name a member of gtest's Test class, hence vardock::Run.
    vardock::Run run(Services{m.rig.disks, m.rig.files, m.rig.screen, m.keyboard, m.rig.clock, shell}, "");
    drawMenuFrame(run);
    const std::size_t before = m.rig.output.emitted.size();
    runDosCommand(run, "ls -l");
    EXPECT_EQ(shell.commands, std::vector<std::string>{"ls -l"});
    EXPECT_FALSE(shell.pageShown);
    ASSERT_GT(shell.linesHandedOn.size(), before);
    EXPECT_EQ(shell.linesHandedOn.back(), "Running command : ls -l") << "handed on before the command writes";
    ASSERT_EQ(m.keyboard.seen.size(), 1u);
    const Screen& s = m.keyboard.seen[0];
    EXPECT_EQ(textAt(s, 1, 1, 33), "Press a key to return to Vardock ");
    EXPECT_TRUE(coloured(s, 1, 1, 32, 14, 0));
    EXPECT_EQ(s.attribute(), normalAttribute);
}

TEST(RunDosCommand, TheRunningLineIsYellow) {
    MenuRig m;
    // The line is drawn at row 1 before it is handed on; watch it through a recorder.
    class RowOneWatcher : public ScreenObserver {
    public:
        std::vector<Cell> cells;
        void aboutToClear(const Screen& screen) override {
            // Pages with other text in row 1 are passed over, so cells ends up with the last page
            // that showed the running line.
            if (screen.rowText(1).rfind("Running command : ", 0) != 0) return;
            cells.clear();
            for (int c = 1; c <= 80; ++c) cells.push_back(screen.cell(1, c));
        }
    } watcher;
    m.rig.screen.addObserver(&watcher);
    runDosCommand(m.run, "date");
    ASSERT_EQ(watcher.cells.size(), 80u);
    // "Running command : " has 18 characters and "date" 4, so cells 0 to 21 are yellow and cell 22
    // is the first normal one.
    for (int c = 0; c < 22; ++c) EXPECT_EQ(watcher.cells[static_cast<std::size_t>(c)].attribute, colorAttribute(14, 0)) << c;
    EXPECT_EQ(watcher.cells[22].attribute, normalAttribute);
    EXPECT_EQ(m.rig.shell.commands, std::vector<std::string>{"date"});
}

} // namespace
} // namespace vardock
