/*
 * Runs the help page on a test rig and checks its text, its colours and the console it leaves
 * behind. The page is gone by the time showHelpScreen returns, so the fixture copies the screen
 * into a snapshot from a keyboard hook just before the first key is taken, and the page tests read
 * that copy. The key tests look at the live screen instead, which by then must be cleared and back
 * at 25 rows. The last two tests go through runCommandLine to show when /? wins over another
 * keyword and when it loses.
 */
#include "cmdline/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/driver.h"
#include "core/exit.h"
#include "support/rig.h"

namespace vardock {
namespace {

using testing::TestRig;

// The 48 text rows of the page; index 0 is screen row 1. The first row spells out the version and
// notice, so it must change together with programVersion and programNotice, or
// ShowsThePageOnFiftyRows fails.
const std::vector<std::string> helpPage = {
    "Vardock, version 2.2.100. (c) 2002-2026 the Vardock developers",
    "syntax:     Vardock.exe /action /DSK:n /SEC:n /FIL:filename",
    "        or  Vardock.exe /PTM:XyXyXyXy /DSK:n /SEC:n /FIL:filename",
    "        action can be :",
    "  BCK - Backup mbr, RST - restore mbr, VFY - verify mbr",
    "  CHK - check if backup sectors are free for auto-select",
    "  LST - list sectors used for backup",
    "  CLR - clear sectors used for backup",
    "  ST0 - save track 0 to file",
    "  RT0 - restore track 0 from file, VT0 - verify track0 from file",
    "  WT0 - wipe track 0",
    "  CT0 - clean track 0 (wipe track 0 except MBR)",
    " *DT0 - dump track 0 to plain text file",
    "  NEW - write blank mbr backup file",
    " *DSP - display mbr, *DMP - dump MBR to plain text file",
    " *WPE - wipe entire mbr",
    " *BPT - blank partition table, leaves bootcode",
    " *WBC - blank bootcode, leaves partition table",
    " *RBC - write/refresh bootcode, leaves partition table",
    " *ZVB - zap Volume Bytes (Windows NT/2K/XP only)",
    "  RVB - restore Volume Bytes (Windows NT/2K/XP only)",
    "  SIG - write signature bytes (to disk only)",
    " *EPT - edit mbr partition table",
    "syntax for /PTM :",
    " *PTM:XyXyXyXy - change partition attribute (X) for partition (y)",
    "  where X=A (activate), D (de-activate), H (hide), U (un-hide) or Z (zap)",
    "  where y=partition number (1-4). Max 4 actions, also for backups",
    "",
    "  /DSK:n   select drive n,",
    "           where n=0,1,2,3 or A for All (A only valid for Backup and List)",
    "  /SEC[:n] force/select sector for backup/restore,",
    "           where n=2 - 10",
    "  /FIL[:x] filename for backup/restore action to/from file,",
    "           max. 8 characters, no extension. default filename=MBR_BACK",
    "- CAUTION: All actions are performed WITHOUT confirmation.",
    "- If /FIL or /SEC is not entered, the requested action",
    "  is performed on the mbr for the selected disk.",
    "- The Bootcode for the /RBC option is Wintel only,",
    "  LILO code will be overwritten.",
    "- If a mbr backup-file already exists it will be overwritten.",
    "- Options marked '*' can also be executed for any backup type.",
    "- Commandline arguments can be used in any order.",
    "  The command-line separators ('/' and ':') MUST be used.",
    "",
    "Type 'Vardock.exe' without parameters to use the menu",
    "Please check the manual for details and distribution notes",
    "For questions and suggestions please visit the Vardock",
    "Support Forums. Detailed contact information can be found in the manual.",
};

// What the console showed while the page waited for its key.
struct PageSnapshot {
    int rows = 0;
    bool fullScreen = false;
    int cursorRow = 0;
    std::vector<std::string> lines;
    // A full page of 50 rows by 80 columns fills 4000 entries; pageAttribute relies on this
    // row-by-row order.
    std::vector<std::uint8_t> attributes;  // of every cell, row by row
};

class HelpScreen : public ::testing::Test {
protected:
    TestRig rig{""};
    PageSnapshot page;

    void SetUp() override {
        // Set before the test body runs, so the hook is in place when showHelpScreen first waits
        // for a key.
        rig.keyboard.beforeKey = [this] {
            // Once a key has been taken, a further wait must not take another picture: it would
            // append a second set of rows and cells and overwrite the row count.
            if (rig.keyboard.taken > 0) return;
            page.rows = rig.screen.rows();
            page.fullScreen = rig.screen.fullScreenPage();
            page.cursorRow = rig.screen.cursorRow();
            for (int row = 1; row <= rig.screen.rows(); ++row) {
                page.lines.push_back(rig.row(row));
                for (int column = 1; column <= Screen::columns; ++column) {
                    page.attributes.push_back(rig.screen.cell(row, column).attribute);
                }
            }
        };
    }

    // Turns a 1-based row and column into an index. Row 2, column 26 is (2 - 1) * 80 + 25 = 105.
    // at() throws if the page was never captured, so a missing snapshot fails the test instead of
    // reading past the end.
    std::uint8_t pageAttribute(int row, int column) const {
        return page.attributes.at(static_cast<std::size_t>((row - 1) * Screen::columns + (column - 1)));
    }
};

TEST_F(HelpScreen, ShowsThePageOnFiftyRows) {
    showHelpScreen(rig.run);
    // Stops here on a wrong row count, since the indexes below reach up to 49.
    ASSERT_EQ(page.rows, 50);
    EXPECT_TRUE(page.fullScreen);
    EXPECT_EQ(page.cursorRow, 49);
    for (std::size_t i = 0; i < helpPage.size(); ++i) {
        EXPECT_EQ(page.lines.at(i), helpPage[i]) << "row " << i + 1;
    }
    // Indexes 48 and 49 are rows 49 and 50, the two blank rows under the text; the cursor waits on
    // the first of them.
    EXPECT_EQ(page.lines.at(48), "");
    EXPECT_EQ(page.lines.at(49), "");
}

TEST_F(HelpScreen, ColoursItsRuns) {
    // The foreground colour comes first and the background second, so the banner is colour 1 on 7
    // and the other runs stand on background 0.
    const std::uint8_t banner = colorAttribute(1, 7);
    const std::uint8_t keyword = colorAttribute(14, 0);
    const std::uint8_t syntax = colorAttribute(13, 0);
    const std::uint8_t caution = colorAttribute(12, 0);
    showHelpScreen(rig.run);
    ASSERT_EQ(page.rows, 50);

    struct Expected {
        int row, column;
        std::uint8_t attribute;
    };
    // The cells sit on the edges of coloured runs, so a run that is one column too long or too
    // short is caught. The banner text is 62 characters, hence column 62 coloured and 63 normal.
    // In row 13 the star in column 2 stays normal while the keyword starts in column 3, and in row
    // 35 the run from 3 to 10 takes in the colon after CAUTION.
    const Expected cells[] = {
        {1, 1, banner}, {1, 62, banner}, {1, 63, normalAttribute},
        {2, 25, normalAttribute}, {2, 26, keyword}, {2, 31, keyword}, {2, 32, normalAttribute},
        {3, 26, syntax}, {3, 37, syntax}, {3, 38, normalAttribute},
        {5, 2, normalAttribute}, {5, 3, keyword}, {5, 5, keyword}, {5, 6, normalAttribute},
        {5, 22, keyword}, {5, 41, keyword}, {5, 44, normalAttribute},
        {13, 2, normalAttribute}, {13, 3, keyword},
        {15, 23, keyword}, {15, 26, normalAttribute},
        {24, 12, syntax}, {24, 15, syntax}, {24, 16, normalAttribute},
        {25, 3, syntax}, {25, 14, syntax}, {25, 15, normalAttribute},
        {26, 9, syntax}, {26, 10, normalAttribute},
        {27, 9, syntax}, {27, 10, normalAttribute},
        {35, 2, normalAttribute}, {35, 3, caution}, {35, 10, caution}, {35, 11, normalAttribute},
        {47, 1, normalAttribute}, {48, 1, normalAttribute},
    };
    for (const auto& e : cells) {
        EXPECT_EQ(pageAttribute(e.row, e.column), e.attribute) << "row " << e.row << " column " << e.column;
    }
}

TEST_F(HelpScreen, ShowsTheCurrentVersionAndNotice) {
    showHelpScreen(rig.run);
    ASSERT_FALSE(page.lines.empty());
    // Built from the program's own constants, so this check follows a version change without an
    // edit, unlike the fixed text in helpPage.
    const std::string banner = std::string("Vardock, version ") + programVersion + ". " + programNotice;
    EXPECT_EQ(page.lines[0], banner);
    // Columns count from 1, so the length of the banner is also the column of its last character.
    const int end = static_cast<int>(banner.size());
    EXPECT_EQ(pageAttribute(1, end), colorAttribute(1, 7));
    EXPECT_EQ(pageAttribute(1, end + 1), normalAttribute);
}

// Adds a Key parameter to the fixture, so the snapshot hook is set up for these cases as well.
class HelpScreenKey : public HelpScreen, public ::testing::WithParamInterface<Key> {};

// Any single keystroke, a function or cursor key included, gives back an empty 80x25 console.
TEST_P(HelpScreenKey, LeavesOnOneKeystroke) {
    // The second key is bait: it must still be in the queue afterwards, which shows that the page
    // took one keystroke and no more.
    rig.keyboard.keys = {GetParam(), "z"};
    showHelpScreen(rig.run);
    EXPECT_EQ(rig.keyboard.taken, 1);
    ASSERT_EQ(rig.keyboard.keys.size(), 1u);
    EXPECT_EQ(rig.screen.rows(), 25);
    EXPECT_FALSE(rig.screen.fullScreenPage());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rig.row(row), "") << row;
    EXPECT_EQ(rig.screen.cursorRow(), 1);
    // The current attribute is checked apart from the cells, because it decides the colour of
    // whatever is printed next.
    EXPECT_EQ(rig.screen.attribute(), normalAttribute);
}

// The last two keys begin with a zero byte. Their length is given because a plain C string would
// end at that byte and leave an empty key.
INSTANTIATE_TEST_SUITE_P(Keys, HelpScreenKey, ::testing::Values(
    Key("x"), Key(1, keyEsc), Key(1, keyEnter), Key("\0\x3B", 2), Key("\0\x48", 2)));

// The driver shows the page for a final /? and validates nothing.
TEST(HelpFromTheDriver, LastHelpTokenWinsWithoutValidation) {
    TestRig rig("/XYZ /?");
    rig.keyboard.keys = {"x"};
    runCommandLine(rig.run, "/XYZ /?");
    EXPECT_EQ(rig.keyboard.taken, 1);
    EXPECT_EQ(rig.screen.rows(), 25);
    // /XYZ alone would be an incorrect action; the exit level of 0 shows that it was not judged
    // once /? followed.
    EXPECT_EQ(rig.run.state.exitLevel, 0);
    EXPECT_EQ(rig.row(1), "");
}

// With the order turned round, /XYZ replaces the help request and is then rejected. No key is
// taken, so the page was not waiting on the way to the error.
TEST(HelpFromTheDriver, LaterKeywordOverridesHelp) {
    TestRig rig("/? /XYZ");
    EXPECT_THROW(runCommandLine(rig.run, "/? /XYZ"), ProgramEnd);
    EXPECT_EQ(rig.keyboard.taken, 0);
    EXPECT_EQ(rig.row(3), "! Error");
    EXPECT_EQ(rig.row(4), "  Incorrect action (/BCK, /RST etc.) specified");
}

} // namespace
} // namespace vardock
