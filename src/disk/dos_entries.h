#pragma once
// The entries of a DOS partition table, the MBR and the chain of extended boot records,
// numbered as the Linux kernel numbers the partitions (1-4 the MBR's slots, 5 and up the
// logical partitions in chain order). Pure.
#include <cstdint>
#include <optional>
#include <vector>

#include "disk/sector_source.h"

namespace vardock {

inline constexpr std::uint8_t protectiveGptType = 0xEE;

struct DosEntry {
    int number = 0;
    std::uint8_t type = 0;
    std::uint64_t start = 0;  // 512-byte sectors
    std::uint64_t size = 0;   // 512-byte sectors
    bool extended = false;    // a container of logical partitions (05h, 0Fh, 85h)
    bool holds(std::uint64_t lba) const { return lba >= start && lba - start < size; }
    // Type, start and size: what the kernel makes of the entry.
    bool samePlaceAndType(const DosEntry& other) const {
        return type == other.type && start == other.start && size == other.size;
    }
};

// Every entry with a non-zero size, primary and logical, of the table on the disk; entries
// of a disk whose MBR lacks 55h AAh or carries a boot flag other than 00h/80h are none.
// Logical sectors of logicalSectorSize bytes; places come back in 512-byte sectors. The chain
// stops at an unreadable or unsigned record, a record seen before, or after 100 links that add
// no partition.
std::vector<DosEntry> dosEntries(const SectorSource& disk, unsigned logicalSectorSize);

// The entry numbered number, if any.
std::optional<DosEntry> dosEntryNumbered(const std::vector<DosEntry>& entries, int number);

} // namespace vardock
