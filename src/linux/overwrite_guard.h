#pragma once
// Places in track 0 that other systems need: the primary GPT, and the first sector of a
// partition that starts inside track 0 (its boot sector or file-system superblock). Pure.
#include <cstdint>
#include <string>
#include <vector>

namespace vardock {

// Bytes first up to (not including) end of the disk, and what they hold.
struct GuardedArea {
    std::string what;  // "the primary GPT header"
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool holds(std::uint64_t offset, std::uint64_t length) const { return offset < end && offset + length > first; }
};

// The primary GPT header and its partition entries, from the 512 bytes at byte
// logicalSectorSize (where the header sits); none when they carry no "EFI PART" header.
std::vector<GuardedArea> primaryGptAreas(const std::uint8_t* headerSector, unsigned logicalSectorSize);

// The first logical sector of every partition of the table in mbr (a first sector) that
// starts after sector 1 and inside track 0 (its first track0Sectors 512-byte sectors).
std::vector<GuardedArea> partitionStartsInTrack0(const std::uint8_t* mbr, unsigned logicalSectorSize,
                                                 unsigned track0Sectors);

// The warning line for a write over area.
std::string overwriteWarning(const std::string& device, const GuardedArea& area);

} // namespace vardock
