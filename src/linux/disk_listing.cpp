#include "linux/disk_listing.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/block_device.h"
#include "linux/printable_text.h"

namespace vardock {

namespace {

// A loop device that no file is bound to: the kernel has no status for it.
bool unboundLoopDevice(int fd, const BlockDeviceFacts& facts) {
    if (facts.number.major != LOOP_MAJOR) return false;
    loop_info64 info {};
    return ioctl(fd, LOOP_GET_STATUS64, &info) != 0 && errno == ENXIO;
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
    } else {
        disk.bytes = static_cast<std::uint64_t>(st.st_size);
        disk.readOnly = readOnly || access(path.c_str(), W_OK) != 0;
    }
    close(fd);
    return disk;
}

} // namespace

std::string readableSize(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    std::size_t unit = 0;
    std::uint64_t scale = 1;
    while (unit + 1 < std::size(units) && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    const std::uint64_t tenths = bytes / scale * 10 + ((bytes % scale) * 10 + scale / 2) / scale;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

std::string listingLine(const ListedDisk& disk) {
    std::string line = "disk " + std::to_string(disk.number) + " (drive " + std::to_string(128 + disk.number) + "): ";
    if (disk.path.empty()) return line + "absent";
    line += printableText(disk.path);
    if (!disk.problem.empty()) return line + ", absent (" + disk.problem + ")";
    line += ", " + (disk.unboundLoop ? std::string("no backing file") : readableSize(disk.bytes));
    if (!disk.blockDevice) line += ", image file";
    line += ", logical sectors of " + std::to_string(disk.logicalSectorSize) + " bytes";
    if (disk.readOnly) line += ", read-only";
    if (disk.removable) line += ", removable";
    if (disk.inUse) line += ", in use";
    return line;
}

std::string diskListing(const std::array<DiskBinding, 4>& bindings, bool readOnly) {
    std::string text;
    for (std::size_t n = 0; n < bindings.size(); ++n) {
        text += listingLine(lookAt(static_cast<int>(n), bindings[n].path, readOnly)) + "\n";
    }
    return text;
}

} // namespace vardock
