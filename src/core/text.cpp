/*
 * Builds each result as a new string, except charactersAt, whose view points into the caller's
 * line and lives no longer than that text. The hexadecimal forms share one upper-case symbol
 * table; the lower-case form is made by converting their output.
 */
#include "core/text.h"

#include "ui/cp437.h"

namespace vardock {

namespace {

constexpr char hexSymbols[] = "0123456789ABCDEF";

} // namespace

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperCase(c);
    return upper;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string_view charactersAt(std::string_view line, std::size_t at, std::size_t count) {
    // substr throws when the start lies beyond the end, so that case is answered here.
    if (at >= line.size()) return {};
    return line.substr(at, count);
}

std::string hexNumber(std::uint64_t value) {
    std::string text;
    // The body runs once even for 0, which gives "0" rather than an empty text.
    do {
        text.insert(text.begin(), hexSymbols[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// A backup file holds 512 of these, so they are looked up rather than formatted.
std::string hexByte(std::uint8_t value) { return {hexSymbols[value >> 4], hexSymbols[value & 0x0F]}; }

std::string hexWord(unsigned value) { return hexDigits(value, 4); }

// Fills from the right and drops what does not fit: 1ABCDh in 4 digits is "ABCD", 7 in 2 digits
// "07". The digit count must not be negative.
std::string hexDigits(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = hexSymbols[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::string lowerHexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) text += lowerCase(hexByte(byte));
    return text;
}

} // namespace vardock
