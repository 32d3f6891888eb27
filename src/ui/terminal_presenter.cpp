#include "ui/terminal_presenter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ui/cp437.h"

namespace vardock {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int ansiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string csi(int n, char final) { return "\x1b[" + std::to_string(n) + final; }

} // namespace

std::string sgrParameters(std::uint8_t attribute, bool lineOutput) {
    if (lineOutput && attribute == normalAttribute) return {};
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x0F;
    std::string parameters = std::to_string((foreground < 8 ? 30 : 90) + ansiColor[foreground & 7]);
    if (!(lineOutput && background == 0)) {
        parameters += ";" + std::to_string((background < 8 ? 40 : 100) + ansiColor[background & 7]);
    }
    return parameters;
}

std::string monochromeParameters(std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x0F;
    const bool reverse = background != 0 || foreground == 10 || foreground == 12;
    const bool bold = foreground == 2 || (foreground >= 8 && foreground != 12);
    if (bold && reverse) return "1;7";
    if (bold) return "1";
    if (reverse) return "7";
    return {};
}

PageForm pageFormFor(int pageRows, TerminalSize terminal) {
    if (terminal.columns <= 0 || terminal.rows <= 0) return PageForm::whole;
    if (terminal.columns < smallestTerminal.columns || terminal.rows < smallestTerminal.rows) return PageForm::notice;
    if (terminal.rows >= pageRows) return PageForm::whole;
    // A 50-row page would leave half of it out of view: it goes into the scrollback instead.
    if (pageRows > 25) return PageForm::lines;
    return PageForm::window;
}

namespace {

// Words put on lines of at most the width; a longer word is cut.
void wrapInto(std::vector<std::string>& lines, const std::string& text, int width) {
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        while (line.size() > limit) {
            lines.push_back(line.substr(0, limit));
            line.erase(0, limit);
        }
    }
    if (!line.empty()) lines.push_back(line);
}

} // namespace

std::vector<std::string> sizeNoticeLines(TerminalSize terminal) {
    std::vector<std::string> lines;
    wrapInto(lines,
             "This page needs a terminal of at least " + std::to_string(smallestTerminal.columns) + "x" +
                 std::to_string(smallestTerminal.rows) + "; this one is " + std::to_string(terminal.columns) + "x" +
                 std::to_string(terminal.rows) + ".",
             terminal.columns);
    wrapInto(lines, "Until it is larger, keys do nothing but Esc (leave the page) and Ctrl-C (end Vardock).",
             terminal.columns);
    return lines;
}

TerminalPresenter::TerminalPresenter(Output out, SizeQuery sizeQuery, TerminalStyle terminalStyle)
    : output(std::move(out)), size(std::move(sizeQuery)), style(std::move(terminalStyle)), rowsDrawn(52, false) {}

std::string TerminalPresenter::rendition(std::uint8_t attribute, bool lineOutput) const {
    return style.colors ? sgrParameters(attribute, lineOutput) : monochromeParameters(attribute);
}

// ---- line output -------------------------------------------------------------------------

bool TerminalPresenter::lineOutput(const Screen& screen, bool keepPage) {
    if (screen.fullScreenPage()) {
        inPage = true;
        return false;
    }
    if (inPage) {
        // The page is over: back to the normal screen, where line output goes on from a
        // fresh line that stands for the model's cursor row. Unless the program clears it,
        // the page stays in view there as it stood at its end (the editor's result line, say).
        inPage = false;
        if (alternate) leaveAlternate();
        startFreshLine(screen.cursorRow());
        if (keepPage) {
            writeLastPage();
        } else {
            lastPage.clear();
        }
        pageAsLines = false;
    }
    return true;
}

void TerminalPresenter::moveTo(int row, int column) {
    std::string out;
    if (row < cursorRow) {
        out += csi(cursorRow - row, 'A');
    } else if (row > cursorRow) {
        // Line feeds, so that the terminal scrolls where the lines do not exist yet.
        out.append(static_cast<std::size_t>(row - cursorRow), '\n');
    }
    if (row != cursorRow || column != cursorColumn) {
        out += '\r';
        if (column > 1) out += csi(column, 'G');
    }
    cursorRow = row;
    cursorColumn = column;
    bottomRow = std::max(bottomRow, row);
    if (!out.empty()) output(out);
}

void TerminalPresenter::startFreshLine(int modelRow) {
    if (cursorRow != bottomRow || !drawn(bottomRow)) moveTo(bottomRow, 1);
    if (drawn(bottomRow)) output(style.lineEnd);
    cursorRow = modelRow;
    cursorColumn = 1;
    bottomRow = modelRow;
    std::fill(rowsDrawn.begin(), rowsDrawn.end(), false);
}

void TerminalPresenter::markDrawn(int row) {
    if (row >= 0 && row < static_cast<int>(rowsDrawn.size())) rowsDrawn[static_cast<std::size_t>(row)] = true;
}

bool TerminalPresenter::drawn(int row) const {
    return row >= 0 && row < static_cast<int>(rowsDrawn.size()) && rowsDrawn[static_cast<std::size_t>(row)];
}

void TerminalPresenter::written(const Screen& screen, int row, int column, std::string_view text,
                                std::uint8_t attribute) {
    if (finished) return;
    if (!lineOutput(screen)) {
        // A progress dot on a page on show appears as it is made (the model's cursor moves on
        // after this).
        paintChanges(screen, row, std::min(column + static_cast<int>(text.size()), static_cast<int>(Screen::columns)));
        return;
    }
    moveTo(row, column);
    const std::string sgr = rendition(attribute, true);
    std::string out;
    if (!sgr.empty()) out += "\x1b[" + sgr + "m";
    out += cp437ToUtf8(text);
    if (!sgr.empty()) out += "\x1b[0m";
    output(out);
    cursorColumn = column + static_cast<int>(text.size());
    markDrawn(row);
}

void TerminalPresenter::lineEnded(const Screen& screen) {
    if (finished) return;
    if (!lineOutput(screen)) {
        paintChanges(screen, screen.cursorRow(), screen.cursorColumn());
        return;
    }
    if (cursorRow != screen.cursorRow()) moveTo(screen.cursorRow(), 1);
    output(style.lineEnd);
    cursorRow = screen.cursorRow() + 1;
    cursorColumn = 1;
    bottomRow = std::max(bottomRow, cursorRow);
}

void TerminalPresenter::aboutToScroll(const Screen& screen) {
    if (finished || !lineOutput(screen)) return;
    // The terminal has scrolled with the line end already; only the row numbers move.
    --cursorRow;
    --bottomRow;
    rowsDrawn.erase(rowsDrawn.begin());
    rowsDrawn.push_back(false);
}

void TerminalPresenter::aboutToClear(const Screen& screen) {
    if (finished) return;
    if (!lineOutput(screen, false)) {
        // A page shown as lines starts over below what it has written.
        pageLinesWritten = 0;
        return;
    }
    startFreshLine(1);
}

void TerminalPresenter::flush(const Screen& screen) {
    if (finished) return;
    if (!lineOutput(screen)) {
        rememberPage(screen);
        drawPage(screen);
        return;
    }
    moveTo(screen.cursorRow(), screen.cursorColumn());
}

void TerminalPresenter::finish(const Screen& screen) {
    if (finished) return;
    const bool endsOnPage = screen.fullScreenPage() || inPage;
    if (screen.fullScreenPage()) rememberPage(screen);
    inPage = false;
    // Back on the normal screen the cursor stands where line output left it. A run that ends
    // on a page (an error report in the menus, say) leaves that page in view there.
    if (alternate) leaveAlternate();
    startFreshLine(1);
    if (endsOnPage) writeLastPage();
    pageAsLines = false;
    if (style.colors) output("\x1b[0m");
    finished = true;
}

void TerminalPresenter::suspend(const Screen& screen) {
    if (finished) return;
    if (alternate) leaveAlternate();
    startFreshLine(screen.cursorRow());
}

void TerminalPresenter::resume(const Screen& screen) {
    if (finished) return;
    cursorRow = screen.cursorRow();
    cursorColumn = 0;  // wherever the other program left it
    // A line the other program left unended is ended: a row of blanks from where it stands
    // wraps onto a fresh line unless the cursor was at the start of one; CR then goes to the
    // start of that line.
    const TerminalSize terminal = size ? size() : TerminalSize{};
    if (terminal.columns > 0) {
        output(std::string(static_cast<std::size_t>(terminal.columns), ' ') + "\r");
        cursorColumn = 1;
    }
    bottomRow = cursorRow;
    std::fill(rowsDrawn.begin(), rowsDrawn.end(), false);
}

// ---- full-screen pages -------------------------------------------------------------------

void TerminalPresenter::enterAlternate() {
    alternate = true;
    if (alternateChanged) alternateChanged(true);
    output("\x1b[?1049h");
}

void TerminalPresenter::leaveAlternate() {
    output("\x1b[0m\x1b[?1049l");
    alternate = false;
    sizeNotice = false;
    shownCells.clear();
    if (alternateChanged) alternateChanged(false);
}

void TerminalPresenter::rememberPage(const Screen& screen) {
    lastPage.clear();
    for (int row = 1; row <= screen.rows(); ++row) {
        std::vector<Cell> cells;
        for (int column = 1; column <= Screen::columns; ++column) cells.push_back(screen.cell(row, column));
        // Blanks on black at the end of a row are nothing to keep.
        while (!cells.empty() && (cells.back().character == ' ' || cells.back().character == 0) &&
               (cells.back().attribute & 0xF0) == 0) {
            cells.pop_back();
        }
        lastPage.push_back(std::move(cells));
    }
    while (!lastPage.empty() && lastPage.back().empty()) lastPage.pop_back();
}

std::string TerminalPresenter::rowLine(const std::vector<Cell>& cells) const {
    std::string out;
    for (std::size_t at = 0; at < cells.size();) {
        const std::uint8_t attribute = cells[at].attribute;
        std::string text;
        for (; at < cells.size() && cells[at].attribute == attribute; ++at) {
            text.push_back(static_cast<char>(cells[at].character));
        }
        const std::string sgr = rendition(attribute, true);
        if (!sgr.empty()) out += "\x1b[" + sgr + "m";
        out += cp437ToUtf8(text);
        if (!sgr.empty()) out += "\x1b[0m";
    }
    return out + style.lineEnd;
}

void TerminalPresenter::writeLastPage() {
    // Rows that a page shown as lines has written already are in view.
    const std::size_t first = pageAsLines ? pageLinesWritten : 0;
    std::string out;
    for (std::size_t row = first; row < lastPage.size(); ++row) out += rowLine(lastPage[row]);
    lastPage.clear();
    pageLinesWritten = 0;
    if (!out.empty()) output(out);
}

void TerminalPresenter::writePageLines() {
    if (!pageAsLines) {
        // The page begins on a fresh line below the output before it.
        startFreshLine(1);
        pageAsLines = true;
        pageLinesWritten = 0;
    }
    std::string out;
    for (; pageLinesWritten < lastPage.size(); ++pageLinesWritten) out += rowLine(lastPage[pageLinesWritten]);
    if (!out.empty()) output(out);
}

namespace {

// Blanks and the graphics of code page 437 (shades, the frame's lines, blocks) say nothing.
bool isText(std::uint8_t character) { return character != ' ' && character != 0 && (character < 0xB0 || character > 0xDF); }

bool rowHoldsText(const Screen& screen, int row) {
    for (int column = 1; column <= Screen::columns; ++column) {
        if (isText(screen.characterAt(row, column))) return true;
    }
    return false;
}

} // namespace

std::vector<int> pageRowsLeftOut(const std::vector<bool>& rowHoldsText, int terminalRows, int cursorRow) {
    const int pageRows = static_cast<int>(rowHoldsText.size());
    std::vector<int> leftOut;
    const auto chosen = [&](int row) { return std::find(leftOut.begin(), leftOut.end(), row) != leftOut.end(); };
    // The row furthest from the cursor's among those the test lets go; 0 when there is none.
    const auto furthest = [&](auto mayGo) {
        int best = 0;
        for (int row = 1; row <= pageRows; ++row) {
            if (row == cursorRow || chosen(row) || !mayGo(row)) continue;
            if (best == 0 || std::abs(row - cursorRow) > std::abs(best - cursorRow)) best = row;
        }
        return best;
    };
    while (static_cast<int>(leftOut.size()) < pageRows - terminalRows) {
        int row = furthest([&](int r) { return !rowHoldsText[static_cast<std::size_t>(r - 1)]; });
        if (row == 0) row = furthest([](int r) { return r != 1; });
        if (row == 0) break;
        leftOut.push_back(row);
    }
    std::sort(leftOut.begin(), leftOut.end());
    return leftOut;
}

void TerminalPresenter::chooseRowsLeftOut(const Screen& screen, int cursorAtRow) {
    rowsLeftOut.clear();
    if (windowHeight <= 0 || windowHeight >= screen.rows()) return;
    std::vector<bool> holdsText;
    for (int row = 1; row <= screen.rows(); ++row) holdsText.push_back(rowHoldsText(screen, row));
    rowsLeftOut = pageRowsLeftOut(holdsText, windowHeight, cursorAtRow);
}

int TerminalPresenter::terminalRowOf(int pageRow) const {
    int shown = pageRow;
    for (int row : rowsLeftOut) {
        if (row == pageRow) return 0;
        if (row < pageRow) --shown;
    }
    return shown;
}

void TerminalPresenter::drawPage(const Screen& screen) {
    const TerminalSize terminal = size ? size() : TerminalSize{};
    const PageForm form = pageFormFor(screen.rows(), terminal);
    sizeNotice = form == PageForm::notice;
    if (form == PageForm::lines) {
        if (alternate) {
            // Back from the alternate screen: the page is written again below what is there.
            leaveAlternate();
            pageAsLines = false;
        }
        writePageLines();
        return;
    }
    // A page cleared and not yet drawn on (the moment between two pages) is not worth
    // switching screens for.
    if (!alternate && !sizeNotice && lastPage.empty()) return;
    if (!alternate) enterAlternate();
    if (sizeNotice) {
        std::string out = "\x1b[0m\x1b[H\x1b[2J";
        const std::vector<std::string> lines = sizeNoticeLines(terminal);
        for (std::size_t line = 0; line < lines.size() && line < static_cast<std::size_t>(terminal.rows); ++line) {
            out += "\x1b[" + std::to_string(line + 1) + ";1H" + lines[line];
        }
        output(out);
        return;
    }
    windowHeight = form == PageForm::window ? terminal.rows : 0;
    drawWindow(screen, terminal, screen.cursorRow(), screen.cursorColumn());
}

void TerminalPresenter::drawWindow(const Screen& screen, TerminalSize terminal, int cursorAtRow, int cursorAtColumn) {
    const bool known = terminal.columns > 0 && terminal.rows > 0;
    chooseRowsLeftOut(screen, cursorAtRow);
    std::string out = "\x1b[0m";
    int height = 0;
    for (int row = 1; row <= screen.rows(); ++row) {
        const int line = terminalRowOf(row);
        if (line == 0) continue;
        height = line;
        out += "\x1b[" + std::to_string(line) + ";1H" + cellsText(screen, row, 1, Screen::columns);
        // Clearing the rest of the row at column 80 of an 80-column terminal would erase the
        // last cell.
        if (known && terminal.columns > Screen::columns) out += "\x1b[K";
    }
    if (known && terminal.rows > height) out += "\x1b[" + std::to_string(height + 1) + ";1H\x1b[J";
    out += cursorPlacement(cursorAtRow, cursorAtColumn);
    output(out);
    shownCells.clear();
    for (int row = 1; row <= screen.rows(); ++row) {
        for (int column = 1; column <= Screen::columns; ++column) shownCells.push_back(screen.cell(row, column));
    }
}

std::string TerminalPresenter::cellsText(const Screen& screen, int row, int from, int to) const {
    std::string out;
    int current = -1;
    for (int column = from; column <= to; ++column) {
        const Cell cell = screen.cell(row, column);
        if (cell.attribute != current) {
            current = cell.attribute;
            const std::string sgr = rendition(cell.attribute, false);
            out += sgr.empty() ? "\x1b[0m" : "\x1b[0;" + sgr + "m";
        }
        out += cp437ToUtf8(cell.character);
    }
    return out + "\x1b[0m";
}

std::string TerminalPresenter::cursorPlacement(int row, int column) const {
    return "\x1b[" + std::to_string(terminalRowOf(row)) + ";" + std::to_string(column) + "H";
}

void TerminalPresenter::paintChanges(const Screen& screen, int cursorAtRow, int cursorAtColumn) {
    const std::size_t cellCount = static_cast<std::size_t>(screen.rows()) * Screen::columns;
    if (!alternate || sizeNotice || shownCells.size() != cellCount) return;
    if (terminalRowOf(cursorAtRow) == 0) {
        // The cursor goes to a row the window leaves out: the window is chosen again.
        drawWindow(screen, size ? size() : TerminalSize{}, cursorAtRow, cursorAtColumn);
        return;
    }
    std::string out;
    for (int row = 1; row <= screen.rows(); ++row) {
        int first = 0;
        int last = 0;
        for (int column = 1; column <= Screen::columns; ++column) {
            const Cell cell = screen.cell(row, column);
            Cell& shown = shownCells[static_cast<std::size_t>((row - 1) * Screen::columns + column - 1)];
            if (cell.character == shown.character && cell.attribute == shown.attribute) continue;
            shown = cell;
            if (first == 0) first = column;
            last = column;
        }
        if (first == 0 || terminalRowOf(row) == 0) continue;
        out += cursorPlacement(row, first) + cellsText(screen, row, first, last);
    }
    if (out.empty()) return;
    output(out + cursorPlacement(cursorAtRow, cursorAtColumn));
}

} // namespace vardock
