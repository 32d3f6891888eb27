#pragma once
// Code page 437 glyphs as their Unicode look-alikes.
#include <string>
#include <string_view>

namespace vardock {

// The UTF-8 text of the glyph that the PC shows for the byte; 00h shows as a space.
std::string cp437ToUtf8(unsigned char byte);
std::string cp437ToUtf8(std::string_view bytes);

} // namespace vardock
