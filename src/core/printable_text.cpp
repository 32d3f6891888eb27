/*
 * Copies a byte string in one pass from left to right, choosing at each position between keeping a
 * whole character and escaping a single byte. ASCII is decided on the spot; for anything higher
 * the sequence check decodes the code point and answers with the number of bytes to keep, or 0 to
 * escape.
 */
#include "core/printable_text.h"

#include <cstdint>

namespace vardock {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A C1 control (U+0080 to U+009F) in UTF-8: a terminal may take U+009B for an escape.
bool c1Control(std::string_view text, std::size_t at) {
    // Reads the byte after at without a bounds check, so call it only once utf8SequenceLength has
    // accepted the sequence there.
    return static_cast<unsigned char>(text[at]) == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

} // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!continuation(byte(i))) return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    // Indexed by length: E0 80 AF decodes to 2Fh, below 800h, and is refused as overlong.
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF) return 0;
    if (point >= 0xD800 && point <= 0xDFFF) return 0;
    return length;
}

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            const bool control = byte < 0x20 || byte == 0x7F;
            // The four typed characters \x1b come out as \x5cx1b, while a real escape byte comes
            // out as \x1b.
            const bool ambiguousBackslash = byte == '\\' && i + 1 < text.size() && text[i + 1] == 'x';
            if (control || ambiguousBackslash) {
                appendEscaped(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        if (const std::size_t length = utf8SequenceLength(text, i); length != 0 && !c1Control(text, i)) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Only one byte is consumed, so a valid character after a broken lead byte survives. C2 9B
        // takes two rounds: 9B alone is no sequence either.
        appendEscaped(out, byte);
        ++i;
    }
    return out;
}

} // namespace vardock
