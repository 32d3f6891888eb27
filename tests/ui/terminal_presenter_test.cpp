#include "ui/terminal_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardock {
namespace {

class TerminalPresenterTest : public ::testing::Test {
protected:
    TerminalPresenterTest()
        : presenter([this](std::string_view text) { out += text; }, [this] { return terminal; }) {
        screen.addObserver(&presenter);
    }

    std::string take() { return std::exchange(out, std::string()); }

    Screen screen;
    std::string out;
    TerminalSize terminal{80, 25};
    TerminalPresenter presenter;
};

TEST(TerminalColours, PcColoursMapToAnsi) {
    struct Case {
        int foreground, background;
        bool line;
        const char* sgr;
    };
    const Case cases[] = {
        {7, 0, true, ""},        {7, 0, false, "37;40"},   {1, 7, true, "34;47"},   {12, 0, true, "91"},
        {14, 0, false, "93;40"}, {6, 0, true, "33"},       {3, 0, true, "36"},      {4, 0, true, "31"},
        {15, 1, true, "97;44"},  {0, 7, false, "30;47"},   {8, 9, false, "90;104"}, {2, 14, true, "32;103"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sgrParameters(colorAttribute(c.foreground, c.background), c.line), c.sgr)
            << c.foreground << " on " << c.background;
    }
}

TEST_F(TerminalPresenterTest, LineOutputFlowsWithColoursAndCrLf) {
    screen.printLine("plain");
    screen.printColored("error", 12, 0);
    screen.endLine();
    EXPECT_EQ(take(), "plain\r\n\x1b[91merror\x1b[0m\r\n");
    screen.print("\xB3\x10");
    EXPECT_EQ(take(), "\u2502\u25BA");
}

TEST_F(TerminalPresenterTest, CursorMovesWithinAndAcrossRows) {
    screen.printLine("one");
    screen.print("two");
    screen.locate(2, 10);
    screen.print("x");
    EXPECT_EQ(take(), "one\r\ntwo\r\x1b[10Gx");
    screen.locate(1, 1);
    screen.print("y");
    EXPECT_EQ(take(), "\x1b[1A\ry");
    screen.locate(4, 3);
    screen.print("z");
    EXPECT_EQ(take(), "\n\n\n\r\x1b[3Gz");
}

TEST_F(TerminalPresenterTest, ScrollingKeepsTheRowsInStep) {
    for (int i = 0; i < 30; ++i) screen.printLine("l");
    take();
    screen.locate(24, 1);
    screen.print("up");
    EXPECT_EQ(take(), "\x1b[1A\rup");
}

TEST_F(TerminalPresenterTest, ClearStartsAFreshLineBelowTheOutput) {
    screen.printLine("a");
    screen.print("b");
    screen.clear();
    screen.print("c");
    EXPECT_EQ(take(), "a\r\nb\r\nc");
}

TEST_F(TerminalPresenterTest, PageIsDrawnOnTheAlternateScreenAtFlushAndLeftAfterwards) {
    screen.printLine("before");
    take();
    screen.setFullScreenPage(true);
    screen.clear();
    screen.setColor(7, 1);
    screen.print("menu");
    screen.setColor(7, 0);
    EXPECT_EQ(take(), "") << "nothing in line style while a page is on";
    screen.flush();
    std::string page = take();
    EXPECT_EQ(page.rfind("\x1b[?1049h", 0), 0u);
    EXPECT_NE(page.find("\x1b[1;1H\x1b[0;37;44mmenu\x1b[0;37;40m"), std::string::npos);
    EXPECT_NE(page.find("\x1b[25;1H"), std::string::npos);
    EXPECT_TRUE(presenter.onAlternateScreen());
    screen.setFullScreenPage(false);
    take();
    screen.clear();
    screen.printLine("End");
    const std::string after = take();
    EXPECT_EQ(after.rfind("\x1b[0m\x1b[?1049l", 0), 0u) << after;
    EXPECT_NE(after.find("End\r\n"), std::string::npos);
    EXPECT_FALSE(presenter.onAlternateScreen());
}

TEST_F(TerminalPresenterTest, APageThatEndsWithoutAClearStaysInViewAboveTheLinesAfterIt) {
    screen.printLine("banner");
    screen.setFullScreenPage(true);
    screen.setMode(25);
    screen.printLine("scrolls away");
    screen.printLine("Edit heading");
    screen.locate(14, 1);
    screen.printColored("[Esc] quit", 14, 1);
    screen.locate(25, 1);
    screen.flush();
    screen.printLine("Changes saved");
    screen.setFullScreenPage(false);
    take();
    screen.printLine("End");
    const std::string after = take();
    EXPECT_EQ(after.rfind("\x1b[0m\x1b[?1049l", 0), 0u) << after;
    EXPECT_NE(after.find("Edit heading\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\x1b[93;44m[Esc] quit\x1b[0m\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Changes saved\r\nEnd\r\n"), std::string::npos) << after;
    EXPECT_LT(after.find("Edit heading"), after.find("[Esc] quit"));
    EXPECT_EQ(after.find("scrolls away"), std::string::npos);
}

TEST_F(TerminalPresenterTest, APageClearedAtItsEndLeavesNothingBehind) {
    // Cleared while still on (the help page), or cleared once over (the menus).
    for (bool clearedOnPage : {true, false}) {
        screen.setFullScreenPage(true);
        screen.setMode(50);
        screen.printLine("help text");
        screen.flush();
        if (clearedOnPage) screen.setMode(25);
        screen.setFullScreenPage(false);
        if (!clearedOnPage) screen.clear();
        take();
        screen.printLine("End");
        const std::string after = take();
        EXPECT_EQ(after.find("help text"), std::string::npos) << after;
        EXPECT_NE(after.find("End\r\n"), std::string::npos);
    }
}

TEST_F(TerminalPresenterTest, ARunEndingOnAPageLeavesItInView) {
    screen.setFullScreenPage(true);
    screen.printLine("Vardock has encountered an unrecoverable error");
    screen.flush();
    screen.printColored("Press", 14, 0);
    screen.finish();
    const std::string end = take();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(end.find("Vardock has encountered an unrecoverable error\r\n\x1b[93mPress\x1b[0m\r\n"),
              std::string::npos)
        << end;
    EXPECT_EQ(end.substr(end.size() - 4), "\x1b[0m");
}

TEST_F(TerminalPresenterTest, SmallTerminalGetsOneLineNotice) {
    terminal = TerminalSize{80, 24};
    screen.setFullScreenPage(true);
    screen.print("menu");
    screen.flush();
    const std::string page = take();
    EXPECT_NE(page.find("80x25"), std::string::npos);
    EXPECT_NE(page.find("80x24"), std::string::npos);
    EXPECT_EQ(page.find("menu"), std::string::npos);
    EXPECT_EQ(page.find("\r\n"), std::string::npos);
}

TEST_F(TerminalPresenterTest, FinishLeavesThePageAndResetsColours) {
    screen.setFullScreenPage(true);
    screen.print("x");
    screen.flush();
    take();
    screen.finish();
    const std::string end = take();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(end.substr(end.size() - 4), "\x1b[0m");
    screen.printLine("late");
    EXPECT_EQ(take(), "");
}

TEST_F(TerminalPresenterTest, FinishEndsAnUnfinishedLine) {
    screen.print("partial");
    screen.finish();
    EXPECT_EQ(take(), "partial\r\n\x1b[0m");
}

TEST_F(TerminalPresenterTest, SuspendLeavesThePageAndTheNextFlushDrawsItAgain) {
    screen.setFullScreenPage(true);
    screen.print("x");
    screen.flush();
    take();
    presenter.suspend(screen);
    EXPECT_NE(take().find("\x1b[?1049l"), std::string::npos);
    presenter.resume(screen);
    // Whatever line the other program left unended is ended (blanks wrap onto a fresh line).
    EXPECT_EQ(take(), std::string(80, ' ') + "\r");
    screen.flush();
    EXPECT_EQ(take().rfind("\x1b[?1049h", 0), 0u);
}

TEST_F(TerminalPresenterTest, APageOnShowIsPaintedAsItChangesNotOnlyAtAKeyWait) {
    screen.setFullScreenPage(true);
    screen.locate(5, 1);
    screen.print("Saving");
    screen.flush();
    take();
    screen.print(".");
    // Only the new cell, then the cursor.
    EXPECT_EQ(take(), "\x1b[5;7H\x1b[0;37;40m.\x1b[0m\x1b[5;8H");
    screen.endLine();
    EXPECT_EQ(take(), "") << "nothing changed";
    screen.print("EXECUTING");
    EXPECT_NE(take().find("EXECUTING"), std::string::npos);
}

TEST_F(TerminalPresenterTest, ATooSmallTerminalGetsANoticeWrappedToItsWidth) {
    terminal = TerminalSize{60, 24};
    screen.setFullScreenPage(true);
    screen.print("menu");
    screen.flush();
    EXPECT_TRUE(presenter.showsSizeNotice());
    const std::vector<std::string> lines = sizeNoticeLines(25, terminal);
    ASSERT_GE(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_LE(line.size(), 60u) << line;
    std::string joined;
    for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, "This page needs a terminal of at least 80x25; this one is 60x24. Until it is larger, keys "
                      "do nothing but Esc (leave the page) and Ctrl-C (end Vardock).");
    EXPECT_NE(take().find(lines[1]), std::string::npos);
    terminal = TerminalSize{80, 25};
    screen.flush();
    EXPECT_FALSE(presenter.showsSizeNotice());
}

} // namespace
} // namespace vardock
