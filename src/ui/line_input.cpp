/*
 * Reads one line of text in a field on the screen, key by key. lineInput keeps the upper-case
 * result and the text as typed in step, and redrawText repaints the field from the result after
 * each key but Enter. The screen is flushed before each wait, so that the last change is visible.
 */
#include "ui/line_input.h"

#include "ui/colors.h"
#include "ui/cp437.h"

namespace vardock {

namespace {

void redrawText(Screen& s, const std::string& result, int maxLength, int row, int textColumn) {
    s.locate(row, textColumn);
    // One cell more than maxLength leaves room for the underscore behind a full field.
    s.print(std::string(static_cast<std::size_t>(maxLength + 1), ' '));
    s.locate(row, textColumn);
    // An Esc result is not drawn, since print would show its byte as a glyph.
    if (result != std::string(1, keyEsc)) {
        s.printColored(result, colors::emphasis);
    }
    s.setAttribute(colors::normal);
    s.print("_");
}

} // namespace

std::string lineInput(Screen& s, Keyboard& keyboard, const std::string& prompt, int maxLength, OnEsc onEsc, int row,
                      int column, std::string* asTyped) {
    std::string result;
    std::string typed;
    s.locate(row, column);
    s.print(std::string(prompt.size() + static_cast<std::size_t>(maxLength), ' '));
    s.locate(row, column);
    s.print(prompt);
    s.print("_");
    const int textColumn = column + static_cast<int>(prompt.size());
    for (;;) {
        s.flush();
        Key key = keyboard.nextKey();
        // Cursor and function keys are two characters long, fail these size tests and change
        // nothing.
        if (key.size() == 1 && key[0] == keyEsc) {
            result = onEsc == OnEsc::giveEscape ? std::string(1, keyEsc) : std::string();
            redrawText(s, result, maxLength, row, textColumn);
            if (asTyped != nullptr) *asTyped = result;
            return result;
        }
        if (key.size() == 1 && key[0] == keyEnter) {
            if (asTyped != nullptr) *asTyped = typed;
            return result;
        }
        if (key.size() == 1 && key[0] == keyBackspace) {
            // Both strings grow and shrink together, so Backspace takes the same letter from each.
            if (!result.empty()) result.pop_back();
            if (!typed.empty()) typed.pop_back();
        } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
                   static_cast<unsigned char>(key[0]) <= 126 && static_cast<int>(result.size()) < maxLength) {
            result.push_back(upperCase(key[0]));
            typed.push_back(key[0]);
        }
        redrawText(s, result, maxLength, row, textColumn);
    }
}

} // namespace vardock
