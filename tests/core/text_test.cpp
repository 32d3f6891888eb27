/*
 * Checks the small text helpers: hex output of fixed and free width, case conversion and bounded
 * substrings. Each test runs its helper on literal inputs and shares nothing with the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "core/text.h"

namespace vardock {
namespace {

TEST(HexByte, TwoUpperCaseDigitsHighNibbleFirst) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, "00"}, {0x07, "07"}, {0x0A, "0A"}, {0x10, "10"}, {0x55, "55"},
        {0xA5, "A5"}, {0x5A, "5A"}, {0xBB, "BB"}, {0xF0, "F0"}, {0xFF, "FF"},
    };
    // The cast makes a failure show a number; a std::uint8_t would be streamed as a character.
    for (const auto& [value, text] : cases) EXPECT_EQ(hexByte(value), text) << int(value);
}

TEST(HexNumber, UpperCaseWithoutLeadingZeros) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {1, "1"}, {0x0A, "A"}, {0x80, "80"}, {0xFF, "FF"}, {0x1234, "1234"}, {0xFFFFFFFF, "FFFFFFFF"}, {0xFFFFFFFFFFFFFFFFull, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(hexNumber(value), text) << value;
}

TEST(HexWord, FourDigitsOfTheLowSixteenBits) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "0000"}, {0x0A, "000A"}, {0xBEEF, "BEEF"}, {0x12345, "2345"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(hexWord(value), text) << value;
}

// The digit count both pads and cuts: 0x7 with 4 digits is 0007, and 0x1FF with 2 is FF.
TEST(HexDigits, TheLowDigitsOfSixtyFourBits) {
    const std::tuple<std::uint64_t, int, const char*> cases[] = {
        {0x83, 2, "83"}, {0x7, 4, "0007"}, {0xAA55, 4, "AA55"}, {0x12345678, 8, "12345678"},
        {0x1FF, 2, "FF"}, {0xFEDCBA9876543210ull, 16, "FEDCBA9876543210"},
    };
    for (const auto& [value, digits, text] : cases) EXPECT_EQ(hexDigits(value, digits), text) << value;
}

// Bytes from 0x80 up must pass through unchanged in both directions, whatever the locale.
TEST(UpperCase, AsciiLettersOnly) {
    EXPECT_EQ(upperCase("az AZ 09 /:_\x84\x94"), "AZ AZ 09 /:_\x84\x94");
    EXPECT_EQ(lowerCase("AZ az 09 /:_\x8E\x99"), "az az 09 /:_\x8E\x99");
}

// The text has 6 characters, so start 5 leaves one of the four asked for, and start 6, just past
// the last, gives an empty string and does not throw.
TEST(CharactersAt, NeverPastTheEnd) {
    EXPECT_EQ(charactersAt("/DSK:0", 1, 4), "DSK:");
    EXPECT_EQ(charactersAt("/DSK:0", 5, 4), "0");
    EXPECT_EQ(charactersAt("/DSK:0", 6, 1), "");
    EXPECT_EQ(charactersAt("", 0, 3), "");
}

} // namespace
} // namespace vardock
