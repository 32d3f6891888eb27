/*
 * Checks the character screen on its own: wrapping, scrolling, modes, colours and recolouring. The
 * rig joins a screen to a record of its lines, so lines that have scrolled off can still be
 * compared. Rows and columns count from 1, and the cursor position left by a call is checked as
 * part of its result.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace vardock {
namespace {

TEST(Screen, TeletypeWrapsAtColumn80WithoutAnExtraLine) {
    testing::TestRig rig;
    rig.screen.printLine(std::string(80, 'x'));
    rig.screen.printLine("next");
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{std::string(80, 'x'), "next"}));
    // 85 characters fill one row of 80 and leave 5 on the next, which is the last line read back.
    rig.screen.printLine(std::string(85, 'y'));
    EXPECT_EQ(rig.lines().back(), "yyyyy");
}

TEST(Screen, ScrollsAtTheBottomRowAndKeepsEveryLine) {
    testing::TestRig rig;
    for (int i = 1; i <= 30; ++i) rig.screen.printLine("line " + std::to_string(i));
    std::vector<std::string> lines = rig.lines();
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), "line 30");
    // With 30 lines on 25 rows the cursor stays on the bottom row instead of counting on to 31.
    EXPECT_EQ(rig.screen.cursorRow(), 25);
}

TEST(Screen, ColoursCursorAndReadBack) {
    Screen screen;
    screen.setMode(50);
    EXPECT_EQ(screen.rows(), 50);
    screen.locate(49, 70);
    screen.printColored("AB", 14, 1);
    EXPECT_EQ(screen.characterAt(49, 71), 'B');
    EXPECT_EQ(screen.cell(49, 70).attribute, colorAttribute(14, 1));
    EXPECT_EQ(screen.attribute(), normalAttribute);
    EXPECT_EQ(screen.cursorColumn(), 72);
    // Setting a mode also blanks the page and sends the cursor home.
    screen.setMode(25);
    EXPECT_EQ(screen.rows(), 25);
    EXPECT_EQ(screen.characterAt(1, 1), ' ');
    EXPECT_EQ(screen.cursorRow(), 1);
}

TEST(ScreenRecolor, RecoloursWithoutChangingTheCharacters) {
    testing::TestRig rig;
    rig.screen.locate(16, 1);
    rig.screen.printColored("Entry 1: 128", 7, 1);
    rig.screen.recolor(16, 1, 7, colorAttribute(15, 0));
    EXPECT_EQ(rig.screen.rowText(16).substr(0, 12), "Entry 1: 128");
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(rig.screen.cell(16, c).attribute, colorAttribute(15, 0)) << c;
    // Columns 1 to 7 are recoloured, so column 8 proves that the length is not overrun.
    EXPECT_EQ(rig.screen.cell(16, 8).attribute, colorAttribute(7, 1));
    EXPECT_EQ(rig.screen.attribute(), normalAttribute);
    EXPECT_EQ(rig.screen.cursorRow(), 16);
    EXPECT_EQ(rig.screen.cursorColumn(), 8);
}

TEST(ScreenRecolor, UpToTheLastColumn) {
    testing::TestRig rig;
    rig.screen.locate(25, 71);
    rig.screen.print("0123456789");
    // 71 + 10 - 1 = 80, so the last cell touched is the bottom right corner, where one step more
    // would scroll.
    rig.screen.recolor(25, 71, 10, colorAttribute(14, 0));
    EXPECT_EQ(rig.screen.rowText(25).substr(70), "0123456789");
    EXPECT_EQ(rig.screen.cell(25, 80).attribute, colorAttribute(14, 0));
    EXPECT_TRUE(rig.output.emitted.empty()) << "no scroll";
}

} // namespace
} // namespace vardock
