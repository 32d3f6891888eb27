/*
 * Checks that a byte is written as exactly two upper-case hex digits, high nibble first and
 * zero-padded: 0x07 gives "07", not "7".
 */
#include <gtest/gtest.h>

#include "disk/sector_access.h"

namespace vardock {
namespace {

TEST(HexByte, TwoUpperCaseDigitsHighNibbleFirst) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, "00"}, {0x07, "07"}, {0x0A, "0A"}, {0x10, "10"}, {0x55, "55"},
        {0xA5, "A5"}, {0x5A, "5A"}, {0xBB, "BB"}, {0xF0, "F0"}, {0xFF, "FF"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(hexByte(value), text) << int(value);
}

} // namespace
} // namespace vardock
