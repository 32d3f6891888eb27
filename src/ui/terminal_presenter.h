#pragma once
// Mirrors the screen model to a terminal. Command-line output flows into the terminal like any
// program's output, with ANSI colours; full-screen pages are drawn whole on the terminal's
// alternate screen when the model is flushed, and left when line output resumes or the run ends.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/screen.h"

namespace vardock {

struct TerminalSize {
    int columns = 0;  // 0 when unknown
    int rows = 0;
};

// The SGR parameters ("31;44") of a PC colour attribute; in line output 7 on 0 is the
// terminal's own colours and a black background is the terminal's background.
std::string sgrParameters(std::uint8_t attribute, bool lineOutput);
// The same without colour: what the colours say is carried by bold and reverse video. A
// coloured background is reverse video; the bright highlight colours (10, 12) are reverse
// video; green and the other bright colours are bold. So a present disk (green) stands bold
// beside an absent one (red, plain), a highlighted digit is reversed, and a selected field
// (white) is bold. Plain text has no parameters at all.
std::string monochromeParameters(std::uint8_t attribute);

// The smallest terminal that shows a page.
inline constexpr TerminalSize smallestTerminal{80, 24};

// How a page of the given rows is shown on a terminal of the given size:
// - whole: on the alternate screen, every row (also when the size is unknown);
// - window: on the alternate screen, as many rows as the terminal has: the rows left out are
//   chosen by pageRowsLeftOut, so that the title and the cursor's row stay in view;
// - lines: as line output on the normal screen, as the page stands (a 50-row page on a
//   shorter terminal), so that the terminal's scrollback holds it;
// - notice: a terminal narrower or shorter than the smallest gets a notice instead.
enum class PageForm { whole, window, lines, notice };
PageForm pageFormFor(int pageRows, TerminalSize terminal);

// The rows (from 1, in order) that a window of the given terminal rows leaves out of a page
// whose rows hold text or not (blanks and the frame's lines are no text). First rows without
// text; only when there are not enough of them, rows with text, never the first (the title).
// Either way the row furthest from the cursor's goes first, and the cursor's row stays.
std::vector<int> pageRowsLeftOut(const std::vector<bool>& rowHoldsText, int terminalRows, int cursorRow);

// What a terminal too small for any page shows instead, wrapped at its width.
std::vector<std::string> sizeNoticeLines(TerminalSize terminal);

// How the terminal wants its output: colours or not, and the line end of line output ("\n"
// where the terminal turns it into CR LF itself).
struct TerminalStyle {
    bool colors = true;
    std::string lineEnd = "\n";
};

class TerminalPresenter : public ScreenObserver {
public:
    using Output = std::function<void(std::string_view)>;
    using SizeQuery = std::function<TerminalSize()>;
    TerminalPresenter(Output output, SizeQuery size, TerminalStyle style = {});

    void written(const Screen& screen, int row, int column, std::string_view text, std::uint8_t attribute) override;
    void lineEnded(const Screen& screen) override;
    void aboutToScroll(const Screen& screen) override;
    void aboutToClear(const Screen& screen) override;
    void flush(const Screen& screen) override;
    void finish(const Screen& screen) override;

    // Another program takes the terminal: leave the alternate screen and start a fresh line.
    void suspend(const Screen& screen);
    // The other program has ended: line output goes on below whatever it wrote, and a page
    // is drawn again at the next flush.
    void resume(const Screen& screen);
    bool onAlternateScreen() const { return alternate; }
    // The terminal is too small for the page on show: it shows a notice instead, and keys
    // other than Esc are to do nothing.
    bool showsSizeNotice() const { return sizeNotice; }
    // Told before the terminal enters the alternate screen and after it has left it.
    void onAlternateChange(std::function<void(bool)> listener) { alternateChanged = std::move(listener); }

private:
    // Line output. Returns false while a full-screen page is on.
    bool lineOutput(const Screen& screen, bool keepPage = true);
    void moveTo(int row, int column);
    void startFreshLine(int modelRow);
    void markDrawn(int row);
    bool drawn(int row) const;
    // Full-screen pages.
    void drawPage(const Screen& screen);
    // The page on the alternate screen; on a window, without the rows it leaves out for the
    // cursor's row.
    void drawWindow(const Screen& screen, TerminalSize terminal, int cursorAtRow, int cursorAtColumn);
    // The rows of the page not yet written, as line output on the normal screen.
    void writePageLines();
    std::string rendition(std::uint8_t attribute, bool lineOutput) const;
    std::string rowLine(const std::vector<Cell>& cells) const;
    // The rows the window leaves out, with the cursor on the given row.
    void chooseRowsLeftOut(const Screen& screen, int cursorAtRow);
    // The terminal row that shows a page row; 0 for a row left out.
    int terminalRowOf(int pageRow) const;
    // Brings a page on show up to date by writing only the cells that changed.
    // The cursor is shown where it stands after the change.
    void paintChanges(const Screen& screen, int cursorAtRow, int cursorAtColumn);
    std::string cellsText(const Screen& screen, int row, int from, int to) const;
    std::string cursorPlacement(int row, int column) const;
    void enterAlternate();
    void leaveAlternate();
    // The page as it stood when last drawn, rows without trailing blanks on black; written
    // into line output when the page ends without being cleared.
    void rememberPage(const Screen& screen);
    void writeLastPage();

    Output output;
    SizeQuery size;
    TerminalStyle style;
    std::function<void(bool)> alternateChanged;
    // Where the terminal cursor stands, in model rows and columns of line output; column 0
    // means unknown.
    int cursorRow = 1;
    int cursorColumn = 1;
    // The lowest model row that line output has reached since the terminal lines were last
    // matched to the model.
    int bottomRow = 1;
    std::vector<bool> rowsDrawn;
    // A full-screen page has been on since line output last ran.
    bool inPage = false;
    std::vector<std::vector<Cell>> lastPage;
    bool alternate = false;
    bool sizeNotice = false;
    // The terminal rows the window has (0: the page's rows), and the page rows it leaves out.
    int windowHeight = 0;
    std::vector<int> rowsLeftOut;
    // A page shown as line output: the rows of it already written.
    bool pageAsLines = false;
    std::size_t pageLinesWritten = 0;
    // The page's cells as the terminal shows them; empty when unknown.
    std::vector<Cell> shownCells;
    bool finished = false;
};

} // namespace vardock
