#pragma once
// Text that comes from outside the program (paths, mount points, labels, option words) made
// safe to print: it can neither move the cursor nor start an escape sequence on a terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace vardock {

// The text with every byte below 20h, 7Fh, every byte of a C1 control (U+0080 to U+009F) and
// every byte that is not part of valid UTF-8 written as \xHH (two lower-case hex digits), as
// util-linux's tools print such names. A backslash that a literal "x" follows is written as
// \x5c too, so that what is printed reads back one way only. Valid printable UTF-8 is kept.
std::string printableText(std::string_view text);

// The length of the valid UTF-8 sequence of two or more bytes that starts at text[at], or 0
// (an ASCII byte, a lone or cut-off sequence, an overlong form, a surrogate, a code point
// above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace vardock
