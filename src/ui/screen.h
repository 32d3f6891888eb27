#pragma once
// The virtual text screen: 80 columns by 25 or 50 rows of cells, each a code page 437
// character with a colour attribute (foreground in the low nibble, background in the high
// one), a cursor, and teletype output that wraps at column 80 and scrolls at the bottom row.
// The program draws only here; presenters mirror the model to standard output.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vardock {

inline constexpr std::uint8_t colorAttribute(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4));
}

inline constexpr std::uint8_t normalAttribute = colorAttribute(7, 0);

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = normalAttribute;
};

class Screen;

// A presenter listens to the model. Every hook has an empty default.
class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    // Text was put into the cells of one row, starting at the given column.
    virtual void written(const Screen&, int /*row*/, int /*column*/, std::string_view /*text*/,
                         std::uint8_t /*attribute*/) {}
    // The teletype ended a line (called before any scroll it causes).
    virtual void lineEnded(const Screen&) {}
    // The cursor was placed explicitly.
    virtual void cursorPlaced(const Screen&) {}
    // The whole picture moves up one row; row 1 is about to be lost.
    virtual void aboutToScroll(const Screen&) {}
    // The screen is about to be cleared (also by a mode switch).
    virtual void aboutToClear(const Screen&) {}
    // The mode was switched (the screen has been cleared).
    virtual void modeSwitched(const Screen&) {}
    // The program is about to wait for input, or to hand the terminal to another program:
    // the picture should be brought up to date.
    virtual void flush(const Screen&) {}
    // The program ends.
    virtual void finish(const Screen&) {}
};

class Screen {
public:
    static constexpr int columns = 80;

    Screen();

    void addObserver(ScreenObserver* observer);

    // Switches between the 80x25 and 80x50 modes; the screen is cleared either way.
    void setMode(int rows);
    int rows() const { return rowCount; }
    // Clears every cell to a blank in the current colours and homes the cursor.
    void clear();

    void setColor(int foreground, int background);
    void setAttribute(std::uint8_t attribute) { currentAttribute = attribute; }
    std::uint8_t attribute() const { return currentAttribute; }

    // Rows and columns count from 1.
    void locate(int row, int column);
    int cursorRow() const { return row; }
    int cursorColumn() const { return column; }

    // Teletype output of code page 437 bytes; every byte is a glyph, none is a control.
    void print(std::string_view text);
    // Ends the line: column 1 of the next row, scrolling at the bottom row.
    void endLine();
    void printLine(std::string_view text);
    // Gives the cells from (row, column) on, up to width of them and no further than the
    // row's end, the colour attribute; their characters stay. The cursor ends after them, as
    // after printing them, and the current colours stay.
    void recolor(int row, int column, int width, std::uint8_t attribute);
    // print in the given colours, then back to 7 on 0.
    void printColored(std::string_view text, int foreground, int background);
    void printColored(std::string_view text, std::uint8_t attribute);

    Cell cell(int row, int column) const;
    std::uint8_t characterAt(int row, int column) const { return cell(row, column).character; }
    // The 80 characters of a row.
    std::string rowText(int row) const;

    // A full-screen page (menus, help, MBR display, editor) is on show; a terminal presenter
    // draws such pages on the alternate screen.
    void setFullScreenPage(bool on);
    bool fullScreenPage() const { return fullScreen; }

    void flush();
    void finish();

private:
    Cell& at(int row, int column);
    void scrollUp();
    void wrapIfPending();

    std::vector<Cell> cells;
    std::vector<ScreenObserver*> observers;
    int rowCount = 25;
    int row = 1;
    int column = 1;
    bool wrapPending = false;
    bool fullScreen = false;
    std::uint8_t currentAttribute = normalAttribute;
};

} // namespace vardock
