#pragma once
// Where the copies of a GUID partition table that the --force gate keeps back lie, named for
// the lines that tell of them: every copy that the one GPT reader finds readable
// (readableGptAreas in disk/gpt_table.h), its header and its whole entry array. Pure.
#include <cstdint>
#include <string>
#include <vector>

#include "disk/sector_source.h"

namespace vardock {

// 512-byte sectors first up to (not including) end, and what they hold.
struct DiskArea {
    std::string what;  // "the primary GPT header"
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool holds(std::uint64_t lba) const { return lba >= first && lba < end; }
    // "bytes 512-1023"
    std::string byteRange() const;
};

// The structures of every readable GPT copy of a disk of diskSectors 512-byte sectors whose
// logical blocks are logicalSectorSize bytes: the primary at logical block 1, the backup it
// names and the one at the last logical block. Empty when there is none.
std::vector<DiskArea> validGptAreas(const SectorSource& disk, std::uint64_t diskSectors, unsigned logicalSectorSize);

} // namespace vardock
