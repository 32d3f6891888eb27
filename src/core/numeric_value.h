#pragma once
// The program's one reading of text as a number: leading blanks (space, tab, line feed)
// skipped; &H hexadecimal, &B binary, &O, &Q or & followed by a digit octal; otherwise an
// optional sign and a decimal number with an optional fraction. Reading stops at the first
// character that cannot continue the number; text without a number gives 0.
#include <string_view>

namespace vardock {

double numericValue(std::string_view text);
// What numericValue gives for "&H" followed by the text: its leading hexadecimal digits (either
// case) as an unsigned value, 0 when it starts with none.
double hexadecimalValue(std::string_view digits);

} // namespace vardock
