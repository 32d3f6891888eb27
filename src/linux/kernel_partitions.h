#pragma once
// Telling the kernel about a partition table written to a whole disk (BLKPG, as partx -u).
#include <cstdint>
#include <string>
#include <vector>

#include "linux/block_device.h"
#include "disk/kernel_partition_rules.h"
#include "linux/sector_io.h"

namespace vardock {

// A BLKPG step that the kernel refused for another reason than the partition being in use.
struct RefusedChange {
    PartitionChange change;
    int error = 0;  // errno
};

// Partitions in use whose entry differs from the kernel's: the kernel keeps them as they are.
struct KeptPartitions {
    std::vector<int> changed;  // the table gives them another place or size
    std::vector<int> deleted;  // the table no longer has them
};

// The lines for standard error after a sync: one for the changed partitions left in use, one
// for the deleted ones, one for the steps the kernel refused; none when the kernel took
// everything. Each line stays short: a long list ends in "and N more".
std::vector<std::string> kernelSyncNotices(const std::string& device, const KeptPartitions& kept,
                                           const std::vector<RefusedChange>& refused);

// The line for standard error when an EEh entry has no valid GPT behind it and the kernel
// dropped the partitions it had (by number); none when it dropped none.
std::vector<std::string> noValidGptNotice(const std::string& device, const std::vector<int>& dropped);

// The partitions that the kernel reads from the whole disk open on fd, DOS or GPT.
PartitionsOnDisk partitionsOnOpenDisk(int fd, const BlockDeviceFacts& disk);

// Brings the kernel's partitions of the whole disk open on fd in line with onDisk (read by
// partitionsOnOpenDisk). Returns the lines for standard error.
std::vector<std::string> syncKernelPartitions(int fd, const std::string& device, const BlockDeviceFacts& disk,
                                              const PartitionsOnDisk& onDisk);

} // namespace vardock
