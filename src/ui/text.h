#pragma once
// The program's small text helpers, in one place: upper and lower case, a piece of a line
// that never reads past its end, and the hexadecimal forms of numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace vardock {

// Upper case of the ASCII letters a to z; every other byte as it is.
char upperCase(char c);
std::string upperCase(std::string_view text);
// Lower case of the ASCII letters A to Z; every other byte as it is.
std::string lowerCase(std::string_view text);
// Upper case in code page 437: a to z, and the accented small letters that have a capital in
// the code page (ä ö ü é ñ å ç).
char upperCase437(char c);

// Up to count characters of line from index at on; nothing past its end.
std::string_view charactersAt(std::string_view line, std::size_t at, std::size_t count);

// Upper-case hexadecimal without leading zeros.
std::string hexNumber(unsigned value);
// Upper-case hexadecimal, two digits.
std::string hexByte(std::uint8_t value);
// Upper-case hexadecimal, four digits: the low 16 bits of the value.
std::string hexWord(unsigned value);

} // namespace vardock
