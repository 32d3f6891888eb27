/*
 * Converts case byte by byte without consulting the locale, cuts pieces out of lines within their
 * bounds, and builds hexadecimal text from one shared digit table, four bits per digit.
 */
#include "ui/text.h"

namespace vardock {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

} // namespace

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

char upperCase437(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would match none of the cases
    // below.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
    switch (byte) {
    case 0x84: return static_cast<char>(0x8E);  // ä
    case 0x94: return static_cast<char>(0x99);  // ö
    case 0x81: return static_cast<char>(0x9A);  // ü
    case 0x82: return static_cast<char>(0x90);  // é
    case 0xA4: return static_cast<char>(0xA5);  // ñ
    case 0x86: return static_cast<char>(0x8F);  // å
    case 0x87: return static_cast<char>(0x80);  // ç
    default: return c;
    }
}

std::string_view charactersAt(std::string_view line, std::size_t at, std::size_t count) {
    // substr throws when the start lies past the end; a count that is too large it cuts short
    // itself.
    if (at >= line.size()) return {};
    return line.substr(at, count);
}

std::string hexNumber(unsigned value) {
    std::string text;
    // The body runs once even for 0, which gives "0"; 0x1F puts down F, then 1 in front of it.
    do {
        text.insert(text.begin(), hexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// A backup file holds 512 of these, so they are looked up rather than formatted.
std::string hexByte(std::uint8_t value) { return {hexDigits[value >> 4], hexDigits[value & 0x0F]}; }

std::string hexWord(unsigned value) {
    std::string text(4, '0');
    // Filled from the right, so 0x1AB gives "01AB" and 0x12345 gives "2345".
    for (int i = 3; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = hexDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

} // namespace vardock
