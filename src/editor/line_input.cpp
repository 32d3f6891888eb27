/*
 * Reads one line of text from the keyboard at a fixed place on the screen, and recolours or blanks
 * parts of the screen for the editor. The input loop applies each key to the text, then has the
 * whole field drawn anew, so the screen follows the text and is never read back as input. Enter
 * and Esc are the two ways out.
 */
#include "editor/line_input.h"

#include <cctype>

namespace vardock {

namespace {

char upperCase(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Blanks maxLength + 1 cells, because the mark "_" stands after the text: a full field of 3
// characters takes 4 cells.
void redrawText(Run& run, const std::string& result, int maxLength, int row, int textColumn) {
    Screen& s = run.screen;
    s.locate(row, textColumn);
    s.print(std::string(static_cast<std::size_t>(maxLength + 1), ' '));
    s.locate(row, textColumn);
    // A lone Esc is a signal to the caller, not text, so only the mark is drawn for it.
    if (result != std::string(1, keyEsc)) {
        s.printColored(result, 14, 0);
    }
    s.setColor(7, 0);
    s.print("_");
}

} // namespace

std::string lineInput(Run& run, const std::string& prompt, int maxLength, int escMode, int row, int column) {
    Screen& s = run.screen;
    std::string result;
    s.locate(row, column);
    s.print(std::string(prompt.size() + static_cast<std::size_t>(maxLength), ' '));
    s.locate(row, column);
    s.print(prompt);
    s.print("_");
    const int textColumn = column + static_cast<int>(prompt.size());
    for (;;) {
        s.flush();
        Key key = run.keyboard.nextKey();
        if (key.size() == 1 && key[0] == keyEsc) {
            // Text typed so far is dropped. In the other mode the caller can't tell Esc from Enter
            // on an empty line.
            result = escMode == escReturnsEscape ? std::string(1, keyEsc) : std::string();
            redrawText(run, result, maxLength, row, textColumn);
            return result;
        }
        if (key.size() == 1 && key[0] == keyEnter) return result;
        if (key.size() == 1 && key[0] == keyBackspace) {
            if (!result.empty()) result.pop_back();
        } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
                   static_cast<unsigned char>(key[0]) <= 126 && static_cast<int>(result.size()) < maxLength) {
            result.push_back(upperCase(key[0]));
        }
        redrawText(run, result, maxLength, row, textColumn);
    }
}

// Takes the characters from the screen itself, so a caller gives only the place and colour; cells
// past the last column are left out.
void highlightCells(Run& run, int row, int column, int width, int colour) {
    Screen& s = run.screen;
    std::string shown;
    for (int c = column; c < column + width && c <= Screen::columns; ++c) {
        shown.push_back(static_cast<char>(s.characterAt(row, c)));
    }
    s.locate(row, column);
    s.setColor(colour, 0);
    s.print(shown);
    s.setColor(7, 0);
}

void clearLowerTable(Run& run) {
    Screen& s = run.screen;
    for (int row = 15; row <= 24; ++row) {
        s.locate(row, 1);
        s.print(std::string(79, ' '));
    }
    s.locate(15, 1);
}

} // namespace vardock
