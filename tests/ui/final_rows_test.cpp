/*
 * Drives a Screen and checks which rows FinalRowsPresenter hands to its callback, and when. The
 * fixture registers the presenter as an observer and collects the rows in lines, so a test can
 * look at them between two screen calls. The last test is separate and checks the glyphs of code
 * page 437 as UTF-8.
 */
#include "ui/final_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/cp437.h"

namespace vardock {
namespace {

class FinalRowsTest : public ::testing::Test {
protected:
    // The callback writes to lines, which is declared before presenter and so exists by the time
    // the presenter is built.
    FinalRowsTest() : presenter([this](std::string_view row) { lines.emplace_back(row); }) {
        screen.addObserver(&presenter);
    }

    Screen screen;
    std::vector<std::string> lines;
    FinalRowsPresenter presenter;
};

// A log holds every line that was done, even when the run is killed before its end.
TEST_F(FinalRowsTest, InLineOutputARowIsEmittedAsSoonAsTheCursorLeavesIt) {
    screen.printLine("one");
    EXPECT_EQ(lines, (std::vector<std::string>{"one"}));
    screen.print("two");
    EXPECT_EQ(lines, (std::vector<std::string>{"one"})) << "the cursor is still on the row";
    screen.finish();
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

// A blank row is held back until text follows, because it may turn out to be one of the empty rows
// at the bottom, which are dropped at the end.
TEST_F(FinalRowsTest, BlankRowsInLineOutputWaitForTextAfterThem) {
    screen.printLine("one");
    screen.endLine();
    EXPECT_EQ(lines, (std::vector<std::string>{"one"}));
    screen.printLine("three");
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "three"}));
}

TEST_F(FinalRowsTest, APageIsEmittedOnlyOnceItIsFinal) {
    // With a full-screen page, leaving a row does not make it final, since the program may still
    // return to it; clear() does.
    screen.setFullScreenPage(true);
    screen.printLine("menu");
    screen.print("more");
    EXPECT_TRUE(lines.empty());
    screen.clear();
    EXPECT_EQ(lines, (std::vector<std::string>{"menu", "more"}));
}

TEST_F(FinalRowsTest, ScrolledRowsComeOutInOrderAndOnce) {
    for (int i = 1; i <= 30; ++i) screen.printLine("line " + std::to_string(i));
    // Line output: every ended line is out already, six of them scrolled off the top since.
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), "line 30");
    screen.finish();
    ASSERT_EQ(lines.size(), 30u);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i - 1)], "line " + std::to_string(i));
}

TEST_F(FinalRowsTest, ClearEmitsWhatTheScreenHoldsAndFinishOnlyWhatCameAfter) {
    // Three of the 27 lines have scrolled off by now and 24 are still on the screen; clear() must
    // not lose or repeat either group.
    for (int i = 1; i <= 27; ++i) screen.printLine("a" + std::to_string(i));
    screen.clear();
    EXPECT_EQ(lines.size(), 27u);
    screen.printLine("after");
    screen.finish();
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines.back(), "after");
}

TEST_F(FinalRowsTest, ModeSwitchShowsThePageAsItStood) {
    screen.setMode(50);
    // Row 3 is written before row 1, yet the rows come out from top to bottom: moving away with
    // locate() does not emit a row. The nine blanks before "middle" are columns 1-9.
    screen.locate(3, 10);
    screen.print("middle");
    screen.locate(1, 1);
    screen.print("top");
    screen.setMode(25);
    EXPECT_EQ(lines, (std::vector<std::string>{"top", "", "         middle"}));
}

TEST_F(FinalRowsTest, TrailingBlanksAndNulsAreRemovedInnerOnesKept) {
    screen.print(std::string("a  b") + std::string(5, ' ') + std::string(3, '\0'));
    screen.endLine();
    // A full row of blanks counts as an empty row, and the line end after it adds no second one.
    screen.print(std::string(80, ' '));
    screen.endLine();
    screen.print("c");
    screen.finish();
    EXPECT_EQ(lines, (std::vector<std::string>{"a  b", "", "c"}));
}

TEST_F(FinalRowsTest, EmptyRowsAtTheBottomAreLeftOut) {
    screen.printLine("x");
    screen.endLine();
    screen.endLine();
    screen.finish();
    EXPECT_EQ(lines, (std::vector<std::string>{"x"}));
}

TEST_F(FinalRowsTest, LongTextWrapsAtEightyColumns) {
    screen.printLine(std::string(80, 'x') + "yz");
    screen.finish();
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(80, 'x'), "yz"}));
}

TEST_F(FinalRowsTest, ExactlyEightyColumnsThenLineEndLeavesNoEmptyLine) {
    // Filling column 80 does not yet move to a new row, so the line end that follows uses up this
    // row instead of leaving an empty one.
    screen.printLine(std::string(80, 'x'));
    screen.printLine("next");
    screen.finish();
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(80, 'x'), "next"}));
}

TEST_F(FinalRowsTest, BlankScreenClearedEmitsNothingAndFinishIsOnce) {
    screen.clear();
    screen.finish();
    EXPECT_TRUE(lines.empty());
    // After finish() the presenter stays silent, even for new text and a second finish().
    screen.printLine("late");
    screen.finish();
    EXPECT_TRUE(lines.empty());
}

TEST(Cp437, GlyphsOfControlAndGraphicBytes) {
    // Bytes below 20h stand for their graphic characters here, not for control functions, apart
    // from 00h, which shows as a blank.
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x00, " "},          {0x01, "\u263A"}, {0x10, "\u25BA"}, {0x1E, "\u25B2"}, {0x1F, "\u25BC"},
        {0x20, " "},          {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
        {0xB3, "\u2502"},     {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xFE, "\u25A0"},     {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437ToUtf8(c.byte), c.utf8) << static_cast<int>(c.byte);
    EXPECT_EQ(cp437ToUtf8(std::string_view("\xB3 A\x10")), "\u2502 A\u25BA");
}

} // namespace
} // namespace vardock
