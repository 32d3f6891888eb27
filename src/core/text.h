#pragma once
// The program's small text helpers, in one place: upper and lower case of texts, a piece of a
// line that never reads past its end, and the hexadecimal forms of numbers. The case of one
// character is code page 437's (ui/cp437.h).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vardock {

// Upper case of the ASCII letters a to z; every other byte as it is.
std::string upperCase(std::string_view text);
// Lower case of the ASCII letters A to Z; every other byte as it is.
std::string lowerCase(std::string_view text);

// Up to count characters of line from index at on; nothing past its end.
std::string_view charactersAt(std::string_view line, std::size_t at, std::size_t count);

// Upper-case hexadecimal without leading zeros.
std::string hexNumber(std::uint64_t value);
// Upper-case hexadecimal, two digits.
std::string hexByte(std::uint8_t value);
// Upper-case hexadecimal, four digits: the low 16 bits of the value.
std::string hexWord(unsigned value);
// Upper-case hexadecimal, digits digits: the low 4 * digits bits of the value.
std::string hexDigits(std::uint64_t value, int digits);
// Lower-case hexadecimal, two digits per byte, in order.
std::string lowerHexBytes(std::span<const std::uint8_t> bytes);

} // namespace vardock
