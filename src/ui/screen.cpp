/*
 * Keeps the text screen as an array of cells and tells the observers what happens to it. print
 * fills cells and reports each piece, endLine moves to the next row, and scrollUp shifts the
 * picture when there is none. Observers hear of a clear, a line end or a scroll before it takes
 * effect, so they can still read the old picture.
 */
#include "ui/screen.h"

#include <algorithm>

namespace vardock {

// Sized for 50 rows from the start, so setMode never resizes; with 25 rows only the first 2000
// cells show.
Screen::Screen() : cells(static_cast<std::size_t>(columns * 50)) {}

// The pointer is not owned: the observer must outlive the last call that notifies it.
void Screen::addObserver(ScreenObserver* observer) { observers.push_back(observer); }

void Screen::setMode(int rows) {
    for (auto* o : observers) o->aboutToClear(*this);
    // Anything but 50 gives 25 rows.
    rowCount = rows == 50 ? 50 : 25;
    std::fill(cells.begin(), cells.end(), Cell{});
    row = 1;
    column = 1;
    wrapPending = false;
    for (auto* o : observers) o->modeSwitched(*this);
}

void Screen::clear() {
    for (auto* o : observers) o->aboutToClear(*this);
    std::fill(cells.begin(), cells.end(), Cell{' ', currentAttribute});
    row = 1;
    column = 1;
    wrapPending = false;
}

void Screen::setColor(int foreground, int background) {
    currentAttribute = colorAttribute(foreground, background);
}

void Screen::locate(int newRow, int newColumn) {
    row = std::clamp(newRow, 1, rowCount);
    column = std::clamp(newColumn, 1, columns);
    // An explicit move cancels the wrap still owed after column 80.
    wrapPending = false;
    for (auto* o : observers) o->cursorPlaced(*this);
}

Cell& Screen::at(int r, int c) {
    return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))];
}

Cell Screen::cell(int r, int c) const {
    if (r < 1 || r > rowCount || c < 1 || c > columns) return Cell{};
    return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))];
}

std::string Screen::rowText(int r) const {
    if (r < 1 || r > rowCount) return std::string(static_cast<std::size_t>(columns), static_cast<char>(Cell{}.character));
    const auto first = cells.begin() + (r - 1) * columns;
    std::string text(static_cast<std::size_t>(columns), ' ');
    std::transform(first, first + columns, text.begin(), [](const Cell& c) { return static_cast<char>(c.character); });
    return text;
}

void Screen::scrollUp() {
    for (auto* o : observers) o->aboutToScroll(*this);
    auto rowStart = cells.begin() + columns;
    auto end = cells.begin() + rowCount * columns;
    std::move(rowStart, end, cells.begin());
    // The new bottom row takes the normal colours, whatever the current attribute is.
    std::fill(end - columns, end, Cell{' ', normalAttribute});
}

// Text that fills column 80 leaves its line open until more text comes, so a full bottom row does
// not scroll at once.
void Screen::wrapIfPending() {
    if (wrapPending) endLine();
}

void Screen::print(std::string_view text) {
    while (!text.empty()) {
        wrapIfPending();
        // From column 75 there is room for 6: ten characters go out as six, then four on the next
        // row.
        std::size_t room = static_cast<std::size_t>(columns - column + 1);
        std::string_view piece = text.substr(0, std::min(room, text.size()));
        for (std::size_t i = 0; i < piece.size(); ++i) {
            at(row, column + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(piece[i]), currentAttribute};
        }
        for (auto* o : observers) o->written(*this, row, column, piece, currentAttribute);
        column += static_cast<int>(piece.size());
        if (column > columns) {
            column = columns;
            wrapPending = true;
        }
        text.remove_prefix(piece.size());
    }
}

void Screen::endLine() {
    wrapPending = false;
    // Sent while row is still the ended line; FinalRowsPresenter hands on the rows up to
    // cursorRow().
    for (auto* o : observers) o->lineEnded(*this);
    column = 1;
    if (row == rowCount) {
        scrollUp();
    } else {
        ++row;
    }
}

void Screen::printLine(std::string_view text) {
    print(text);
    endLine();
}

void Screen::printColored(std::string_view text, int foreground, int background) {
    printColored(text, colorAttribute(foreground, background));
}

void Screen::printColored(std::string_view text, std::uint8_t attribute) {
    setAttribute(attribute);
    print(text);
    setAttribute(normalAttribute);
}

void Screen::recolor(int r, int c, int width, std::uint8_t attribute) {
    std::string shown;
    // From column 78 a width of 10 takes just three cells; printing them again lets observers see
    // the new colours as written text.
    for (int at = c; at < c + width && at <= columns; ++at) shown.push_back(static_cast<char>(cell(r, at).character));
    const std::uint8_t colours = currentAttribute;
    locate(r, c);
    currentAttribute = attribute;
    print(shown);
    currentAttribute = colours;
}

void Screen::setFullScreenPage(bool on) {
    if (fullScreen == on) return;
    // Flushed before the flag changes, so observers finish the old presentation under its own
    // mode.
    flush();
    fullScreen = on;
}

void Screen::flush() {
    for (auto* o : observers) o->flush(*this);
}

void Screen::finish() {
    for (auto* o : observers) o->finish(*this);
}

} // namespace vardock
