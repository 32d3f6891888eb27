#pragma once
// The signatures of file systems, RAID members and LVM volumes, found by their magic numbers
// at the places their formats fix, as a block-device probe finds them. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/sector_source.h"

namespace vardock {

struct FoundSignature {
    std::string type;         // "ext4", "xfs", "btrfs", "vfat", "ntfs", "swap", "LVM2_member", "linux_raid_member"
    std::uint64_t start = 0;  // the 512-byte sector where the volume starts
    std::uint64_t size = 0;   // its length in 512-byte sectors; 0 when the signature does not tell
    // True for every sector from the start on, to the end of the disk when the size is not known.
    bool holds(std::uint64_t lba) const { return lba >= start && (size == 0 || lba - start < size); }
};

// The volume that starts at sector start, if a known signature says so.
std::optional<FoundSignature> signatureAt(const SectorSource& disk, std::uint64_t start);

// Every volume that starts at a sector from first to last.
std::vector<FoundSignature> signaturesStartingIn(const SectorSource& disk, std::uint64_t first, std::uint64_t last);

} // namespace vardock
