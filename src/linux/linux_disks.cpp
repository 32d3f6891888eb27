#include "linux/linux_disks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "linux/block_device.h"
#include "linux/disk_lock.h"
#include "linux/disk_paths.h"
#include "linux/ending_signals.h"
#include "linux/sector_io.h"
#include "disk/checksums.h"

namespace vardock {

namespace {

constexpr std::uint64_t sectorBytes = static_cast<std::uint64_t>(sectorSize);
constexpr int translationSectors = 63;
constexpr int maxCylinders = 1024;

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

namespace {

// The geometry of an open disk of the given size: the one given, else for a block device the
// kernel's when it is usable, else the translated one. None for a disk of length 0.
std::optional<GeometryCounts> geometryOf(int fd, bool blockDevice, std::uint64_t bytes,
                                         const std::optional<GeometryCounts>& given) {
    if (bytes == 0) return std::nullopt;
    if (given) return *given;
    const std::uint64_t totalSectors = bytes / sectorBytes;
    if (blockDevice) {
        hd_geometry kernel {};
        if (ioctl(fd, HDIO_GETGEO, &kernel) == 0 && kernel.heads >= 1 && kernel.sectors >= 1 && kernel.sectors <= 63) {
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

} // namespace

LinuxDisks::LinuxDisks(const std::array<DiskBinding, 4>& diskBindings, bool readOnlyBinding, WriteSettings writeSettings,
                       DryRun* dryRunRecorder)
    : bindings(diskBindings), readOnly(readOnlyBinding), settings(writeSettings), dryRun(dryRunRecorder) {
    openAll();
}

LinuxDisks::~LinuxDisks() {
    closeAll();
    endingSignals::release();
}

void LinuxDisks::reopen() {
    closeAll();
    openAll();
}

bool LinuxDisks::present(int disk) const { return disk >= 0 && disk < 4 && disks[static_cast<std::size_t>(disk)].fd >= 0; }

int LinuxDisks::openError(int disk) const { return disk >= 0 && disk < 4 ? disks[static_cast<std::size_t>(disk)].openError : 0; }

void LinuxDisks::openAll() {
    for (std::size_t n = 0; n < disks.size(); ++n) open(n);
}

// Read-write where the system allows it; a disk that may only be read is still there, and
// its writes fail as write-protected. Its size, logical sector size and geometry are read
// here, once. Nothing is locked yet: a disk is locked when a command is about to write it.
// Every disk is read and written in 512-byte sectors through the page cache, also a device
// whose logical sectors are 4096 bytes: the kernel reads and writes the whole block around them.
void LinuxDisks::open(std::size_t n) {
    OpenDisk& disk = disks[n];
    disk = OpenDisk{};
    const std::string& path = bindings[n].path;
    if (path.empty()) return;
    int fd = -1;
    if (!readOnly && dryRun == nullptr) {
        do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
        if (fd < 0) disk.openError = errno;
    }
    if (fd < 0) {
        const bool mayRead = readOnly || dryRun != nullptr || errno == EACCES || errno == EROFS || errno == EPERM;
        if (!mayRead) return;
        do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            disk.openError = errno;
            return;
        }
        // A dry run opens read-only what it could have written.
        disk.writeProtected = dryRun == nullptr || readOnly || access(path.c_str(), W_OK) != 0;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        close(fd);
        disk = OpenDisk{};
        return;
    }
    disk.fd = fd;
    disk.blockDevice = S_ISBLK(st.st_mode);
    std::optional<BlockDeviceFacts> facts = disk.blockDevice ? blockDeviceFacts(fd) : std::nullopt;
    disk.bytes = facts ? facts->bytes : static_cast<std::uint64_t>(st.st_size);
    disk.logicalSectorSize = facts ? static_cast<int>(facts->logicalSectorSize) : sectorSize;
    disk.geometry = geometryOf(fd, disk.blockDevice, disk.bytes, bindings[n].geometry);
    if (disk.writeProtected) return;
    if (!facts) {
        disk.lockTargets.push_back({fd, path, false});
        disk.image = FileId{st.st_dev, st.st_ino};
    } else if (facts->wholeDisk) {
        disk.lockTargets.push_back({fd, path, false});
    } else if (const std::string whole = wholeDiskPathOf(facts->sysfsDir); !whole.empty()) {
        // systemd's rule: a partition is written under the lock of its whole disk.
        int wholeFd = -1;
        do wholeFd = ::open(whole.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (wholeFd < 0 && errno == EINTR);
        if (wholeFd >= 0) disk.lockTargets.push_back({wholeFd, whole, true});
    }
    if (disk.lockTargets.empty()) disk.lockTargets.push_back({fd, path, false});
    disk.facts = facts;
    OpenDisk* self = &disk;
    const int number = static_cast<int>(n);
    disk.guards.insert(disk.guards.begin(),
                       std::make_unique<WriteGuard>(
                           fd, path, std::move(facts), settings, noticeOnStandardError,
                           [this, self] { return readyToWrite(*self); },
                           [this, number](const std::vector<PlannedSector>& writes) { return journalSectors(number, writes); }));
}

// An image that a loop device is bound to is that device's disk: it is locked with it, and
// written under the device's guards: its partitions in use, its GPT, its kernel partitions.
// They are sought when the image is first about to be written, so that a run that only reads
// it asks the system nothing more.
void LinuxDisks::findLoopDevices(OpenDisk& disk) {
    if (!disk.image) return;
    const FileId image = *disk.image;
    disk.image.reset();
    for (const std::string& loop : loopDevicesBackedBy(image)) {
        int loopFd = -1;
        do loopFd = ::open(loop.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (loopFd < 0 && errno == EINTR);
        if (loopFd < 0) continue;
        std::optional<BlockDeviceFacts> facts = blockDeviceFacts(loopFd);
        if (!facts) {
            close(loopFd);
            continue;
        }
        disk.lockTargets.push_back({loopFd, loop, true});
        disk.loopFds.push_back(loopFd);
        // The loop device's guard judges the image's writes as writes to the device; the lock
        // and the journal are the image's own.
        disk.guards.push_back(std::make_unique<WriteGuard>(loopFd, loop, std::move(facts), settings, noticeOnStandardError,
                                                           nullptr, nullptr));
    }
}

void LinuxDisks::closeAll() {
    for (auto& disk : disks) {
        for (const auto& guard : disk.guards) guard->finishCommand();
        for (const LockTarget& target : disk.lockTargets) {
            if (target.ownsFd) close(target.fd);
        }
        if (disk.fd >= 0) close(disk.fd);
        disk = OpenDisk{};
    }
}

int LinuxDisks::logicalSectorSize(int n) {
    if (!present(n)) return sectorSize;
    return disks[static_cast<std::size_t>(n)].logicalSectorSize;
}

void LinuxDisks::beginWriting(int n) {
    if (!present(n) || dryRun != nullptr) return;
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (!disk.writeProtected) readyToWrite(disk);
}

void LinuxDisks::commandEnded() {
    for (OpenDisk& disk : disks) {
        for (const auto& guard : disk.guards) guard->finishCommand();
        if (disk.lock == Lock::held) {
            for (const LockTarget& target : disk.lockTargets) unlockDisk(target.fd);
        }
        disk.lock = Lock::notTaken;
    }
    endingSignals::release();
}

bool LinuxDisks::readyToWrite(OpenDisk& disk) {
    if (disk.lock != Lock::notTaken) return disk.lock == Lock::held;
    findLoopDevices(disk);
    for (std::size_t taken = 0; taken < disk.lockTargets.size(); ++taken) {
        const LockTarget& target = disk.lockTargets[taken];
        if (!lockDiskForWriting(target.fd, target.path, noticeOnStandardError)) {
            for (std::size_t k = 0; k < taken; ++k) unlockDisk(disk.lockTargets[k].fd);
            disk.lock = Lock::refused;
            return false;
        }
    }
    disk.lock = Lock::held;
    return true;
}

std::uint8_t LinuxDisks::sectorOffset(const OpenDisk& disk, const Chs& at, std::uint64_t& offset) const {
    const auto& g = disk.geometry;
    if (!g) return statusSectorNotFound;
    if (at.sector == 0 || at.sector > static_cast<unsigned>(g->sectors) || at.head >= static_cast<unsigned>(g->heads)) {
        return statusSectorNotFound;
    }
    offset = ((std::uint64_t{at.cylinder} * static_cast<std::uint64_t>(g->heads) + at.head) *
                  static_cast<std::uint64_t>(g->sectors) +
              at.sector - 1) * sectorBytes;
    if (offset + sectorBytes > disk.bytes) return statusSectorNotFound;
    return statusSuccess;
}

std::uint8_t LinuxDisks::absoluteOffset(const OpenDisk& disk, std::uint64_t sector, std::uint64_t& offset) const {
    offset = sector * sectorBytes;
    if (sector > disk.bytes / sectorBytes || offset + sectorBytes > disk.bytes) return statusSectorNotFound;
    return statusSuccess;
}

std::uint8_t LinuxDisks::readAt(const OpenDisk& disk, std::uint64_t offset, std::span<std::uint8_t, sectorSize> buffer) {
    std::uint8_t data[sectorSize];
    if (!readSectorAt(disk.fd, offset, data)) return readFailureStatus(errno);
    std::memcpy(buffer.data(), data, sectorBytes);
    return statusSuccess;
}

std::uint8_t LinuxDisks::read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    std::uint64_t offset = 0;
    if (std::uint8_t status = sectorOffset(disk, at, offset); status != statusSuccess) return status;
    if (dryRun != nullptr) {
        if (const auto written = dryRun->sectorAt(n, offset)) {
            std::memcpy(buffer.data(), written->data(), sectorBytes);
            return statusSuccess;
        }
    }
    return readAt(disk, offset, buffer);
}

std::uint8_t LinuxDisks::readSector(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    std::uint64_t offset = 0;
    if (std::uint8_t status = absoluteOffset(disk, sector, offset); status != statusSuccess) return status;
    return readAt(disk, offset, buffer);
}

std::uint8_t LinuxDisks::write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) {
    if (!present(n)) return statusNoSuchDrive;
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (disk.writeProtected) return statusWriteProtected;
    std::uint64_t offset = 0;
    if (std::uint8_t status = sectorOffset(disk, at, offset); status != statusSuccess) return status;
    return writeAt(n, offset, data);
}

std::uint8_t LinuxDisks::writeSector(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) {
    if (!present(n)) return statusNoSuchDrive;
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (disk.writeProtected) return statusWriteProtected;
    std::uint64_t offset = 0;
    if (std::uint8_t status = absoluteOffset(disk, sector, offset); status != statusSuccess) return status;
    return writeAt(n, offset, data);
}

std::uint8_t LinuxDisks::writeAt(int n, std::uint64_t offset, std::span<const std::uint8_t, sectorSize> data) {
    // The dry run comes first: nothing after it (gate, warnings, journal, lock, write) happens.
    if (dryRun != nullptr) return showWriteOnly(n, offset, data);
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    // The writes of one command are not cut apart by a signal: it waits until the command ends.
    endingSignals::hold();
    findLoopDevices(disk);
    PlannedSector sector;
    sector.lba = offset / sectorBytes;
    std::copy(data.begin(), data.end(), sector.data.begin());
    return guardedWrite(disk, 0, sector, offset);
}

std::uint8_t LinuxDisks::guardedWrite(OpenDisk& disk, std::size_t guard, const PlannedSector& sector, std::uint64_t offset) {
    const unsigned track0Sectors = disk.geometry ? static_cast<unsigned>(disk.geometry->sectors) : 0;
    if (guard < disk.guards.size()) {
        return disk.guards[guard]->write(sector, track0Sectors, [&] { return guardedWrite(disk, guard + 1, sector, offset); });
    }
    if (!writeSectorAt(disk.fd, offset, sector.data.data())) return writeFailureStatus(errno);
    // A loop device keeps blocks of its own: they go, so that it shows what the image now holds.
    for (int loopFd : disk.loopFds) ioctl(loopFd, BLKFLSBUF, 0);
    return statusSuccess;
}

std::uint8_t LinuxDisks::showWriteOnly(int n, std::uint64_t offset, std::span<const std::uint8_t, sectorSize> data) {
    SectorBytes before {};
    if (const auto written = dryRun->sectorAt(n, offset)) {
        before = *written;
    } else if (const std::uint8_t status = readAt(disks[static_cast<std::size_t>(n)], offset, before); status != statusSuccess) {
        return status;
    }
    SectorBytes after {};
    std::memcpy(after.data(), data.data(), sectorBytes);
    dryRun->sectorWrite(n, bindings[static_cast<std::size_t>(n)].path, offset, before, after);
    return statusSuccess;
}

std::uint8_t LinuxDisks::planAll(OpenDisk& disk, const std::vector<PlannedSector>& plan) {
    if (dryRun != nullptr) return statusSuccess;
    findLoopDevices(disk);
    const unsigned track0Sectors = disk.geometry ? static_cast<unsigned>(disk.geometry->sectors) : 0;
    for (std::size_t guard = disk.guards.size(); guard-- > 0;) {
        if (const std::uint8_t status = disk.guards[guard]->plan(plan, track0Sectors); status != statusSuccess) return status;
    }
    return statusSuccess;
}

// Addresses that are not found are left out: their writes fail on their own (04h).
std::uint8_t LinuxDisks::planWrites(int n, std::span<const PlannedWrite> writes) {
    if (!present(n)) return statusNoSuchDrive;
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (disk.writeProtected) return statusWriteProtected;
    std::vector<PlannedSector> plan;
    for (const PlannedWrite& w : writes) {
        std::uint64_t offset = 0;
        if (sectorOffset(disk, w.at, offset) != statusSuccess) continue;
        plan.push_back(PlannedSector{offset / sectorBytes, w.data});
    }
    return planAll(disk, plan);
}

// The undo run's plan: absolute sectors through the same guards as any other plan.
std::uint8_t LinuxDisks::planSectors(int n, const std::vector<std::pair<std::uint64_t, std::string>>& writes) {
    if (!present(n)) return statusNoSuchDrive;
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (disk.writeProtected) return statusWriteProtected;
    std::vector<PlannedSector> plan;
    for (const auto& [sector, bytes] : writes) {
        std::uint64_t offset = 0;
        if (absoluteOffset(disk, sector, offset) != statusSuccess || bytes.size() != sectorBytes) continue;
        PlannedSector planned;
        planned.lba = sector;
        std::copy(bytes.begin(), bytes.end(), planned.data.begin());
        plan.push_back(planned);
    }
    return planAll(disk, plan);
}

// ---- undo journal ------------------------------------------------------------------------

std::optional<JournalDisk> LinuxDisks::journalIdentity(int n) {
    if (!present(n)) return std::nullopt;
    OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (disk.identity) return disk.identity;
    struct stat st {};
    if (fstat(disk.fd, &st) != 0) return std::nullopt;
    JournalDisk identity;
    identity.number = n;
    identity.path = bindings[static_cast<std::size_t>(n)].path;
    identity.sizeBytes = disk.bytes;
    if (disk.blockDevice) {
        identity.kind = JournalDisk::Kind::blockDevice;
        identity.major = major(st.st_rdev);
        identity.minor = minor(st.st_rdev);
        identity.logicalSectorSize = static_cast<std::uint32_t>(disk.logicalSectorSize);
        if (disk.facts) identity.serial = deviceSerial(*disk.facts);
    } else {
        identity.kind = JournalDisk::Kind::imageFile;
        identity.major = major(st.st_dev);
        identity.minor = minor(st.st_dev);
        identity.inode = st.st_ino;
    }
    disk.identity = identity;
    return identity;
}

void LinuxDisks::reportJournalFailure() {
    if (journalFailureReported || undoJournal == nullptr) return;
    journalFailureReported = true;
    noticeOnStandardError(undoJournal->failure());
}

// A sector whose old bytes cannot be read is not written: the journal could not take it back.
// Sectors past the end are left to their writes, which fail on their own (04h).
std::uint8_t LinuxDisks::journalSectors(int n, const std::vector<PlannedSector>& writes) {
    if (undoJournal == nullptr) return statusSuccess;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    const std::optional<JournalDisk> identity = journalIdentity(n);
    std::vector<UndoJournalFile::PlannedSector> planned;
    for (const PlannedSector& write : writes) {
        std::uint64_t offset = 0;
        if (absoluteOffset(disk, write.lba, offset) != statusSuccess) continue;
        std::array<std::uint8_t, sectorSize> old {};
        if (readAt(disk, offset, old) != statusSuccess) {
            noticeOnStandardError("vardock: " + bindings[static_cast<std::size_t>(n)].path + ": cannot read the sector at byte " +
                                  std::to_string(offset) + " for the undo journal; it is not written (--no-undo writes it)");
            return statusWriteProtected;
        }
        planned.push_back({write.lba, std::string(old.begin(), old.end()),
                           sha256(std::span<const std::uint8_t>(write.data.data(), write.data.size()))});
    }
    if (!identity || !undoJournal->recordPlannedWrites(*identity, planned)) {
        reportJournalFailure();
        return statusWriteProtected;
    }
    return statusSuccess;
}

DiskGeometry LinuxDisks::geometry(int n) {
    if (!present(n)) return DiskGeometry{};
    const auto& g = disks[static_cast<std::size_t>(n)].geometry;
    if (!g) return DiskGeometry{};
    DiskGeometry answer;
    answer.status = statusSuccess;
    answer.geometry.maxCylinder = static_cast<std::int16_t>(g->cylinders - 1);
    answer.geometry.maxHead = static_cast<std::int16_t>(g->heads - 1);
    answer.geometry.sectorsPerTrack = static_cast<std::int16_t>(g->sectors);
    return answer;
}

} // namespace vardock
