#pragma once
// Where a valid GUID partition table keeps its structures: the primary header (logical block
// 1) and its entry array, the backup entry array and the backup header (at the end of the
// disk). A header is valid when it carries "EFI PART", a sane size, its own place and a
// matching CRC32. Pure.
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

// The structures of every valid GPT header of a disk of diskSectors 512-byte sectors whose
// logical blocks are logicalSectorSize bytes: the primary header at logical block 1 and the
// backup header it names (or, when the primary is not valid, the one at the last logical
// block), each with its entry array. Empty when neither header is valid.
std::vector<DiskArea> validGptAreas(const SectorSource& disk, std::uint64_t diskSectors, unsigned logicalSectorSize);

} // namespace vardock
