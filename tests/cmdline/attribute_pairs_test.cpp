/*
 * Checks that a text of letter and digit pairs turns into either a list of changes in the order of
 * the text or a single problem. The result is a variant, so the tests ask which alternative it
 * holds before they read it. Empty text lands on the problem side with the value none, not on an
 * empty list.
 */
#include "cmdline/attribute_pairs.h"

#include <gtest/gtest.h>

namespace vardock {
namespace {

using enum AttributeAction;

TEST(AttributePairs, EveryLetterAndEntryInTheirOrder) {
    const auto parsed = parseAttributePairs("A1D2H3U4");
    EXPECT_EQ(std::get_if<PairsProblem>(&parsed), nullptr);
    const auto parsedFour = parseAttributePairs("Z4U3H2D1");
    ASSERT_EQ(std::get_if<PairsProblem>(&parsedFour), nullptr);
    EXPECT_EQ(std::get<std::vector<AttributeChange>>(parsedFour),
              (std::vector<AttributeChange>{{zap, 4}, {unhide, 3}, {hide, 2}, {deactivate, 1}}));
    EXPECT_EQ(std::get<std::vector<AttributeChange>>(parseAttributePairs("A1")),
              (std::vector<AttributeChange>{{activate, 1}}));
}

struct ProblemCase {
    const char* pairs;
    PairsProblem problem;
};

// The first problem in the order of the checks: length, count, then pair by pair the letter
// before the digit.
TEST(AttributePairs, TheFirstProblemOfTheText) {
    // Several rows break more than one rule to fix the order: the five pairs X9 have a bad letter
    // and a bad digit but are tooMany, and X5 is unknownAction although 5 is out of range too.
    const ProblemCase cases[] = {
        {"A", PairsProblem::oddLength},         {"A1H", PairsProblem::oddLength},
        {"X", PairsProblem::oddLength},         {"", PairsProblem::none},
        {"A1A2A3A4A1", PairsProblem::tooMany},  {"X9X9X9X9X9", PairsProblem::tooMany},
        {"X1", PairsProblem::unknownAction},    {"a1", PairsProblem::unknownAction},
        {"A1X5", PairsProblem::unknownAction},  {"X5", PairsProblem::unknownAction},
        {"A5", PairsProblem::entryOutOfRange},  {"A0", PairsProblem::entryOutOfRange},
        {"A&", PairsProblem::entryOutOfRange},  {"H1A ", PairsProblem::entryOutOfRange},
    };
    for (const auto& c : cases) {
        const auto parsed = parseAttributePairs(c.pairs);
        const PairsProblem* problem = std::get_if<PairsProblem>(&parsed);
        ASSERT_NE(problem, nullptr) << c.pairs;
        EXPECT_EQ(*problem, c.problem) << c.pairs;
    }
}

} // namespace
} // namespace vardock
