#pragma once
#include <cstdint>

#include "frame/run.h"

namespace vardock {

enum class SectorClass { blank = 0, notBlank = 1, unreadable = 2 };

// Blank: each of the eight 64-byte blocks holds one repeated byte value.
SectorClass classifyBackupSector(Run& run, std::uint8_t drive, std::uint8_t sector);
// Stores the image in the requested sector, or with 0 in the highest blank sector of 2 to 10.
void backupToSector(Run& run, const SectorBuffer& image, std::uint8_t requestedSector, std::uint8_t drive);

} // namespace vardock
