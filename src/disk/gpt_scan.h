#pragma once
// The GPT partitions of a disk as the Linux kernel counts them. Pure: sectors come through a
// SectorSource, nothing is opened.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disk/sector_source.h"

namespace vardock {

struct GptDiskShape {
    unsigned logicalSectorSize = 512;  // 512 or 4096 (a multiple of 512): the unit of every LBA of the GPT
    std::uint64_t bytes = 0;           // the disk's size
};

// One partition: its number (the entry's place in the array, from 1) and its place in
// 512-byte units, whatever the logical sector size.
struct GptPartition {
    int number = 0;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    friend bool operator==(const GptPartition&, const GptPartition&) = default;
};

enum class GptHeaderUsed { primary, backup };

struct GptTable {
    GptHeaderUsed header = GptHeaderUsed::primary;
    std::vector<GptPartition> partitions;
};

// A first sector with the 55h AAh signature and an EEh entry that starts at LBA 1: the
// protective (or hybrid) MBR without which the kernel reads no GPT.
bool hasProtectiveMbr(std::span<const std::uint8_t, 512> firstSector);

// The partitions of the GPT behind a protective MBR: the copy at logical block 1 when the
// kernel's rules accept it (readGptCopy with GptRules::kernel), else the backup at the last
// logical block. Unused entries (type GUID zero) and entries that end before they start are
// skipped; an entry that starts past the end of the disk is skipped and one that runs past it
// is cut short, as the kernel adds them. At most 255 entries are read. nullopt when there is
// no protective MBR or neither header is valid.
std::optional<GptTable> gptPartitionsOnDisk(const SectorSource& disk, const GptDiskShape& shape);

} // namespace vardock
