#pragma once
// The attribute pairs of PTM ("A1H2"), read in one place: validation tells the problem of a
// text that is no list of changes, the command's handler carries the changes out.
#include <string_view>
#include <variant>
#include <vector>

#include "core/request.h"

namespace vardock {

// What makes the text no list of changes, each in the order validation tests it.
enum class PairsProblem {
    oddLength,        // a letter without its digit
    none,             // no pair at all
    tooMany,          // more than four pairs
    unknownAction,    // a letter other than A, D, H, U and Z
    entryOutOfRange,  // a digit other than 1 to 4
};

// The changes of the pairs in their order, or the first problem of the text.
std::variant<std::vector<AttributeChange>, PairsProblem> parseAttributePairs(std::string_view pairs);

} // namespace vardock
