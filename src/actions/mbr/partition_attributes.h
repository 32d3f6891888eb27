#pragma once
// The edit step of PTM: activate, de-activate, hide, un-hide or zap partition-table entries.
#include <string>

#include "core/run.h"

namespace vardock {

// Applies the letter/digit pairs of attributeSpec (A, D, H, U or Z and an entry 1 to 4) to the
// 512-byte image in place, printing a line for every change or refusal and recording exit
// level 1 (nothing to hide or un-hide) or 2 (empty entry, unknown type) for refused pairs.
// All zaps come after every other change, so a zap always wins.
void applyPartitionAttributes(Run& run, SectorBuffer& image, const std::string& attributeSpec);

} // namespace vardock
