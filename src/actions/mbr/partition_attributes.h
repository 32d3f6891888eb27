#pragma once
// The edit step of PTM: activate, de-activate, hide, un-hide or zap partition-table entries.
#include <vector>

#include "core/request.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// Applies the changes to the 512-byte image in place, in their order, printing a line for every change or refusal and recording exit
// level 1 (nothing to hide or un-hide) or 2 (empty entry, unknown type) for refused pairs.
// All zaps come after every other change, so a zap always wins.
void applyPartitionAttributes(Run& run, SectorBuffer& image, const std::vector<AttributeChange>& changes);

} // namespace vardock
