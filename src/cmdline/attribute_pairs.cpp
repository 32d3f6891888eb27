/*
 * Turns a text such as "A1H2" into attribute changes, two characters at a time, or stops at the
 * first problem and returns that instead, with no partial list.
 */
#include "cmdline/attribute_pairs.h"

#include <optional>

#include "core/numeric_value.h"

namespace vardock {

namespace {

constexpr std::size_t mostPairs = 4;

// Lower-case letters have no case here, so "a1" is an unknown action.
std::optional<AttributeAction> actionOfLetter(char letter) {
    switch (letter) {
    case 'A': return AttributeAction::activate;
    case 'D': return AttributeAction::deactivate;
    case 'H': return AttributeAction::hide;
    case 'U': return AttributeAction::unhide;
    case 'Z': return AttributeAction::zap;
    default: return std::nullopt;
    }
}

} // namespace

std::variant<std::vector<AttributeChange>, PairsProblem> parseAttributePairs(std::string_view pairs) {
    // Tested first so that each letter in the loop has a character after it.
    if (pairs.size() % 2 != 0) return PairsProblem::oddLength;
    if (pairs.empty()) return PairsProblem::none;
    if (pairs.size() > 2 * mostPairs) return PairsProblem::tooMany;
    std::vector<AttributeChange> changes;
    for (std::size_t at = 0; at < pairs.size(); at += 2) {
        const std::optional<AttributeAction> action = actionOfLetter(pairs[at]);
        if (!action) return PairsProblem::unknownAction;
        // The digit is read as the program reads every number.
        const double entry = numericValue(pairs.substr(at + 1, 1));
        // Negated so that a NaN, which fails both comparisons, is refused too.
        if (!(entry >= 1 && entry <= 4)) return PairsProblem::entryOutOfRange;
        changes.push_back({*action, static_cast<int>(entry)});
    }
    return changes;
}

} // namespace vardock
