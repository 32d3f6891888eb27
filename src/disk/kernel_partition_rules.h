#pragma once
// The partitions of a disk as the Linux kernel counts them, DOS or GPT, and what it takes to
// bring the kernel's list in line with them. Pure: sectors come through a SectorSource, nothing
// is opened.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "disk/gpt_scan.h"
#include "disk/sector_source.h"

namespace vardock {

// One partition as the kernel lists it: its number (1-4 primary, 5 and up logical) and its
// place in 512-byte units, whatever the device's logical sector size.
struct KernelPartition {
    int number = 0;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    friend bool operator==(const KernelPartition&, const KernelPartition&) = default;
};

struct DiskShape {
    unsigned logicalSectorSize = 512;
    std::uint64_t sectors = 0;  // the disk's size in 512-byte units
};

// Partition table entries 446-509 and the signature 510-511 of a first sector: the bytes
// whose change makes the kernel's partitions stale.
bool partitionTableDiffers(const std::uint8_t* before, const std::uint8_t* after);

// The partitions the kernel's DOS parser finds (the entries of dosTable): the primary entries
// (an extended entry as a stub of two 512-byte units, or one logical sector when that is
// larger), each extended entry followed by the logical partitions along its chain, numbered
// from 5 up to 255. As libblkid does, a chain ends at a boot record that was already read, on
// any chain, the first sector included, so a chain that links back never repeats a partition.
// A partition that starts past the end of the disk is left out and one that runs past it cut
// short. No signature, or a boot flag other than 00h/80h, is no table (an empty list). nullopt
// when an entry of type EEh marks a GPT disk, whose partitions are not read from this table.
std::optional<std::vector<KernelPartition>> dosPartitionsOnDisk(const SectorSource& read, const DiskShape& shape);

// Which table the kernel reads its partitions from.
enum class TableRead {
    dos,         // no EEh entry: the DOS table
    gptPrimary,  // a protective MBR and a valid primary GPT
    gptBackup,   // a protective MBR, a damaged primary GPT and a valid backup
    noValidGpt,  // an EEh entry but no valid GPT behind it: no partitions
};

struct PartitionsOnDisk {
    TableRead table = TableRead::dos;
    std::vector<KernelPartition> partitions;
};

// The partitions the kernel reads from a disk: those of a valid GPT behind a protective MBR
// (gptPartitionsOnDisk), else those of the DOS table; a first sector with an EEh entry but no
// valid GPT is a disk without partitions, since the DOS parser leaves such a disk to the GPT
// parser.
PartitionsOnDisk partitionsOnDisk(const SectorSource& read, const DiskShape& shape);

// One BLKPG step.
struct PartitionChange {
    enum class Kind { remove, resize, add };
    Kind kind = Kind::add;
    KernelPartition partition;  // for remove, the kernel's entry; otherwise the new one
    friend bool operator==(const PartitionChange&, const PartitionChange&) = default;
};

struct SyncPlan {
    // Removals first, then resizes (shrinking before growing), then additions, so that no
    // step overlaps a partition that a later step takes away.
    std::vector<PartitionChange> changes;
    // Partitions in use whose entry differs: left as the kernel has them.
    std::vector<int> keptInUse;
};

// What partx -u does: partitions the kernel has and the disk has not are removed, those with
// a new size resized, those with a new start removed and added, new ones added; a partition
// in use is never touched.
SyncPlan planKernelSync(const std::vector<KernelPartition>& kernel, const std::vector<KernelPartition>& onDisk,
                        const std::set<int>& inUse);

} // namespace vardock
