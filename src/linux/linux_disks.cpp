/*
 * Serves up to four bound disks as 512-byte sectors, addressed by cylinder, head and sector or by
 * absolute number. Opening a disk reads its size, geometry and identity and, when it may be
 * written, builds a write pipeline on its descriptor. Reads check the address against the disk's
 * size, then ask the dry run's recorder before the disk. Writes pass the same checks and enter the
 * pipeline; a disk without one answers write-protected. A command finishes with commandEnded,
 * which also lets waiting signals through, and reopen drops a disk that is no longer the one first
 * opened.
 */
#include "linux/linux_disks.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk/journal_identity.h"
#include "linux/blkid_signatures.h"
#include "linux/block_device.h"
#include "linux/disk_paths.h"
#include "linux/disk_lock.h"
#include "linux/ending_signals.h"
#include "linux/sector_io.h"
#include "linux/small_files.h"

namespace vardock {

namespace {

constexpr std::uint64_t sectorBytes = static_cast<std::uint64_t>(sectorSize);
// Upper limit for the cylinder count taken from the kernel's geometry, so cylinder numbers there
// run from 0 to 1023.
constexpr int maxCylinders = 1024;

// ---- status bytes ------------------------------------------------------------------------

std::uint8_t readFailureStatus(int error) { return error == EIO ? statusReadError : statusUndefinedError; }

} // namespace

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
        // Zero heads or sectors would make the division below divide by zero, and a CHS address
        // has six bits for the sector, hence the limit of 63. A geometry that fails this falls
        // through to the translated one.
        if (ioctl(fd, HDIO_GETGEO, &kernel) == 0 && kernel.heads >= 1 && kernel.sectors >= 1 && kernel.sectors <= 63) {
            GeometryCounts g;
            g.heads = kernel.heads;
            g.sectors = kernel.sectors;
            const std::uint64_t cylinders = totalSectors / (static_cast<std::uint64_t>(g.heads) * g.sectors);
            // The cylinders are worked out from the disk's size, not taken from the kernel's
            // answer. With 255 heads and 63 sectors, 2097152 sectors give 2097152 / 16065 = 130
            // cylinders; 33554432 sectors give 2088, held to 1024. A disk smaller than one
            // cylinder still gets 1.
            g.cylinders = static_cast<int>(std::clamp<std::uint64_t>(cylinders, 1, maxCylinders));
            return g;
        }
    }
    return translatedGeometry(totalSectors);
}

} // namespace

LinuxDisks::LinuxDisks(const std::array<DiskBinding, 4>& diskBindings, const WritePolicy& writePolicy,
                       DryRun* dryRunRecorder, UndoJournalFile* journal)
    : bindings(diskBindings), policy(writePolicy), dryRun(dryRunRecorder),
      journalStep(journal != nullptr ? std::make_unique<JournalStep>(journal, noticeOnStandardError) : nullptr) {
    // A dry run keeps no journal, yet is refused where the real run's journal would be.
    if (dryRun != nullptr && policy.journal && !policy.readOnly) {
        journalStep = std::make_unique<JournalStep>(journalPlaceFailure(*policy.journal), noticeOnStandardError);
    }
    // Comes after the journal step is settled, because each pipeline built while opening is handed
    // a plain pointer to that step.
    openAll();
}

LinuxDisks::~LinuxDisks() {
    // The disks are closed before the signals are released: a signal that waited may end the
    // program at the release.
    closeAll();
    endingSignals::release();
}

namespace {

// The same file or device (a loop device of the same file), whatever its size now: what a path
// reaches, not what the disk holds.
JournalDisk sameThingOnly(JournalDisk disk, const JournalDisk& first) {
    // The first opening's values are copied over the new ones, so diskDifference finds these
    // fields equal. What can still differ is, for example, the device numbers, the inode or the
    // file behind a loop device. An image file that has grown during the run therefore still
    // counts as the same disk.
    disk.sizeBytes = first.sizeBytes;
    disk.logicalSectorSize = first.logicalSectorSize;
    disk.serial = first.serial;
    if (disk.backing && first.backing) {
        disk.backing->offset = first.backing->offset;
        disk.backing->sizeLimit = first.backing->sizeLimit;
    }
    return disk;
}

} // namespace

void LinuxDisks::reopen() {
    closeAll();
    openAll();
    for (std::size_t n = 0; n < disks.size(); ++n) {
        OpenDisk& disk = disks[n];
        // A disk that is absent now has no identity to compare. One that first appears at this
        // reopening has just been recorded by openAll, so it is compared with itself and stays.
        if (!disk.identity || !firstOpened[n]) continue;
        const std::string difference = diskDifference(*firstOpened[n], sameThingOnly(*disk.identity, *firstOpened[n]));
        if (difference.empty()) continue;
        noticeOnStandardError("vardock: " + bindings[n].path + ": not the disk the run began with (" + difference + "); disk " +
                              std::to_string(n) + " is absent");
        // The pipeline was built on this descriptor, so it goes first, while the descriptor is
        // still open. firstOpened keeps the old identity, and a later reopen measures the path
        // against it again.
        disk.pipeline.reset();
        close(disk.fd);
        disk = OpenDisk{};
    }
}

bool LinuxDisks::present(int disk) const { return disk >= 0 && disk < 4 && disks[static_cast<std::size_t>(disk)].fd >= 0; }

int LinuxDisks::openError(int disk) const { return disk >= 0 && disk < 4 ? disks[static_cast<std::size_t>(disk)].openError : 0; }

void LinuxDisks::openAll() {
    for (std::size_t n = 0; n < disks.size(); ++n) {
        open(n);
        // Recorded only while the slot is empty, so later openings never replace the identity that
        // reopen compares with.
        if (!firstOpened[n]) firstOpened[n] = disks[n].identity;
    }
}

namespace {

int openDisk(const std::string& path, int mode) {
    int fd = -1;
    // An open interrupted by a signal is tried again. O_CLOEXEC keeps the descriptor out of
    // programs started from here, and O_NOCTTY keeps a terminal given as a path from becoming the
    // controlling one.
    do fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
    return fd;
}

// What the journal records of a disk: the path as bound, its numbers, size and serial.
JournalDisk identityOf(int n, const std::string& path, const struct stat& st, std::uint64_t bytes, int logicalSectorSize,
                       const std::optional<BlockDeviceFacts>& facts) {
    JournalDisk identity;
    identity.number = n;
    identity.path = path;
    identity.sizeBytes = bytes;
    if (S_ISBLK(st.st_mode)) {
        identity.kind = JournalDisk::Kind::blockDevice;
        // A block device is known by its own numbers (st_rdev). An image file, below, is known by
        // the file system that holds it (st_dev) together with its inode.
        identity.major = major(st.st_rdev);
        identity.minor = minor(st.st_rdev);
        identity.logicalSectorSize = static_cast<std::uint32_t>(logicalSectorSize);
        if (facts) identity.serial = deviceSerial(*facts);
        if (const std::optional<FileId> file = facts ? backingFileOf(facts->sysfsDir) : std::nullopt) {
            const auto device = static_cast<dev_t>(file->device);
            // The offset and size limit belong to the identity because two loop devices can show
            // different parts of one file. A value that cannot be read counts as 0.
            identity.backing = LoopBacking{major(device), minor(device), file->inode,
                                           numberIn(facts->sysfsDir + "/loop/offset").value_or(0),
                                           numberIn(facts->sysfsDir + "/loop/sizelimit").value_or(0)};
        }
    } else {
        identity.kind = JournalDisk::Kind::imageFile;
        identity.major = major(st.st_dev);
        identity.minor = minor(st.st_dev);
        identity.inode = st.st_ino;
    }
    return identity;
}

} // namespace

// Read-write where the policy and the system allow it; a disk that may only be read is still
// there, and its writes fail as write-protected. A dry run opens for reading what it could have
// written. Its size, logical sector size, geometry and identity are read here, once. Nothing is
// locked yet: a disk is locked when a command is about to write it. Every disk is read and
// written in 512-byte sectors through the page cache, also a device whose logical sectors are
// 4096 bytes: the kernel reads and writes the whole block around them.
void LinuxDisks::open(std::size_t n) {
    OpenDisk& disk = disks[n];
    disk = OpenDisk{};
    const std::string& path = bindings[n].path;
    if (path.empty()) return;
    const bool mayWrite = !policy.readOnly && !policy.noAct;
    int fd = mayWrite ? openDisk(path, O_RDWR) : -1;
    // This error is kept even when the read-only opening below succeeds, so that a refused write
    // can later be explained by it.
    if (mayWrite && fd < 0) disk.openError = errno;
    if (fd < 0) {
        // Only a refusal of write access is worth a second try for reading; after another error,
        // such as a missing file, the disk stays absent. Without mayWrite no opening has been
        // tried yet, so errno is not consulted.
        if (mayWrite && errno != EACCES && errno != EROFS && errno != EPERM) return;
        fd = openDisk(path, O_RDONLY);
        if (fd < 0) {
            disk.openError = errno;
            return;
        }
        // Three cases meet here. A read-only run is always protected. A real run arrives only
        // after its read-write opening was refused, so it is protected too. A dry run never tried
        // to open for writing, so access() tells whether the real run could have written.
        disk.writeProtected = policy.readOnly || !policy.noAct || access(path.c_str(), W_OK) != 0;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        // Anything but a regular file or block device, such as a directory or a terminal, is
        // closed again and its slot reset, so the disk counts as absent.
        close(fd);
        disk = OpenDisk{};
        return;
    }
    disk.fd = fd;
    disk.blockDevice = S_ISBLK(st.st_mode);
    const std::optional<BlockDeviceFacts> facts = disk.blockDevice ? blockDeviceFacts(fd) : std::nullopt;
    disk.bytes = facts ? facts->bytes : static_cast<std::uint64_t>(st.st_size);
    disk.logicalSectorSize = facts ? static_cast<int>(facts->logicalSectorSize) : sectorSize;
    disk.geometry = geometryOf(fd, disk.blockDevice, disk.bytes, bindings[n].geometry);
    disk.identity = identityOf(static_cast<int>(n), path, st, disk.bytes, disk.logicalSectorSize, facts);
    disk.identity->pins = bindings[n].pins;
    // A device that the system keeps read-only (BLKROGET: losetup -r, a locked card) may open
    // for writing, yet takes no write: it is open only to read, and a dry run foresees that.
    if (facts && facts->readOnly && !policy.readOnly && !disk.writeProtected) {
        disk.writeProtected = true;
        disk.openError = EROFS;
    }
    // The missing pipeline is what the write and plan methods test to answer write-protected. A
    // dry run gets a pipeline as well, although its descriptor is open only for reading.
    if (!disk.writeProtected) disk.pipeline = pipelineOf(static_cast<int>(n), disk, facts, FileId{st.st_dev, st.st_ino});
}

std::unique_ptr<WritePipeline> LinuxDisks::pipelineOf(int n, const OpenDisk& disk, const std::optional<BlockDeviceFacts>& facts,
                                                      const FileId& file) {
    PipelineDisk target;
    target.number = n;
    target.fd = disk.fd;
    target.path = bindings[static_cast<std::size_t>(n)].path;
    target.bytes = disk.bytes;
    target.track0Sectors = disk.geometry ? static_cast<unsigned>(disk.geometry->sectors) : 0;
    target.block = facts;
    target.identity = *disk.identity;
    if (!facts) {
        // An image file is its own backing, starting at offset 0, with no loop device number.
        target.backing = PipelineDisk::Backing{file, 0, std::nullopt};
    } else if (const std::optional<LoopBacking>& loop = disk.identity->backing) {
        // A loop device's file, as its identity has read it.
        target.backing = PipelineDisk::Backing{FileId{makedev(loop->major, loop->minor), loop->inode}, loop->offset, facts->number};
    } else if (!facts->wholeDisk) {
        // systemd's rule: a partition is written under the lock of its whole disk.
        if (const std::string whole = wholeDiskPathOf(facts->sysfsDir); !whole.empty()) {
            // When the whole disk cannot be found or opened, the list stays empty and the
            // partition's own descriptor is locked instead, as for any other disk.
            if (const int wholeFd = openDisk(whole, O_RDONLY); wholeFd >= 0) target.lockTargets.push_back({wholeFd, whole, true});
        }
    }
    if (target.lockTargets.empty()) target.lockTargets.push_back({disk.fd, target.path, false});
    return std::make_unique<WritePipeline>(std::move(target), policy, dryRun, journalStep.get(), noticeOnStandardError);
}

void LinuxDisks::closeAll() {
    for (auto& disk : disks) {
        // Pipelines go before the descriptors they were built on; resetting the slot afterwards
        // keeps a second closeAll from closing a descriptor number twice.
        disk.pipeline.reset();
        if (disk.fd >= 0) close(disk.fd);
        disk = OpenDisk{};
    }
}

int LinuxDisks::logicalSectorSize(int n) {
    // An absent disk answers with the usual 512 bytes, so a caller has to ask present() to tell
    // the two apart.
    if (!present(n)) return sectorSize;
    return disks[static_cast<std::size_t>(n)].logicalSectorSize;
}

std::uint64_t LinuxDisks::sectorCount(int n) {
    if (!present(n)) return 0;
    // Rounds down: an image of 1000 bytes has 1 sector, and its last 488 bytes cannot be
    // addressed.
    return disks[static_cast<std::size_t>(n)].bytes / sectorSize;
}

std::vector<ProbedSignature> LinuxDisks::signatures(int n) {
    if (!present(n)) return {};
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    // The probe gets the descriptor itself, not readAt, so it sees what the disk holds and not
    // what a dry run has recorded.
    return blkidSignatures(disk.fd, 0, disk.bytes);
}

void LinuxDisks::beginWriting(int n) {
    if (!present(n)) return;
    // On a write-protected disk this does nothing; the refusal comes from the write itself.
    if (const auto& pipeline = disks[static_cast<std::size_t>(n)].pipeline) pipeline->beginWriting();
}

void LinuxDisks::commandEnded() {
    for (OpenDisk& disk : disks) {
        if (disk.pipeline) disk.pipeline->commandEnded();
    }
    // Released only after each pipeline has ended its command, because a waiting signal takes
    // effect here and may end the program.
    endingSignals::release();
}

std::optional<JournalDisk> LinuxDisks::journalIdentity(int n) {
    if (!present(n)) return std::nullopt;
    return disks[static_cast<std::size_t>(n)].identity;
}

DiskLabels LinuxDisks::diskLabels(int n) {
    if (!present(n) || !disks[static_cast<std::size_t>(n)].blockDevice) return {};
    // The facts are asked of the kernel anew at each call, unlike the size and geometry, which
    // stay as they were at opening.
    const std::optional<BlockDeviceFacts> facts = blockDeviceFacts(disks[static_cast<std::size_t>(n)].fd);
    return facts ? deviceLabels(*facts) : DiskLabels{};
}

// ---- addresses ----------------------------------------------------------------------------

std::uint8_t LinuxDisks::sectorAt(const OpenDisk& disk, const Chs& at, std::uint64_t& sector) const {
    const auto& g = disk.geometry;
    if (!g) return statusSectorNotFound;
    // Sectors count from 1 while heads count from 0. Sector 0 must be refused here, since the
    // subtraction below would turn it into the sector before the track.
    if (at.sector == 0 || at.sector > static_cast<unsigned>(g->sectors) || at.head >= static_cast<unsigned>(g->heads)) {
        return statusSectorNotFound;
    }
    // With 255 heads and 63 sectors, cylinder 1, head 2, sector 3 gives (1 * 255 + 2) * 63 + 3 - 1
    // = 16193; cylinder 0, head 0, sector 1 gives 0. The cylinder is not checked against the
    // geometry: the disk's size, tested next, is the limit. Callers may use the sector only on
    // success.
    sector = (std::uint64_t{at.cylinder} * static_cast<std::uint64_t>(g->heads) + at.head) *
                 static_cast<std::uint64_t>(g->sectors) +
             at.sector - 1;
    return onDisk(disk, sector);
}

std::uint8_t LinuxDisks::onDisk(const OpenDisk& disk, std::uint64_t sector) const {
    return sector < disk.bytes / sectorBytes ? statusSuccess : statusSectorNotFound;
}

// ---- reading ------------------------------------------------------------------------------

// A dry run's reads see what its writes would have left.
std::uint8_t LinuxDisks::readAt(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) {
    if (dryRun != nullptr) {
        // The recorder is asked by byte offset, so the sector number is multiplied first. A sector
        // the dry run has not written falls through to the disk.
        if (const auto written = dryRun->sectorAt(n, sector * sectorBytes)) {
            std::memcpy(buffer.data(), written->data(), sectorBytes);
            return statusSuccess;
        }
    }
    std::uint8_t data[sectorSize];
    // Reads into a local buffer, so the caller's buffer is left untouched when the read fails. EIO
    // becomes a read error, any other errno an undefined one.
    if (!readSectorAt(disks[static_cast<std::size_t>(n)].fd, sector * sectorBytes, data)) return readFailureStatus(errno);
    std::memcpy(buffer.data(), data, sectorBytes);
    return statusSuccess;
}

std::uint8_t LinuxDisks::read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) {
    if (!present(n)) return statusNoSuchDrive;
    std::uint64_t sector = 0;
    if (const std::uint8_t status = sectorAt(disks[static_cast<std::size_t>(n)], at, sector); status != statusSuccess) return status;
    return readAt(n, sector, buffer);
}

std::uint8_t LinuxDisks::readAbsolute(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) {
    if (!present(n)) return statusNoSuchDrive;
    if (const std::uint8_t status = onDisk(disks[static_cast<std::size_t>(n)], sector); status != statusSuccess) return status;
    return readAt(n, sector, buffer);
}

// ---- writing: every write enters the disk's pipeline, once ---------------------------------

std::uint8_t LinuxDisks::writeAt(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) {
    PlannedSector planned;
    planned.lba = sector;
    std::copy(data.begin(), data.end(), planned.data.begin());
    // The callers have already checked that the disk is present, has a pipeline and holds the
    // sector; nothing is checked again here.
    return disks[static_cast<std::size_t>(n)].pipeline->write(planned);
}

std::uint8_t LinuxDisks::write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    // The order of the checks decides the answer: an absent disk first, then write protection, and
    // only then a bad address. A wrong address on a protected disk is thus reported as
    // write-protected.
    if (!disk.pipeline) return statusWriteProtected;
    std::uint64_t sector = 0;
    if (const std::uint8_t status = sectorAt(disk, at, sector); status != statusSuccess) return status;
    return writeAt(n, sector, data);
}

std::uint8_t LinuxDisks::writeAbsolute(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (!disk.pipeline) return statusWriteProtected;
    if (const std::uint8_t status = onDisk(disk, sector); status != statusSuccess) return status;
    return writeAt(n, sector, data);
}

std::uint8_t LinuxDisks::planAt(int n, const std::vector<PlannedSector>& plan) {
    // Needs a present disk with a pipeline, as writeAt does; the two plan methods below make sure
    // of that.
    return disks[static_cast<std::size_t>(n)].pipeline->plan(plan);
}

// Addresses that are not found are left out: their writes fail on their own (04h).
std::uint8_t LinuxDisks::planWrites(int n, std::span<const PlannedWrite> writes) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (!disk.pipeline) return statusWriteProtected;
    std::vector<PlannedSector> plan;
    for (const PlannedWrite& w : writes) {
        std::uint64_t sector = 0;
        // Of three writes with one beyond the end of the disk, two reach the plan. The plan is
        // handed on even when it ends up empty.
        if (sectorAt(disk, w.at, sector) == statusSuccess) plan.push_back(PlannedSector{sector, w.data});
    }
    return planAt(n, plan);
}

std::uint8_t LinuxDisks::planAbsoluteWrites(int n, std::span<const SectorWrite> writes) {
    if (!present(n)) return statusNoSuchDrive;
    const OpenDisk& disk = disks[static_cast<std::size_t>(n)];
    if (!disk.pipeline) return statusWriteProtected;
    std::vector<PlannedSector> plan;
    for (const SectorWrite& w : writes) {
        // Absolute sectors need no geometry, so only the disk's size decides which writes are
        // kept.
        if (onDisk(disk, w.sector) == statusSuccess) plan.push_back(PlannedSector{w.sector, w.data});
    }
    return planAt(n, plan);
}

DiskGeometry LinuxDisks::geometry(int n) {
    if (!present(n)) return DiskGeometry{};
    const auto& g = disks[static_cast<std::size_t>(n)].geometry;
    if (!g) return DiskGeometry{};
    DiskGeometry answer;
    answer.status = statusSuccess;
    // Counts become highest numbers: 1024 cylinders and 255 heads give 1023 and 254. The sectors
    // per track stay as they are, because sectors count from 1 and the count is also the highest
    // number.
    answer.geometry.maxCylinder = static_cast<std::int16_t>(g->cylinders - 1);
    answer.geometry.maxHead = static_cast<std::int16_t>(g->heads - 1);
    answer.geometry.sectorsPerTrack = static_cast<std::int16_t>(g->sectors);
    return answer;
}

} // namespace vardock
