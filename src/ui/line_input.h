#pragma once
// The one line-input field of the program.
#include <string>

#include "platform/keyboard.h"
#include "ui/screen.h"

namespace vardock {

// What the field gives back for Esc.
enum class OnEsc {
    giveEscape,  // the Esc character alone
    giveEmpty,   // "", as for an empty answer
};

// Shows the prompt at (row, column) and reads up to maxLength printable characters (32-126,
// letters in upper case) with Backspace; ends with Enter or Esc. When asTyped is given it
// receives the same text with the letters as they were typed (a shell command needs them).
std::string lineInput(Screen& s, Keyboard& keyboard, const std::string& prompt, int maxLength, OnEsc onEsc, int row,
                      int column, std::string* asTyped = nullptr);

} // namespace vardock
