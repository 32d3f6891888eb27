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

// What a terminal too small for a page of the given rows shows instead, wrapped at its width.
std::vector<std::string> sizeNoticeLines(int pageRows, TerminalSize terminal);

class TerminalPresenter : public ScreenObserver {
public:
    using Output = std::function<void(std::string_view)>;
    using SizeQuery = std::function<TerminalSize()>;
    TerminalPresenter(Output output, SizeQuery size);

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
    // Brings a page on show up to date by writing only the cells that changed.
    // The cursor is shown where it stands after the change.
    void paintChanges(const Screen& screen, int cursorAtRow, int cursorAtColumn);
    std::string cellsText(const Screen& screen, int row, int from, int to) const;
    static std::string cursorPlacement(int row, int column);
    void enterAlternate();
    void leaveAlternate();
    // The page as it stood when last drawn, rows without trailing blanks on black; written
    // into line output when the page ends without being cleared.
    void rememberPage(const Screen& screen);
    void writeLastPage();

    Output output;
    SizeQuery size;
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
    // The page's cells as the terminal shows them; empty when unknown.
    std::vector<Cell> shownCells;
    bool finished = false;
};

} // namespace vardock
