#pragma once
// The one line-input field of the program, and the two screen primitives of the editor.
#include <string>

#include "platform/keyboard.h"
#include "ui/screen.h"

namespace vardock {

// Esc mode 1: Esc returns the Esc character alone; any other mode: Esc returns "".
inline constexpr int escReturnsEscape = 1;
inline constexpr int escReturnsEmpty = 0;

// Shows the prompt at (row, column) and reads up to maxLength printable characters (32-126,
// letters in upper case) with Backspace; ends with Enter or Esc. When asTyped is given it
// receives the same text with the letters as they were typed (a shell command needs them).
std::string lineInput(Screen& s, Keyboard& keyboard, const std::string& prompt, int maxLength, int escMode, int row,
                      int column, std::string* asTyped = nullptr);
// Prints the characters shown in the cells again in colour on black; then 7 on 0.
void highlightCells(Screen& s, int row, int column, int width, int colour);
// Blanks rows 15 to 24 (79 columns) and puts the cursor at row 15, column 1.
void clearLowerTable(Screen& s);

} // namespace vardock
