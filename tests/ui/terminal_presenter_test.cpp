/*
 * Checks how changes to a Screen become terminal text and escape sequences. The fixture registers
 * a presenter as observer of the screen, and the presenter writes into a string and asks a
 * callback for the terminal size. Line output flows into the string at once, while a full-screen
 * page waits for the first flush and is then painted as it changes. The size decides whether a
 * page is shown whole, as a window, as plain lines or as a notice. Once a page is over, its rows
 * are written as ordinary lines unless it was cleared.
 */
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

    // Returns the text gathered so far and empties the buffer, so an expectation sees only what
    // was written since the previous call. A bare call drops output that the test does not care
    // about.
    std::string take() { return std::exchange(out, std::string()); }

    Screen screen;
    std::string out;
    TerminalSize terminal{80, 25};
    // Declared last because its callbacks reach the buffer and the size through this: both exist
    // before it is built and outlive it.
    TerminalPresenter presenter;
};

TEST(TerminalColours, PcColoursMapToAnsi) {
    struct Case {
        int foreground, background;
        // When true, the default colours (7 on 0) are left out, since line output should keep the
        // terminal's own. When false, both colours are spelled out, as page cells need.
        bool line;
        const char* sgr;
    };
    // PC colours have blue as bit 1 and red as bit 4, ANSI the reverse, so 1 becomes 34 and 4
    // becomes 31. Adding 8 for bright moves to the 90s, or the 100s for a background: 12 is 8 + 4
    // and gives 91.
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
    // The reset comes before the newline, so that a background colour cannot spill into the next
    // line.
    EXPECT_EQ(take(), "plain\n\x1b[91merror\x1b[0m\n");
    // These bytes are code page 437 characters, a vertical line and a right-pointing triangle, and
    // must reach the terminal as UTF-8.
    screen.print("\xB3\x10");
    EXPECT_EQ(take(), "\u2502\u25BA");
}

TEST_F(TerminalPresenterTest, CursorMovesWithinAndAcrossRows) {
    screen.printLine("one");
    screen.print("two");
    screen.locate(2, 10);
    screen.print("x");
    // Within a row the move is a carriage return and an absolute column, which does not depend on
    // where the terminal thinks its cursor is.
    EXPECT_EQ(take(), "one\ntwo\r\x1b[10Gx");
    screen.locate(1, 1);
    screen.print("y");
    EXPECT_EQ(take(), "\x1b[1A\ry");
    screen.locate(4, 3);
    screen.print("z");
    // From row 1 to row 4 takes three newlines. A newline scrolls at the bottom of the terminal,
    // where a cursor-down sequence would just stop.
    EXPECT_EQ(take(), "\n\n\n\r\x1b[3Gz");
}

TEST_F(TerminalPresenterTest, ScrollingKeepsTheRowsInStep) {
    for (int i = 0; i < 30; ++i) screen.printLine("l");
    take();
    screen.locate(24, 1);
    screen.print("up");
    // After 30 lines the cursor is on row 25, so row 24 is one row up. A presenter that did not
    // follow the scrolling would count a wrong distance.
    EXPECT_EQ(take(), "\x1b[1A\rup");
}

TEST_F(TerminalPresenterTest, ClearStartsAFreshLineBelowTheOutput) {
    screen.printLine("a");
    screen.print("b");
    screen.clear();
    screen.print("c");
    // Clearing wipes nothing on the terminal in line style. It ends the open line, so earlier
    // output stays in the scrollback.
    EXPECT_EQ(take(), "a\nb\nc");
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
    // Searching backwards from position 0 can match only at the start, so this reads as "starts
    // with". The same idiom is used in the tests below.
    EXPECT_EQ(page.rfind("\x1b[?1049h", 0), 0u);
    EXPECT_NE(page.find("\x1b[1;1H\x1b[0;37;44mmenu\x1b[0;37;40m"), std::string::npos);
    EXPECT_NE(page.find("\x1b[25;1H"), std::string::npos);
    EXPECT_TRUE(presenter.onAlternateScreen());
    screen.setFullScreenPage(false);
    take();
    screen.clear();
    screen.printLine("End");
    const std::string after = take();
    // The sequence that leaves the alternate screen comes only after the page has been switched
    // off. Until then it is open whether the page will be cleared or must be kept in view.
    EXPECT_EQ(after.rfind("\x1b[0m\x1b[?1049l", 0), 0u) << after;
    EXPECT_NE(after.find("End\n"), std::string::npos);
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
    // Printed on row 25, this line scrolls the page by one and pushes out row 1, "scrolls away".
    // The copy written after the page therefore starts at "Edit heading".
    screen.printLine("Changes saved");
    screen.setFullScreenPage(false);
    take();
    screen.printLine("End");
    const std::string after = take();
    EXPECT_EQ(after.rfind("\x1b[0m\x1b[?1049l", 0), 0u) << after;
    EXPECT_NE(after.find("Edit heading\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\x1b[93;44m[Esc] quit\x1b[0m\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Changes saved\nEnd\n"), std::string::npos) << after;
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
        EXPECT_NE(after.find("End\n"), std::string::npos);
    }
}

TEST_F(TerminalPresenterTest, ARunEndingOnAPageLeavesItInView) {
    screen.setFullScreenPage(true);
    screen.printLine("Vardock has encountered an unrecoverable error");
    screen.flush();
    // Printed after the flush, so the copy left behind must come from the page as it stands at
    // finish, not as it was last flushed.
    screen.printColored("Press", 14, 0);
    screen.finish();
    const std::string end = take();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(end.find("Vardock has encountered an unrecoverable error\n\x1b[93mPress\x1b[0m\n"),
              std::string::npos)
        << end;
    // The reset sequence is four bytes long, and it must be the very last thing sent.
    EXPECT_EQ(end.substr(end.size() - 4), "\x1b[0m");
}

TEST_F(TerminalPresenterTest, SmallTerminalGetsOneLineNotice) {
    terminal = TerminalSize{80, 23};
    screen.setFullScreenPage(true);
    screen.print("menu");
    screen.flush();
    const std::string page = take();
    EXPECT_NE(page.find("80x24"), std::string::npos);
    EXPECT_NE(page.find("80x23"), std::string::npos);
    EXPECT_EQ(page.find("menu"), std::string::npos);
    // Without a newline the notice cannot scroll the small terminal.
    EXPECT_EQ(page.find("\n"), std::string::npos);
    EXPECT_TRUE(presenter.showsSizeNotice());
}

// Fewer than 80 columns or 24 rows gives the notice, whatever the page. Otherwise a page that fits
// is whole, a 25-row page on 24 rows is a window, and a 50-row page on 24 to 49 rows is written as
// lines. A size of 0x0 counts as fitting.
TEST(TerminalPageForms, EachSizeGetsItsForm) {
    struct Case {
        int pageRows;
        TerminalSize terminal;
        PageForm form;
    };
    const Case cases[] = {
        {25, {80, 25}, PageForm::whole},  {25, {120, 40}, PageForm::whole}, {25, {0, 0}, PageForm::whole},
        {25, {80, 24}, PageForm::window}, {25, {79, 25}, PageForm::notice}, {25, {80, 23}, PageForm::notice},
        {50, {80, 50}, PageForm::whole},  {50, {80, 49}, PageForm::lines},  {50, {100, 40}, PageForm::lines},
        {50, {80, 24}, PageForm::lines},  {50, {80, 23}, PageForm::notice}, {50, {60, 60}, PageForm::notice},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageFormFor(c.pageRows, c.terminal), c.form)
            << c.pageRows << " rows on " << c.terminal.columns << "x" << c.terminal.rows;
    }
}

// Rows without text go first, the one furthest from the cursor before the others, then the
// furthest rows with text. With all 25 rows filled and the cursor on row 16, row 2 is 14 away and
// row 25 only 9, so row 2 goes. Row 1 is spared as the title only if it holds text, which is why
// the menu case can drop it.
TEST(TerminalWindow, LeavesOutRowsWithoutTextFirstAndNeverTheTitleOrTheCursorRow) {
    struct Case {
        const char* rows;  // one letter a row: t holds text, - holds none
        int terminalRows;
        int cursorRow;
        std::vector<int> leftOut;
    };
    const Case cases[] = {
        // The editor: title, a blank row, text down to the message row where the cursor waits.
        {"t-ttttttttttttttttttttttt", 24, 25, {2}},
        // The same with a progress line on row 2: no row without text; the title stays.
        {"ttttttttttttttttttttttttt", 24, 25, {2}},
        // The cursor on an entry row of the lower table: the row furthest from it, the title aside.
        {"ttttttttttttttttttttttttt", 24, 16, {2}},
        {"ttttttttttttttttttttttttt", 24, 3, {25}},
        // The menus: rules on rows 1, 21, 23 and 25 and blank rows among the items; the cursor
        // on the input row.
        {"-tt-ttt-ttt--------t---t-", 24, 20, {1}},
        // The menu help: blank rows between the paragraphs, the cursor on the last row.
        {"tttt-t-ttttt-t-tt-tt-tttt", 24, 25, {5}},
        // The cursor on the only row without text: it stays.
        {"ttttt-ttttttttttttttttttt", 24, 6, {25}},
        // Two rows to leave out; a page that fits leaves out none.
        {"t-ttttttttttttttttttttttt", 23, 25, {2, 3}},
        {"ttttttttttttttttttttttttt", 25, 25, {}},
    };
    for (const auto& c : cases) {
        std::vector<bool> holdsText;
        // The letter at index 0 stands for row 1, while the expected results and the cursor row
        // count from 1.
        for (const char* r = c.rows; *r != '\0'; ++r) holdsText.push_back(*r == 't');
        EXPECT_EQ(pageRowsLeftOut(holdsText, c.terminalRows, c.cursorRow), c.leftOut)
            << c.rows << " on " << c.terminalRows << " rows, cursor on row " << c.cursorRow;
    }
}

TEST_F(TerminalPresenterTest, A25RowPageOn24RowsIsAWindowThatKeepsTheTitleAndTheCursorRowInView) {
    terminal = TerminalSize{80, 24};
    screen.setFullScreenPage(true);
    screen.printLine("heading");
    for (int row = 2; row <= 24; ++row) {
        screen.locate(row, 1);
        // A rule drawn with line characters counts as a row without text, so row 2 is the one to
        // go. Rows 3 to 25 then appear on terminal rows 2 to 24.
        screen.print(row == 2 ? std::string(79, '\xC4') : "row " + std::to_string(row));
    }
    screen.locate(25, 1);
    screen.print("prompt");
    screen.flush();
    const std::string page = take();
    EXPECT_FALSE(presenter.showsSizeNotice());
    EXPECT_NE(page.find("\x1b[1;1H\x1b[0;37;40mheading"), std::string::npos) << page;
    EXPECT_EQ(page.find("\u2500"), std::string::npos) << "the rule of row 2 is left out";
    EXPECT_NE(page.find("\x1b[2;1H\x1b[0;37;40mrow 3"), std::string::npos) << page;
    EXPECT_NE(page.find("\x1b[24;1H\x1b[0;37;40mprompt"), std::string::npos) << page;
    EXPECT_EQ(page.find("\x1b[25;"), std::string::npos) << "nothing below the terminal's last row";
    // The cursor ends after the six letters of "prompt", in column 7, and on terminal row 24
    // instead of page row 25.
    EXPECT_EQ(page.substr(page.size() - 7), "\x1b[24;7H");
    // A change in view is painted where the window shows it.
    screen.locate(25, 1);
    screen.print("X");
    EXPECT_EQ(take(), "\x1b[24;1H\x1b[0;37;40mX\x1b[0m\x1b[24;2H");
    // The cursor goes to the row left out: the window is chosen again, without the row
    // furthest from the cursor (the last), and the title still on top.
    screen.locate(2, 1);
    screen.print("R");
    const std::string moved = take();
    EXPECT_NE(moved.find("\x1b[1;1H\x1b[0;37;40mheading"), std::string::npos) << moved;
    EXPECT_NE(moved.find("\x1b[2;1H\x1b[0;37;40mR"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("Xrompt"), std::string::npos) << "row 25 is left out now";
}

TEST_F(TerminalPresenterTest, A50RowPageOnAShorterTerminalIsWrittenAsLines) {
    terminal = TerminalSize{100, 40};
    screen.printLine("before");
    EXPECT_EQ(take(), "before\n");
    screen.setFullScreenPage(true);
    screen.setMode(50);
    screen.printColored("Vardock", 1, 7);
    screen.endLine();
    screen.printLine("syntax");
    screen.locate(48, 1);
    screen.print("Support Forums.");
    screen.locate(49, 1);
    screen.flush();
    const std::string page = take();
    EXPECT_FALSE(presenter.onAlternateScreen());
    EXPECT_FALSE(presenter.showsSizeNotice());
    EXPECT_EQ(page.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(page.find("\r"), std::string::npos);
    // The page follows "before" as ordinary coloured output, with no cursor moves, so it can be
    // read by scrolling back.
    EXPECT_EQ(page.rfind("\x1b[34;47mVardock\x1b[0m\nsyntax\n", 0), 0u) << page;
    // The empty rows between "syntax" and row 48 are kept as empty lines.
    EXPECT_NE(page.find("\n\n\nSupport Forums.\n"), std::string::npos);
    // Waiting again (a resize to another short size) writes nothing twice.
    terminal = TerminalSize{80, 30};
    screen.flush();
    EXPECT_EQ(take(), "");
    // The page is cleared at its end; line output goes on below it.
    screen.setMode(25);
    screen.setFullScreenPage(false);
    screen.printLine("End");
    EXPECT_EQ(take(), "End\n");
}

TEST_F(TerminalPresenterTest, A50RowPageMovesBetweenFormsAsTheTerminalIsResized) {
    terminal = TerminalSize{80, 50};
    screen.setFullScreenPage(true);
    screen.setMode(50);
    screen.printLine("help line");
    screen.flush();
    EXPECT_TRUE(presenter.onAlternateScreen());
    take();
    terminal = TerminalSize{80, 24};
    // The size is looked at again on flush, so this is where the page changes form: off the
    // alternate screen and out as lines, then back again once 50 rows are available.
    screen.flush();
    const std::string lines = take();
    EXPECT_FALSE(presenter.onAlternateScreen());
    EXPECT_NE(lines.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(lines.find("help line\n"), std::string::npos);
    terminal = TerminalSize{80, 50};
    screen.flush();
    EXPECT_TRUE(presenter.onAlternateScreen());
    EXPECT_NE(take().find("help line"), std::string::npos);
}

TEST(TerminalColours, WithoutColourBoldAndReverseCarryTheMeaning) {
    struct Case {
        int foreground, background;
        const char* parameters;
    };
    // A coloured background gives reverse, as 7 on 1 does. On black, 2 turns bold and 12 reverse
    // while 4 stays plain, so green and red remain distinguishable without colour.
    const Case cases[] = {
        {7, 0, ""},   {2, 0, "1"},      {4, 0, ""},    {10, 0, "1;7"}, {12, 0, "7"},  {15, 0, "1"},
        {14, 0, "1"}, {14, 1, "1;7"},   {7, 1, "7"},   {1, 7, "7"},    {3, 0, ""},    {11, 1, "1;7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monochromeParameters(colorAttribute(c.foreground, c.background)), c.parameters)
            << c.foreground << " on " << c.background;
    }
}

TEST_F(TerminalPresenterTest, WithoutColourNoColourAttributeIsSent) {
    std::string plain;
    // A second presenter on its own screen, since the fixture's presenter uses colour. The false
    // in the style turns colour off.
    TerminalPresenter mono([&plain](std::string_view text) { plain += text; }, [] { return TerminalSize{80, 25}; },
                           TerminalStyle{false, "\n"});
    Screen s;
    s.addObserver(&mono);
    s.printColored("! Error", 12, 0);
    s.endLine();
    s.printLine("plain");
    s.setFullScreenPage(true);
    s.clear();
    s.printColored(" disks : ", 14, 0);
    s.printColored("0", 2, 0);
    s.printColored("1", 4, 0);
    s.setColor(7, 1);
    s.print("bar");
    s.flush();
    s.finish();
    EXPECT_NE(plain.find("\x1b[7m! Error\x1b[0m\nplain\n"), std::string::npos) << plain;
    // The digits 0 and 1, green and red above, now differ only by bold.
    EXPECT_NE(plain.find("\x1b[0;1m0\x1b[0m1"), std::string::npos) << plain;
    // Walks through the escape sequences and skips those not ending in m: "?1049h" stops at once
    // on the question mark. The rest are split at semicolons, so "0;1m" yields 0 and then 1.
    for (std::size_t at = plain.find("\x1b["); at != std::string::npos; at = plain.find("\x1b[", at + 1)) {
        const std::size_t end = plain.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || plain[end] != 'm') continue;
        std::string parameter;
        // Runs up to and including the final m, so that the last number is checked as well.
        for (std::size_t i = at + 2; i <= end; ++i) {
            if (i < end && plain[i] != ';') {
                parameter += plain[i];
                continue;
            }
            const int number = parameter.empty() ? 0 : std::stoi(parameter);
            // 30 to 49 and 90 to 107 span the foreground and background colour codes, including
            // the defaults and extended forms.
            EXPECT_FALSE((number >= 30 && number <= 49) || (number >= 90 && number <= 107)) << plain.substr(at, 12);
            parameter.clear();
        }
    }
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
    // Finish is final: later changes to the screen write nothing.
    EXPECT_EQ(take(), "");
}

TEST_F(TerminalPresenterTest, FinishEndsAnUnfinishedLine) {
    screen.print("partial");
    screen.finish();
    // The newline keeps whatever the terminal shows next, such as a shell prompt, off the
    // unfinished line.
    EXPECT_EQ(take(), "partial\n\x1b[0m");
}

TEST_F(TerminalPresenterTest, SuspendLeavesThePageAndTheNextFlushDrawsItAgain) {
    screen.setFullScreenPage(true);
    screen.print("x");
    screen.flush();
    take();
    presenter.suspend(screen);
    EXPECT_NE(take().find("\x1b[?1049l"), std::string::npos);
    // If the cursor was left in column 11, 70 blanks fill that row and 10 go onto the next, where
    // the carriage return goes to its start. From column 1 the 80 blanks just fill the row, and no
    // empty line is added.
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
    const std::vector<std::string> lines = sizeNoticeLines(terminal);
    // Also guards the use of the second line further down.
    ASSERT_GE(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_LE(line.size(), 60u) << line;
    // Joining the lines with single blanks must give back the full sentence, which shows that
    // wrapping breaks only between words and loses nothing.
    std::string joined;
    for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, "This page needs a terminal of at least 80x24; this one is 60x24. Until it is larger, keys "
                      "do nothing but Esc (leave the page) and Ctrl-C (end Vardock).");
    EXPECT_NE(take().find(lines[1]), std::string::npos);
    terminal = TerminalSize{80, 25};
    // A flush after the terminal has grown is enough to replace the notice.
    screen.flush();
    EXPECT_FALSE(presenter.showsSizeNotice());
}

} // namespace
} // namespace vardock
