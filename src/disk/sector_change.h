#pragma once
// One line that tells what writing a sector would change, from its bytes before and after:
// "partition entry 2: type 07h → 00h". Used where a write is only shown, not made.
#include <array>
#include <cstdint>
#include <string>

namespace vardock {

using SectorBytes = std::array<std::uint8_t, 512>;

// The change, in the terms of an MBR where the sector is the first of the disk (lba 0): the
// boot code, the disk signature, each partition entry field by field, the boot signature.
// Any other sector is told by the bytes that change. "no change" when nothing does.
std::string sectorChangeSummary(std::uint64_t lba, const SectorBytes& before, const SectorBytes& after);

} // namespace vardock
