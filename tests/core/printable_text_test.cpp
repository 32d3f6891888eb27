/*
 * Checks that text from outside can be printed without controlling the terminal. One test compares
 * chosen inputs with their exact output, the other runs many byte pairs and looks for any control
 * left over. Valid UTF-8 passes unchanged, and a byte that is a control or part of no valid
 * sequence becomes \x and two lower-case hex digits.
 */
#include "core/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vardock {
namespace {

TEST(PrintableText, EscapesWhatATerminalWouldActOnAndKeepsValidUtf8) {
    const struct {
        const char* name;
        // A std::string, because the case with a NUL inside needs an explicit length.
        std::string text;
        // After a bad byte, reading resumes at the very next one: C3 C3 A4 escapes the first C3
        // and keeps C3 A4 as a character. A backslash is escaped only before x, so a literal \x1b
        // in the input cannot pass for an escaped ESC byte.
        std::string printed;
    } cases[] = {
        {"plain ASCII", "/dev/loop1 mounted on /mnt/a b", "/dev/loop1 mounted on /mnt/a b"},
        {"empty", "", ""},
        {"escape sequence", "/mnt/\x1b[2Jx", "/mnt/\\x1b[2Jx"},
        {"carriage return, tab, newline", "a\rb\tc\nd", "a\\x0db\\x09c\\x0ad"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"delete", "a\x7f", "a\\x7f"},
        {"two-byte UTF-8", "/media/K\xc3\xa4se", "/media/K\xc3\xa4se"},
        {"three-byte UTF-8", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"four-byte UTF-8", "\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},
        {"largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"C1 control (CSI)", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        {"first character after C1", "\xc2\xa0", "\xc2\xa0"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"Latin-1 byte", "K\xe4se", "K\\xe4se"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong three-byte NUL", "\xe0\x80\x80", "\\xe0\\x80\\x80"},
        {"overlong four-byte", "\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"lead byte F5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"truncated at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"truncated before ASCII", "\xe2\x82z", "\\xe2\\x82z"},
        {"truncated before a valid one", "\xc3\xc3\xa4", "\\xc3\xc3\xa4"},
        {"backslash before x", "a\\x1b", "a\\x5cx1b"},
        {"other backslashes", "a\\040\\", "a\\040\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(printableText(c.text), c.printed) << c.name;
}

// Whatever the bytes, the printed text holds no C0 or C1 control.
TEST(PrintableText, NoByteValueSurvivesAsAControl) {
    for (int first = 0; first < 256; ++first) {
        // Second bytes that matter after some first byte: 80 and 9B make C1 controls after C2, BF
        // is a continuation byte beyond that range, and C3 is a lead byte cut off by the end.
        for (int second : {0x00, 0x1B, 0x41, 0x80, 0x9B, 0xBF, 0xC3}) {
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            const std::string printed = printableText(text);
            for (std::size_t i = 0; i < printed.size(); ++i) {
                const auto byte = static_cast<unsigned char>(printed[i]);
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << first << " " << second;
                // In UTF-8 the C1 controls U+0080 to U+009F are C2 followed by 80 to 9F, so C2 A0
                // is allowed.
                const bool c1 = byte == 0xC2 && i + 1 < printed.size() && static_cast<unsigned char>(printed[i + 1]) < 0xA0;
                EXPECT_FALSE(c1) << first << " " << second;
            }
        }
    }
}

} // namespace
} // namespace vardock
