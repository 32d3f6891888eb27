#pragma once
// The program's one reading of text as a number: leading blanks (space, tab, line feed)
// skipped; &H hexadecimal, &B binary, &O, &Q or & followed by a digit octal; otherwise an
// optional sign and a decimal number with an optional fraction. Reading stops at the first
// character that cannot continue the number; text without a number gives 0.
#include <string_view>

namespace vardock {

double numericValue(std::string_view text);

} // namespace vardock
