#pragma once
// Which devices are the disks when no --disk binds them, and vardock --list: which device or
// file is which disk, looked at without opening anything for writing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "linux/linux_disks.h"

namespace vardock {

// The first four whole disks, in the order of their kernel names, of a listing of /sys/block:
// sd*, nvme*, vd*, hd*, xvd*, mmcblk*, then any other disk; loop, ram, zram, device-mapper,
// md, optical and floppy devices and partitions are left out. Returns /dev paths.
std::vector<std::string> defaultDiskPaths(const std::vector<std::string>& blockDeviceNames);
// The names in /sys/block (nothing is opened).
std::vector<std::string> listSystemBlockDevices();

// What the listing says of one disk.
struct ListedDisk {
    int number = 0;
    std::string path;     // empty: nothing is bound to the disk
    std::string problem;  // why a bound path cannot be opened; empty when it can
    bool blockDevice = false;
    bool unboundLoop = false;  // a loop device without a backing file: it has no size at all
    std::uint64_t bytes = 0;
    unsigned logicalSectorSize = 512;
    bool readOnly = false;
    bool removable = false;
    bool inUse = false;
};

// One line, without its line end, e.g.
// "disk 0 (drive 128): /dev/sdb, 14.9 GiB, logical sectors of 512 bytes, removable, in use";
// the path made printable.
std::string listingLine(const ListedDisk& disk);
// A size in the largest binary unit that keeps it at 1 or more, with one decimal.
std::string readableSize(std::uint64_t bytes);

// The lines for disks 0 to 3 of the bindings, each ending in a line end; readOnly is the
// program's --read-only.
std::string diskListing(const std::array<DiskBinding, 4>& bindings, bool readOnly);

} // namespace vardock
