/*
 * Checks upper-casing, both for ASCII letters alone and for the accented letters of code page 437.
 */
#include "ui/cp437.h"

#include <gtest/gtest.h>

namespace vardock {
namespace {

TEST(UpperCaseOfACharacter, AsciiLettersOnly) {
    EXPECT_EQ(upperCase('q'), 'Q');
    EXPECT_EQ(upperCase('{'), '{');
}

TEST(UpperCase437, AccentedSmallLettersTakeTheirCodePageCapital) {
    // Bytes are kept unsigned so that values from 80h up compare as they are written. Pairs with
    // equal halves, such as E1h, must come back unchanged.
    const std::pair<unsigned char, unsigned char> cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
        {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}, {0xE1, 0xE1}, {0x8E, 0x8E}, {'{', '{'},
    };
    for (const auto& [small, capital] : cases) {
        EXPECT_EQ(static_cast<unsigned char>(upperCase437(static_cast<char>(small))), capital) << int(small);
    }
}

} // namespace
} // namespace vardock
