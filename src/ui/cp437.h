#pragma once
// Code page 437: its glyphs as their Unicode look-alikes, and the case of its letters.
#include <string>
#include <string_view>

namespace vardock {

// The UTF-8 text of the glyph that the PC shows for the byte; 00h shows as a space.
std::string cp437ToUtf8(unsigned char byte);
std::string cp437ToUtf8(std::string_view bytes);

// Upper case of the ASCII letters a to z; every other byte as it is.
char upperCase(char c);
// Upper case in code page 437: a to z, and the accented small letters that have a capital in
// the code page (ä ö ü é ñ å ç).
char upperCase437(char c);

} // namespace vardock
