#pragma once
#include <bitset>
#include <cstdint>

#include "core/drive.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

enum class SectorClass { blank = 0, notBlank = 1, unreadable = 2 };

// A GUID partition table keeps its header in logical block 1 (sector 2, or sector 9 on a device
// of 4096-byte blocks) and its entry array after it, where unused entries are zero bytes that
// would pass for blank sectors; the spare sectors before the header share the protective MBR's
// block.
bool holdsGuidPartitionTable(Run& run, Drive drive);
// The spare sectors (2 to 10) that are never blank, whatever bytes they hold: every one on a
// disk with a GUID partition table, and each that lies inside an entry of the partition table
// on disk (primary or logical, any entry with a size), inside a partition of any table the
// system's signature probe finds (a Sun slice, say), or inside a file system, RAID, LVM or
// encrypted volume whose signature the magic probe finds at a sector from 1 to 10 or the system
// probe at sector 1. Sectors that cannot be read while the table and signatures are looked for
// tell nothing.
struct OccupiedSpareSectors {
    std::bitset<11> sectors;  // indexed by sector number
    bool byGpt = false;       // every one of them, by a GUID partition table
    bool holds(std::uint8_t sector) const { return sector < sectors.size() && sectors.test(sector); }
};
OccupiedSpareSectors occupiedSpareSectors(Run& run, Drive drive);
// Blank: each of the eight 64-byte blocks holds one repeated byte value, and the sector is not
// occupied.
SectorClass classifyBackupSector(Run& run, Drive drive, std::uint8_t sector,
                                 const OccupiedSpareSectors& occupied = {});
// Stores the image in the requested sector, or with 0 in the highest blank sector of 2 to 10.
void backupToSector(Run& run, const SectorBuffer& image, std::uint8_t requestedSector, Drive drive);

} // namespace vardock
