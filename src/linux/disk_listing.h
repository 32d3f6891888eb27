#pragma once
// Which devices are the disks when no --disk binds them, and vardock --list: which device or
// file is which disk, looked at without opening anything for writing.
#include <array>
#include <string>
#include <vector>

#include "disk/listed_disk.h"
#include "linux/linux_disks.h"

namespace vardock {

// The first four whole disks, in the order of their kernel names, of a listing of /sys/block:
// sd*, nvme*, vd*, hd*, xvd*, mmcblk*, then any other disk; loop, ram, zram, device-mapper,
// md, optical and floppy devices and partitions are left out. Returns /dev paths.
std::vector<std::string> defaultDiskPaths(const std::vector<std::string>& blockDeviceNames);
// The names in /sys/block (nothing is opened).
std::vector<std::string> listSystemBlockDevices();

// Disks 0 to 3 of the bindings as looked at now; readOnly is the program's --read-only.
std::vector<ListedDisk> listedDisks(const std::array<DiskBinding, 4>& bindings, bool readOnly);
// The lines for the disks, each ending in a line end.
std::string diskListing(const std::array<DiskBinding, 4>& bindings, bool readOnly);

} // namespace vardock
