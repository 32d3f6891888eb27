#include "linux/disk_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "linux/block_device.h"

namespace vardock {

namespace {

std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool readAt(int fd, std::uint8_t* buffer, std::uint64_t offset) {
    ssize_t got = 0;
    do got = pread(fd, buffer, 512, static_cast<off_t>(offset)); while (got < 0 && errno == EINTR);
    return got == 512;
}

std::string tableTypeAt(int fd, unsigned logicalSectorSize) {
    std::uint8_t first[512] = {};
    std::uint8_t header[512] = {};
    if (!readAt(fd, first, 0)) return {};
    // An image shorter than the header's place simply has no GPT.
    if (!readAt(fd, header, logicalSectorSize)) std::memset(header, 0, sizeof header);
    return tableTypeOf(first, header);
}

// Mounted file systems of the disk itself and of its partitions, in the order of the table.
std::vector<ListedMount> mountsOf(const BlockDeviceFacts& facts, const std::vector<SysfsPartition>& partitions) {
    const std::vector<MountEntry> mounted = parseMountInfo(fileText("/proc/self/mountinfo"));
    std::vector<ListedMount> mounts;
    auto add = [&](const DeviceNumber& number, const std::string& device) {
        for (const MountEntry& m : mounted) {
            if (m.number == number) mounts.push_back({device, m.mountPoint});
        }
    };
    add(facts.number, "");
    for (const SysfsPartition& p : partitions) add(p.number, "/dev/" + p.name);
    return mounts;
}

void addSysfsFacts(ListedDisk& disk, const BlockDeviceFacts& facts) {
    disk.model = firstLineOf(facts.sysfsDir + "/device/model");
    disk.backingFile = firstLineOf(facts.sysfsDir + "/loop/backing_file");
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
        disk.tableType = tableTypeAt(fd, disk.logicalSectorSize);
    } else {
        disk.bytes = static_cast<std::uint64_t>(st.st_size);
        disk.readOnly = readOnly || access(path.c_str(), W_OK) != 0;
        disk.tableType = tableTypeAt(fd, disk.logicalSectorSize);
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
    line += disk.path;
    if (!disk.problem.empty()) return line + ", absent (" + disk.problem + ")";
    line += ", " + readableSize(disk.bytes);
    if (!disk.blockDevice) line += ", image file";
    line += ", logical sectors of " + std::to_string(disk.logicalSectorSize) + " bytes";
    if (!disk.tableType.empty()) line += ", table " + disk.tableType;
    if (disk.readOnly) line += ", read-only";
    if (disk.removable) line += ", removable";
    if (disk.inUse) line += ", in use";
    for (const ListedMount& m : disk.mounts) line += ", " + m.device + " mounted on " + m.mountPoint;
    if (!disk.model.empty()) line += ", model " + disk.model;
    if (!disk.backingFile.empty()) line += ", backing file " + disk.backingFile;
    return line;
}

std::string tableTypeOf(const std::uint8_t* firstSector, const std::uint8_t* headerSector) {
    if (std::memcmp(headerSector, "EFI PART", 8) == 0) return "gpt";
    if (firstSector[510] == 0x55 && firstSector[511] == 0xAA) return "dos";
    return "none";
}

std::vector<ListedDisk> listedDisks(const std::array<DiskBinding, 4>& bindings, bool readOnly) {
    std::vector<ListedDisk> disks;
    for (std::size_t n = 0; n < bindings.size(); ++n) disks.push_back(lookAt(static_cast<int>(n), bindings[n].path, readOnly));
    return disks;
}

std::string diskListing(const std::array<DiskBinding, 4>& bindings, bool readOnly) {
    std::string text;
    for (const ListedDisk& disk : listedDisks(bindings, readOnly)) text += listingLine(disk) + "\n";
    return text;
}

} // namespace vardock
