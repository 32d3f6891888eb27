#include "linux/disk_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "linux/block_device.h"
#include "disk/gpt_table.h"
#include "linux/small_files.h"

namespace vardock {

namespace {

// A loop device that no file is bound to: the kernel has no status for it.
bool unboundLoopDevice(int fd, const BlockDeviceFacts& facts) {
    // The major number is tested first because the loop request means nothing to other drivers.
    // ENXIO is the loop driver's answer for a device without a file; other errors don't count as
    // unbound.
    if (facts.number.major != LOOP_MAJOR) return false;
    loop_info64 info {};
    return ioctl(fd, LOOP_GET_STATUS64, &info) != 0 && errno == ENXIO;
}

// The default disks: whole disks in the order of their kernel names.

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// An empty run is no number, so "mmcblk" alone is not taken for a disk.
bool allDigits(const std::string& text, std::size_t from) {
    if (from >= text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool allLetters(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                       [](unsigned char c) { return c >= 'a' && c <= 'z'; });
}

// sda, vdb, hdc, xvdd: the prefix, letters, and no partition number.
bool isLetteredWholeDisk(const std::string& name, const char* prefix) {
    const std::size_t start = std::strlen(prefix);
    return startsWith(name, prefix) && allLetters(name, start, name.size());
}

// nvme0n1 (not nvme0n1p1, nor the hidden path nvme0c0n1); mmcblk0 (not mmcblk0p1, boot, rpmb).
bool isNvmeNamespace(const std::string& name) {
    if (!startsWith(name, "nvme")) return false;
    // The search starts at 4 to pass the n of "nvme" itself. In nvme0n1 it finds place 5, with "0"
    // before and "1" after. In nvme0c0n1 the part before is "0c0", and in nvme0n1p1 the part after
    // is "1p1"; both fail the digit test.
    const std::size_t n = name.find('n', 4);
    if (n == std::string::npos) return false;
    return allDigits(name.substr(4, n - 4), 0) && allDigits(name, n + 1);
}

bool isMmcDisk(const std::string& name) { return startsWith(name, "mmcblk") && allDigits(name, 6); }

// These are prefixes: "md" leaves out md0 and md127 alike.
bool isLeftOut(const std::string& name) {
    static const char* const leftOut[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd"};
    for (const char* prefix : leftOut) {
        if (startsWith(name, prefix)) return true;
    }
    return name.empty() || name[0] == '.';
}

// The group of a name in the order of kernel names; -1 for a name that is left out.
int diskGroup(const std::string& name) {
    // Each known prefix returns at once, with a group or -1. A partition such as sda1 therefore
    // can't slip through to the group of other disks at the end.
    if (isLeftOut(name)) return -1;
    if (startsWith(name, "sd")) return isLetteredWholeDisk(name, "sd") ? 0 : -1;
    if (startsWith(name, "nvme")) return isNvmeNamespace(name) ? 1 : -1;
    if (startsWith(name, "vd")) return isLetteredWholeDisk(name, "vd") ? 2 : -1;
    if (startsWith(name, "hd")) return isLetteredWholeDisk(name, "hd") ? 3 : -1;
    if (startsWith(name, "xvd")) return isLetteredWholeDisk(name, "xvd") ? 4 : -1;
    if (startsWith(name, "mmcblk")) return isMmcDisk(name) ? 5 : -1;
    // Any other disk; a name that ends in p and a number is a partition.
    const std::size_t p = name.find_last_of('p');
    // The p must follow a digit: nbd0p1 is a partition, while nbd0 goes on to group 6.
    if (p != std::string::npos && p > 0 && std::isdigit(static_cast<unsigned char>(name[p - 1])) && allDigits(name, p + 1)) {
        return -1;
    }
    return 6;
}

// Kernel-name order: runs of digits compare by value, runs of letters by length and then
// alphabetically (sdz before sdaa).
bool kernelNameLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        std::size_t endA = i;
        while (endA < a.size() && (std::isdigit(static_cast<unsigned char>(a[endA])) != 0) == digitA) ++endA;
        std::size_t endB = j;
        while (endB < b.size() && (std::isdigit(static_cast<unsigned char>(b[endB])) != 0) == digitB) ++endB;
        std::string runA = a.substr(i, endA - i);
        std::string runB = b.substr(j, endB - j);
        // Where a run of digits meets a run of letters, the digits come first.
        if (digitA != digitB) return digitA;
        if (digitA) {
            // Leading zeros go, so that length can stand for size; the bound of size - 1 keeps one
            // zero of a run like "000".
            runA.erase(0, std::min(runA.find_first_not_of('0'), runA.size() - 1));
            runB.erase(0, std::min(runB.find_first_not_of('0'), runB.size() - 1));
        }
        // The shorter run is less: 9 before 10 for numbers, z before aa for letters. Only runs of
        // equal length are compared as text, which for digits is also the order of value.
        if (runA.size() != runB.size()) return runA.size() < runB.size();
        if (runA != runB) return runA < runB;
        i = endA;
        j = endB;
    }
    // One name ran out: the one with nothing left is less. When both did, neither is less, as
    // std::sort demands of equal items.
    return a.size() - i < b.size() - j;
}

// A short read counts as a failure, so callers never judge a partly filled sector. pread leaves
// the file position alone.
bool readAt(int fd, std::uint8_t* buffer, std::uint64_t offset) {
    ssize_t got = 0;
    do got = pread(fd, buffer, 512, static_cast<off_t>(offset)); while (got < 0 && errno == EINTR);
    return got == 512;
}

// A GPT header stands in logical sector 1, so its byte offset equals the sector size. An empty
// result means that the first sector could not be read.
std::string tableTypeAt(int fd, unsigned logicalSectorSize) {
    std::uint8_t first[512] = {};
    std::uint8_t header[512] = {};
    if (!readAt(fd, first, 0)) return {};
    // An image shorter than the header's place simply has no GPT.
    if (!readAt(fd, header, logicalSectorSize)) std::memset(header, 0, sizeof header);
    return tableTypeOf(first, header);
}

// The table type and what is left of a GPT, at the device's logical sector size or, for an
// image file, in the layout its GPT is found in: a GPT disk behind its protective MBR is
// "gpt"; a disk whose first sector lost its protective MBR to a wipe, but whose GPT survives,
// is "none" with the GPT's problems; a disk whose first sector holds another table keeps the
// type that sector gives.
void addTableFacts(ListedDisk& disk, int fd) {
    disk.tableType = tableTypeAt(fd, disk.logicalSectorSize);
    if (disk.tableType.empty()) return;
    // An image file's GPT may be laid out in 4096-byte sectors.
    if (!disk.blockDevice && disk.tableType == "dos" && tableTypeAt(fd, 4096) == "gpt") disk.tableType = "gpt";
    const SectorSource read = cached([fd](std::uint64_t lba, std::uint8_t* out) { return readAt(fd, out, lba * 512); });
    const std::uint64_t sectors = disk.bytes / 512;
    const unsigned layout = gptBlockSize(read, sectors, disk.blockDevice ? disk.logicalSectorSize : 0);
    const GptRepairPlan plan = planGptRepair(GptDisk{read, sectors, layout});
    if (plan.outcome == GptRepairOutcome::notGpt || plan.outcome == GptRepairOutcome::otherTable) return;
    disk.tableType = plan.behindProtectiveMbr() ? "gpt" : "none";
    std::vector<std::string> names;
    for (const GptProblem p : plan.problems) names.push_back(gptProblemName(p));
    disk.gptProblems = names;
    disk.gptLayout = layout;
}

// Mounted file systems of the disk itself and of its partitions, in the order of the table.
std::vector<ListedMount> mountsOf(const BlockDeviceFacts& facts, const std::vector<SysfsPartition>& partitions) {
    const std::vector<MountEntry> mounted = parseMountInfo(fileText("/proc/self/mountinfo"));
    std::vector<ListedMount> mounts;
    // Adds each mount of the device, as one file system may be mounted at several places.
    auto add = [&](const DeviceNumber& number, const std::string& device) {
        for (const MountEntry& m : mounted) {
            if (m.number == number) mounts.push_back({device, m.mountPoint});
        }
    };
    // The disk's own mounts get an empty device name, which lookAt replaces with the path the user
    // bound.
    add(facts.number, "");
    for (const SysfsPartition& p : partitions) add(p.number, "/dev/" + p.name);
    return mounts;
}

void addSysfsFacts(ListedDisk& disk, const BlockDeviceFacts& facts) {
    disk.model = deviceLabels(facts).model;
    disk.backingFile = backingFileName(facts.sysfsDir);
}

ListedDisk lookAt(int number, const std::string& path, bool readOnly) {
    ListedDisk disk;
    disk.number = number;
    disk.path = path;
    if (path.empty()) return disk;
    int fd = -1;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        disk.problem = std::strerror(errno);
        return disk;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        disk.problem = "not a disk image file or block device";
    } else if (const auto facts = blockDeviceFacts(fd)) {
        disk.blockDevice = true;
        disk.unboundLoop = unboundLoopDevice(fd, *facts);
        disk.bytes = facts->bytes;
        disk.logicalSectorSize = facts->logicalSectorSize;
        disk.readOnly = readOnly || facts->readOnly;
        disk.removable = facts->removable;
        const auto partitions = facts->wholeDisk ? sysfsPartitions(*facts) : std::vector<SysfsPartition>{};
        disk.inUse = !partitionsInUse(*facts, partitions).empty();
        disk.mounts = mountsOf(*facts, partitions);
        for (ListedMount& m : disk.mounts) {
            if (m.device.empty()) m.device = path;
        }
        addSysfsFacts(disk, *facts);
    } else {
        disk.bytes = static_cast<std::uint64_t>(st.st_size);
        disk.readOnly = readOnly || access(path.c_str(), W_OK) != 0;
    }
    if (!disk.unboundLoop) addTableFacts(disk, fd);
    close(fd);
    return disk;
}

} // namespace

// The place in the array is the disk number, so unbound places keep their entry and later disks
// keep their numbers.
std::vector<ListedDisk> listedDisks(const std::array<DiskBinding, 4>& bindings, bool readOnly) {
    std::vector<ListedDisk> disks;
    for (std::size_t n = 0; n < bindings.size(); ++n) disks.push_back(lookAt(static_cast<int>(n), bindings[n].path, readOnly));
    return disks;
}

std::string diskListing(const std::array<DiskBinding, 4>& bindings, bool readOnly) {
    return listingText(listedDisks(bindings, readOnly));
}

// From loop0, nvme0n1, sdb, sda1 and sda this makes /dev/sda, /dev/sdb, /dev/nvme0n1: loop0 and
// sda1 have group -1, and group 0 stands before group 1.
std::vector<std::string> defaultDiskPaths(const std::vector<std::string>& blockDeviceNames) {
    std::vector<std::string> names;
    for (const auto& name : blockDeviceNames) {
        if (diskGroup(name) >= 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int groupA = diskGroup(a);
        const int groupB = diskGroup(b);
        if (groupA != groupB) return groupA < groupB;
        return kernelNameLess(a, b);
    });
    // unique removes only neighbours that are equal, so it has to follow the sort.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The cut comes after sorting, so the first four in kernel order stay, whatever order the
    // names came in.
    if (names.size() > 4) names.resize(4);
    for (auto& name : names) name = "/dev/" + name;
    return names;
}

// The names come unsorted and unfiltered, as defaultDiskPaths does both. Without /sys/block the
// list is empty.
std::vector<std::string> listSystemBlockDevices() {
    std::vector<std::string> names;
    DIR* dir = opendir("/sys/block");
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

} // namespace vardock
