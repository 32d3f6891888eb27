#pragma once
// What the running system knows about a block device: its sysfs facts, its partitions as the
// kernel lists them, and which of them are in use (mounted, swap, held by another device).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_pins.h"
#include "disk/kernel_partition_rules.h"

namespace vardock {

struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
    friend bool operator==(const DeviceNumber&, const DeviceNumber&) = default;
};

struct BlockDeviceFacts {
    std::string sysfsDir;            // /sys/dev/block/MAJOR:MINOR
    DeviceNumber number;
    bool wholeDisk = true;           // not a partition of another disk
    unsigned logicalSectorSize = 512;
    std::uint64_t bytes = 0;
    bool readOnly = false;
    bool removable = false;
};

// A partition of a whole disk as sysfs shows it.
struct SysfsPartition {
    std::string name;  // the kernel's name, as in /dev
    KernelPartition place;
    DeviceNumber number;
    bool held = false;  // another device (device-mapper, md...) is stacked on it
};

// One line of /proc/self/mountinfo: the device number and where it is mounted.
struct MountEntry {
    DeviceNumber number;
    std::string mountPoint;
};

// The mounts of a /proc/self/mountinfo text, read by its format: fields parted by single
// spaces, mount points with \040, \011, \012 and \134 decoded; lines that do not parse are
// left out.
std::vector<MountEntry> parseMountInfo(const std::string& text);
// The file names of a /proc/swaps text, escapes decoded.
std::vector<std::string> parseSwapNames(const std::string& text);

// Why a partition (number 0: the device itself) is in use, as one phrase.
struct PartitionUse {
    int partition = 0;
    std::string reason;  // "mounted on /mnt", "used as swap", "held by another device", "in use"
};

// The one warning line for a disk in use, or an empty text when nothing is in use.
std::string inUseWarning(const std::string& device, const std::vector<PartitionUse>& uses);

// The facts of the block device open on fd; nullopt when fd is not a block device.
std::optional<BlockDeviceFacts> blockDeviceFacts(int fd);
// What tells this device from another of the same number: its WWID or serial as sysfs gives
// them, for a loop device "loop " and its backing file; empty when there is none.
std::string deviceSerial(const BlockDeviceFacts& device);
// The serial, WWID and model that sysfs gives the device (or the hardware behind it), each
// without the blanks that pad it; empty where sysfs has none, as for a loop device.
DiskLabels deviceLabels(const BlockDeviceFacts& device);
// The kernel's partitions of a whole disk.
std::vector<SysfsPartition> sysfsPartitions(const BlockDeviceFacts& disk);
// What of the disk (the device itself and its partitions) is in use now: mounted, swap, held,
// or (a partition) open exclusively elsewhere.
std::vector<PartitionUse> partitionsInUse(const BlockDeviceFacts& disk, const std::vector<SysfsPartition>& partitions);

} // namespace vardock
