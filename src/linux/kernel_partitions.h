#pragma once
// Telling the kernel about a partition table written to a whole disk (BLKPG, as partx -u).
#include <cstdint>
#include <string>
#include <vector>

#include "linux/block_device.h"
#include "linux/partition_scan.h"

namespace vardock {

// A BLKPG step that the kernel refused for another reason than the partition being in use.
struct RefusedChange {
    PartitionChange change;
    int error = 0;  // errno
};

// The lines for standard error after a sync: one for the partitions left in use, one for the
// steps the kernel refused; none when the kernel took everything.
std::vector<std::string> kernelSyncNotices(const std::string& device, const std::vector<int>& keptInUse,
                                           const std::vector<RefusedChange>& refused);

// Brings the kernel's partitions of the whole disk open on fd in line with the DOS table now
// on it. A GPT disk is left alone. Returns the lines for standard error.
std::vector<std::string> syncKernelPartitions(int fd, const std::string& device, const BlockDeviceFacts& disk);

} // namespace vardock
