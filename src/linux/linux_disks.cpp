#include "linux/linux_disks.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "linux/disk_lock.h"

namespace vardock {

namespace {

constexpr std::uint64_t sectorBytes = static_cast<std::uint64_t>(sectorSize);
constexpr int translationSectors = 63;
constexpr int maxCylinders = 1024;

// ---- the default disks -------------------------------------------------------------------

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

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
    const std::size_t n = name.find('n', 4);
    if (n == std::string::npos) return false;
    return allDigits(name.substr(4, n - 4), 0) && allDigits(name, n + 1);
}

bool isMmcDisk(const std::string& name) { return startsWith(name, "mmcblk") && allDigits(name, 6); }

bool isLeftOut(const std::string& name) {
    static const char* const leftOut[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd"};
    for (const char* prefix : leftOut) {
        if (startsWith(name, prefix)) return true;
    }
    return name.empty() || name[0] == '.';
}

// The group of a name in the order of kernel names; -1 for a name that is left out.
int diskGroup(const std::string& name) {
    if (isLeftOut(name)) return -1;
    if (startsWith(name, "sd")) return isLetteredWholeDisk(name, "sd") ? 0 : -1;
    if (startsWith(name, "nvme")) return isNvmeNamespace(name) ? 1 : -1;
    if (startsWith(name, "vd")) return isLetteredWholeDisk(name, "vd") ? 2 : -1;
    if (startsWith(name, "hd")) return isLetteredWholeDisk(name, "hd") ? 3 : -1;
    if (startsWith(name, "xvd")) return isLetteredWholeDisk(name, "xvd") ? 4 : -1;
    if (startsWith(name, "mmcblk")) return isMmcDisk(name) ? 5 : -1;
    // Any other disk; a name that ends in p and a number is a partition.
    const std::size_t p = name.find_last_of('p');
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
        if (digitA != digitB) return digitA;
        if (digitA) {
            runA.erase(0, std::min(runA.find_first_not_of('0'), runA.size() - 1));
            runB.erase(0, std::min(runB.find_first_not_of('0'), runB.size() - 1));
        }
        if (runA.size() != runB.size()) return runA.size() < runB.size();
        if (runA != runB) return runA < runB;
        i = endA;
        j = endB;
    }
    return a.size() - i < b.size() - j;
}

// ---- status bytes ------------------------------------------------------------------------

std::uint8_t readFailureStatus(int error) { return error == EIO ? statusReadError : statusUndefinedError; }

std::uint8_t writeFailureStatus(int error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return statusWriteProtected;
    case EIO:
        return statusWriteFault;
    default:
        return statusUndefinedError;
    }
}

} // namespace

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
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() > 4) names.resize(4);
    for (auto& name : names) name = "/dev/" + name;
    return names;
}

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

std::optional<GeometryCounts> translatedGeometry(std::uint64_t totalSectors) {
    if (totalSectors == 0) return std::nullopt;
    const std::uint64_t tracks = totalSectors / translationSectors;
    int heads = 255;
    for (int candidate : {16, 32, 64, 128}) {
        if (tracks / static_cast<std::uint64_t>(candidate) <= maxCylinders) {
            heads = candidate;
            break;
        }
    }
    const std::uint64_t cylinders = tracks / static_cast<std::uint64_t>(heads);
    GeometryCounts g;
    g.heads = heads;
    g.sectors = translationSectors;
    g.cylinders = static_cast<int>(std::clamp<std::uint64_t>(cylinders, 1, maxCylinders));
    return g;
}

LinuxDisks::LinuxDisks(const std::array<DiskBinding, 4>& diskBindings, bool readOnlyBinding, DryRun* dryRunRecorder)
    : bindings(diskBindings), readOnly(readOnlyBinding), dryRun(dryRunRecorder) {
    openAll();
}

LinuxDisks::~LinuxDisks() { closeAll(); }

void LinuxDisks::reopen() {
    closeAll();
    openAll();
}

bool LinuxDisks::present(int disk) const { return disk >= 0 && disk < 4 && disks[static_cast<std::size_t>(disk)].fd >= 0; }

// Read-write where the system allows it; a disk that may only be read is still there, and
// its writes fail as write-protected. A whole-disk block device opened for writing is held
// under its BSD lock until it is closed; one whose lock stays taken elsewhere is not written.
// Every disk is read and written in 512-byte sectors through the page cache, also a device
// whose logical sectors are 4096 bytes: the kernel reads and writes the whole block around them.
void LinuxDisks::openAll() {
    for (std::size_t n = 0; n < disks.size(); ++n) {
        OpenDisk& disk = disks[n];
        disk = OpenDisk{};
        const std::string& path = bindings[n].path;
        if (path.empty()) continue;
        int fd = -1;
        if (!readOnly && dryRun == nullptr) {
            do fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
        }
        if (fd < 0) {
            const bool mayRead = readOnly || dryRun != nullptr || errno == EACCES || errno == EROFS || errno == EPERM;
            if (!mayRead) continue;
            do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
            if (fd < 0) continue;
            // A dry run opens read-only what it could have written.
            disk.writeProtected = dryRun == nullptr || readOnly || access(path.c_str(), W_OK) != 0;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
            close(fd);
            disk = OpenDisk{};
            continue;
        }
        disk.fd = fd;
        disk.blockDevice = S_ISBLK(st.st_mode);
        std::optional<BlockDeviceFacts> facts = disk.blockDevice ? blockDeviceFacts(fd) : std::nullopt;
        if (facts && facts->wholeDisk && !disk.writeProtected && dryRun == nullptr) {
            disk.writeProtected = !lockDiskForWriting(fd, path, noticeOnStandardError);
        }
        disk.watch = std::make_unique<DiskWriteWatch>(fd, path, std::move(facts), noticeOnStandardError);
    }
}

void LinuxDisks::closeAll() {
    for (auto& disk : disks) {
        if (disk.fd >= 0) close(disk.fd);
        disk = OpenDisk{};
    }
}

int LinuxDisks::logicalSectorSize(int n) {
    if (!present(n) || !disks[static_cast<std::size_t>(n)].blockDevice) return sectorSize;
    int bytes = 0;
    if (ioctl(disks[static_cast<std::size_t>(n)].fd, BLKSSZGET, &bytes) != 0 || bytes < sectorSize) return sectorSize;
    return bytes;
}

std::optional<std::uint64_t> LinuxDisks::sizeOf(const OpenDisk& disk) const {
    if (disk.blockDevice) {
        std::uint64_t bytes = 0;
        if (ioctl(disk.fd, BLKGETSIZE64, &bytes) != 0) return std::nullopt;
        return bytes;
    }
    struct stat st {};
    if (fstat(disk.fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<GeometryCounts> LinuxDisks::geometryOf(int n) const {
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    const auto size = sizeOf(disk);
    if (!size || *size == 0) return std::nullopt;
    if (const auto& given = bindings[static_cast<std::size_t>(n)].geometry) return *given;
    const std::uint64_t totalSectors = *size / sectorBytes;
    if (disk.blockDevice) {
        hd_geometry kernel {};
        if (ioctl(disk.fd, HDIO_GETGEO, &kernel) == 0 && kernel.heads >= 1 && kernel.sectors >= 1 &&
            kernel.sectors <= 63) {
            GeometryCounts g;
            g.heads = kernel.heads;
            g.sectors = kernel.sectors;
            const std::uint64_t cylinders = totalSectors / (static_cast<std::uint64_t>(g.heads) * g.sectors);
            g.cylinders = static_cast<int>(std::clamp<std::uint64_t>(cylinders, 1, maxCylinders));
            return g;
        }
    }
    return translatedGeometry(totalSectors);
}

std::uint8_t LinuxDisks::sectorOffset(int n, const Chs& at, std::uint64_t& offset) const {
    const auto g = geometryOf(n);
    if (!g) return statusSectorNotFound;
    if (at.sector == 0 || at.sector > static_cast<unsigned>(g->sectors) || at.head >= static_cast<unsigned>(g->heads)) {
        return statusSectorNotFound;
    }
    offset = ((std::uint64_t{at.cylinder} * static_cast<std::uint64_t>(g->heads) + at.head) *
                  static_cast<std::uint64_t>(g->sectors) +
              at.sector - 1) * sectorBytes;
    const auto size = sizeOf(disks[static_cast<std::size_t>(n)]);
    if (!size || offset + sectorBytes > *size) return statusSectorNotFound;
    return statusSuccess;
}

std::uint8_t LinuxDisks::read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) {
    if (!present(n)) return statusNoSuchDrive;
    std::uint64_t offset = 0;
    if (std::uint8_t status = sectorOffset(n, at, offset); status != statusSuccess) return status;
    if (dryRun != nullptr) {
        if (const auto written = dryRun->sectorAt(n, offset)) {
            std::memcpy(buffer.data(), written->data(), sectorBytes);
            return statusSuccess;
        }
    }
    std::uint8_t data[sectorSize];
    std::size_t done = 0;
    while (done < sectorBytes) {
        const ssize_t got = pread(disks[static_cast<std::size_t>(n)].fd, data + done, sectorBytes - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readFailureStatus(errno);
        if (got == 0) return statusReadError;
        done += static_cast<std::size_t>(got);
    }
    std::memcpy(buffer.data(), data, sectorBytes);
    return statusSuccess;
}

std::uint8_t LinuxDisks::write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (disk.writeProtected) return statusWriteProtected;
    std::uint64_t offset = 0;
    if (std::uint8_t status = sectorOffset(n, at, offset); status != statusSuccess) return status;
    if (dryRun != nullptr) return showWriteOnly(n, at, offset, data);
    const auto geometry = geometryOf(n);
    disk.watch->beforeWrite(offset, data.data(), geometry ? static_cast<unsigned>(geometry->sectors) : 0);
    std::size_t done = 0;
    while (done < sectorBytes) {
        const ssize_t put = pwrite(disk.fd, data.data() + done, sectorBytes - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return writeFailureStatus(errno);
        if (put == 0) return statusWriteFault;
        done += static_cast<std::size_t>(put);
    }
    // Success only once the sector has reached the device.
    if (fdatasync(disk.fd) != 0) return errno == EIO ? statusWriteFault : writeFailureStatus(errno);
    disk.watch->afterWrite(offset, data.data());
    return statusSuccess;
}

std::uint8_t LinuxDisks::showWriteOnly(int n, Chs at, std::uint64_t offset,
                                       std::span<const std::uint8_t, sectorSize> data) {
    SectorBytes before{};
    if (std::uint8_t status = read(n, at, before); status != statusSuccess) return status;
    SectorBytes after{};
    std::memcpy(after.data(), data.data(), sectorBytes);
    dryRun->sectorWrite(n, bindings[static_cast<std::size_t>(n)].path, offset, before, after);
    return statusSuccess;
}

DiskGeometry LinuxDisks::geometry(int n) {
    if (!present(n)) return DiskGeometry{};
    const auto g = geometryOf(n);
    if (!g) return DiskGeometry{};
    DiskGeometry answer;
    answer.status = statusSuccess;
    answer.geometry.maxCylinder = static_cast<std::int16_t>(g->cylinders - 1);
    answer.geometry.maxHead = static_cast<std::int16_t>(g->heads - 1);
    answer.geometry.sectorsPerTrack = static_cast<std::int16_t>(g->sectors);
    return answer;
}

} // namespace vardock
