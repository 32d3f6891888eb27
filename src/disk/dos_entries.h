#pragma once
// The entries of a DOS partition table, the MBR and the chain of extended boot records,
// numbered as the Linux kernel numbers the partitions (1-4 the MBR's slots, 5 and up the
// logical partitions in chain order). One walk serves the write rules and the kernel's list
// (disk/kernel_partition_rules.h), each with its own limits. Pure.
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
    int chain = 0;            // a logical partition: the number of the extended entry whose chain lists it
    bool holds(std::uint64_t lba) const { return lba >= start && lba - start < size; }
    // Type, start and size: what the kernel makes of the entry.
    bool samePlaceAndType(const DosEntry& other) const {
        return type == other.type && start == other.start && size == other.size;
    }
};

// Where a walk of the table stops besides an unreadable or unsigned record and 100 links that
// add no partition.
struct DosWalkLimits {
    // The highest partition number: no record is read once the next number is past it.
    int lastNumber = 256;
    // True: the walk also ends at the entry that takes the last number; false: a record that is
    // read lists all its entries, even past the last number.
    bool lastNumberEndsRecord = false;
    // True: a record is read once in the whole walk, and the first sector counts as read; false:
    // once per chain.
    bool oneReadPerRecord = false;
    // True: an entry of type EEh in the MBR marks a GPT disk: no entry is listed.
    bool protectiveEntryEndsTable = false;
};

// The write rules' walk.
inline constexpr DosWalkLimits writeRuleLimits{};

struct DosTable {
    std::vector<DosEntry> entries;
    bool protectiveEntry = false;  // listed nothing because of an EEh entry (protectiveEntryEndsTable)
};

// Every entry with a non-zero size, primary and logical, of the table on the disk: the MBR's
// in slot order, then the logical partitions of each extended entry's chain, the chains in slot
// order. Entries of a disk whose MBR lacks 55h AAh or carries a boot flag other than 00h/80h
// are none. The table counts in logical sectors of logicalSectorSize bytes; places come back in
// 512-byte sectors from the start of the disk.
DosTable dosTable(const SectorSource& disk, unsigned logicalSectorSize, const DosWalkLimits& limits);

// The entries of dosTable under the write rules' limits: partitions numbered up to 256 (a record
// read at 256 lists all of its entries), each chain stopping at a record it read before.
std::vector<DosEntry> dosEntries(const SectorSource& disk, unsigned logicalSectorSize);

// The entry numbered number, if any.
std::optional<DosEntry> dosEntryNumbered(const std::vector<DosEntry>& entries, int number);

} // namespace vardock
