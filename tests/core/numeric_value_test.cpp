/*
 * Fixes how numericValue reads a double from the start of a text. Two tables of text and expected
 * value feed one parameterised check, one for the radix prefixes after & and one for decimal
 * numbers. A separate test takes digit runs and exponents beyond the range of a double, where the
 * result is infinity or 0 and not an error. Text after the number is ignored, and text with no
 * number at its start gives 0.
 */
#include "core/numeric_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vardock {
namespace {

struct ValueCase {
    std::string text;
    double value;
};

// GoogleTest calls this to name a failing case; the quotes make blank and empty texts visible.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumericValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NumericValue, ReadsTheNumber) {
    EXPECT_DOUBLE_EQ(numericValue(GetParam().text), GetParam().value);
}

// Reading stops at the first character that is no digit of the radix, so &b1102 is binary 110, or
// 6. An & with no letter means octal, so &17 is 15. A sign before the & leaves no number.
INSTANTIATE_TEST_SUITE_P(Radix, NumericValue, ::testing::Values(
    ValueCase{"&H1F", 31},
    ValueCase{"&hff", 255},
    ValueCase{"&HaB", 171},
    ValueCase{"&H", 0},
    ValueCase{"&HFG", 15},
    ValueCase{"&HFFFF", 65535},
    ValueCase{"&H10000", 65536},
    ValueCase{"&HFFFFFFFF", 4294967295.0},
    ValueCase{"&B101", 5},
    ValueCase{"&b1102", 6},
    ValueCase{"&O17", 15},
    ValueCase{"&o18", 1},
    ValueCase{"&Q17", 15},
    ValueCase{"&q7", 7},
    ValueCase{"&17", 15},
    ValueCase{"&8", 0},
    ValueCase{"&", 0},
    ValueCase{"&X1", 0},
    ValueCase{"  &H20", 32},
    ValueCase{"-&H20", 0}));

// An exponent counts only when digits follow it: 1e+ is 1, while 25e-1 is 2.5. Tab and newline are
// skipped in front, a carriage return is not.
INSTANTIATE_TEST_SUITE_P(Decimal, NumericValue, ::testing::Values(
    ValueCase{"5", 5},
    ValueCase{" -2.5", -2.5},
    ValueCase{"+3", 3},
    ValueCase{"12abc", 12},
    ValueCase{"abc", 0},
    ValueCase{"", 0},
    ValueCase{"   ", 0},
    ValueCase{"\t\n 7", 7},
    ValueCase{"\r7", 0},
    ValueCase{".5", 0.5},
    ValueCase{"-.25", -0.25},
    ValueCase{"5.", 5},
    ValueCase{".", 0},
    ValueCase{"-", 0},
    ValueCase{"- 2", 0},
    ValueCase{"1 2", 1},
    ValueCase{"1.2.3", 1.2},
    ValueCase{"007", 7},
    ValueCase{"1e3", 1000},
    ValueCase{"1E+2", 100},
    ValueCase{"25e-1", 2.5},
    ValueCase{"1e", 1},
    ValueCase{"1e+", 1},
    ValueCase{"2ex", 2},
    ValueCase{"3/4", 3},
    ValueCase{"0.1", 0.1},
    ValueCase{"255", 255}));

TEST(NumericValueHuge, GrowsWithoutFailing) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(numericValue(std::string(400, '9')), inf);
    EXPECT_EQ(numericValue("-" + std::string(400, '9')), -inf);
    EXPECT_EQ(numericValue("1e999"), inf);
    EXPECT_EQ(numericValue("1e99999999999999999999999"), inf);
    EXPECT_EQ(numericValue("1e-99999999999999999999999"), 0.0);
    EXPECT_EQ(numericValue("0." + std::string(400, '0') + "1e5"), 0.0);
    // The fraction is 10^-401, which a double cannot hold, yet the exponent lifts it to 10^399 and
    // so to infinity. The fraction's zeros and the exponent must be added up before scaling.
    EXPECT_EQ(numericValue("0." + std::string(400, '0') + "1e800"), inf);
    EXPECT_EQ(numericValue("&H" + std::string(400, 'F')), inf);
    EXPECT_EQ(numericValue("&B" + std::string(2000, '1')), inf);
    EXPECT_DOUBLE_EQ(numericValue(std::string(300, '0') + "42"), 42.0);
    EXPECT_DOUBLE_EQ(numericValue("1" + std::string(20, '0')), 1e20);
    EXPECT_DOUBLE_EQ(numericValue("0." + std::string(100, '0') + "1e101"), 1.0);
    // The digits alone would overflow; the exponent must act before they become infinite.
    EXPECT_NEAR(numericValue(std::string(100000, '7') + "e-99999"), 7.7777777, 1e-6);
}

} // namespace
} // namespace vardock
