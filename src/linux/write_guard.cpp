#include "linux/write_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "actions/mbr/boot_code.h"
#include "disk/gpt_scan.h"
#include "linux/kernel_partitions.h"
#include "linux/printable_text.h"
#include "linux/standard_streams.h"
#include "platform/disks.h"

namespace vardock {

namespace {

constexpr unsigned imageGptLayouts[] = {512, 4096};

bool sameWrite(const PlannedSector& a, const PlannedSector& b) { return a.lba == b.lba && a.data == b.data; }

} // namespace

void noticeOnStandardError(const std::string& line) { streams::writeErr(printableText(line) + "\n"); }

WriteGuard::WriteGuard(int diskFd, std::string devicePath, std::optional<BlockDeviceFacts> facts,
                       WriteSettings writeSettings, NoticeSink sink, std::function<bool()> lockIsHeld,
                       JournalStep journal)
    : fd(diskFd), device(std::move(devicePath)), block(std::move(facts)), settings(writeSettings),
      notice(std::move(sink)), lockHeld(std::move(lockIsHeld)), journalRecords(std::move(journal)) {}

std::uint8_t WriteGuard::plan(const std::vector<PlannedSector>& writes, unsigned track0Sectors) {
    finishAction();
    planned = writes;
    planStatus = writes.empty() ? statusSuccess : admit(writes, track0Sectors);
    return planStatus;
}

std::uint8_t WriteGuard::write(const PlannedSector& sector, unsigned track0Sectors,
                               const std::function<std::uint8_t()>& writeSector) {
    const bool inPlan = takeFromPlan(sector);
    std::uint8_t status = statusSuccess;
    if (inPlan) {
        status = planStatus;
    } else {
        finishAction();
        status = admit({sector}, track0Sectors);
    }
    if (status == statusSuccess) status = lock();
    if (status == statusSuccess) status = put(sector, writeSector);
    if (!inPlan || planned.empty()) finishAction();
    return status;
}

void WriteGuard::finishAction() {
    planned.clear();
    planStatus = statusSuccess;
    if (tableChanged) syncKernel(false);
}

void WriteGuard::finishCommand() {
    finishAction();
    if (tableChanged) syncKernel(true);
}

bool WriteGuard::takeFromPlan(const PlannedSector& sector) {
    const auto found = std::find_if(planned.begin(), planned.end(), [&](const PlannedSector& p) { return sameWrite(p, sector); });
    if (found == planned.end()) return false;
    planned.erase(found);
    return true;
}

std::uint8_t WriteGuard::admit(const std::vector<PlannedSector>& writes, unsigned track0Sectors) {
    if (const std::uint8_t status = dryRun(writes); status != statusSuccess) return status;
    const WriteReview review = reviewWrites(facts(track0Sectors), writes);
    if (const std::uint8_t status = forceGate(review); status != statusSuccess) return status;
    warn(review);
    return journal(writes);
}

// Step 1, the dry run: --no-act will record the writes here and keep them from the disk.
std::uint8_t WriteGuard::dryRun(const std::vector<PlannedSector>& /*writes*/) { return statusSuccess; }

// Step 2: what a valid GPT or a partition in use would lose is written only with --force.
std::uint8_t WriteGuard::forceGate(const WriteReview& review) {
    if (review.guarded.empty() || settings.force) return statusSuccess;
    notice(refusalLine(device, review.guarded));
    return statusWriteProtected;
}

// Step 3: one line for each thing the writes are about to change, forced ones included.
void WriteGuard::warn(const WriteReview& review) {
    const std::string prefix = "vardock: " + device + ": warning: ";
    if (!inUseWarned && block) {
        inUseWarned = true;
        const std::vector<SysfsPartition> partitions = block->wholeDisk ? sysfsPartitions(*block) : std::vector<SysfsPartition>{};
        if (std::string line = inUseWarning(device, partitionsInUse(*block, partitions)); !line.empty()) notice(line);
    }
    for (const std::string& what : review.guarded) notice(prefix + "overwriting " + what + " (--force)");
    for (const std::string& warning : review.warnings) notice(prefix + warning);
}

// Step 4, the undo journal: the records of the old sectors are appended and flushed here, once
// for all the writes of an action.
std::uint8_t WriteGuard::journal(const std::vector<PlannedSector>& writes) {
    return journalRecords ? journalRecords(writes) : statusSuccess;
}

// Step 5: the disk's lock.
std::uint8_t WriteGuard::lock() { return lockHeld && !lockHeld() ? statusWriteProtected : statusSuccess; }

// Step 6: the write itself. A change of the first sector's table on a whole disk, or a write
// where the GPT behind a protective MBR lives, makes the kernel's partitions stale: they are
// brought in line once the action's writes are done.
std::uint8_t WriteGuard::put(const PlannedSector& sector, const std::function<std::uint8_t()>& writeSector) {
    std::optional<std::array<std::uint8_t, 512>> before;
    if (sector.lba == 0 && block && block->wholeDisk) {
        std::array<std::uint8_t, 512> bytes {};
        if (readSectorAt(fd, 0, bytes.data())) before = bytes;
    }
    const std::uint8_t status = writeSector();
    if (status == statusSuccess && sector.lba == 0 && block && block->wholeDisk) {
        tableChanged = tableChanged || !before || partitionTableDiffers(before->data(), sector.data.data());
    } else if (status == statusSuccess && block && block->wholeDisk && mayChangeGpt(sector.lba)) {
        tableChanged = true;
    }
    return status;
}

bool WriteGuard::mayChangeGpt(std::uint64_t lba) const {
    constexpr std::uint64_t primaryBlocks = 34;  // the protective MBR, the header and 128 entries
    constexpr std::uint64_t backupBlocks = 33;
    const std::uint64_t offset = lba * 512;
    const std::uint64_t blockBytes = block->logicalSectorSize;
    const bool inGptPlace = offset < primaryBlocks * blockBytes ||
                            (block->bytes >= backupBlocks * blockBytes && offset >= block->bytes - backupBlocks * blockBytes);
    std::array<std::uint8_t, 512> mbr {};
    return inGptPlace && readSectorAt(fd, 0, mbr.data()) && hasProtectiveMbr(mbr);
}

void WriteGuard::syncKernel(bool commandOver) {
    if (!block || !block->wholeDisk) return;
    const PartitionsOnDisk onDisk = partitionsOnOpenDisk(fd, *block);
    // A GPT is written one sector at a time, its header checking out only with the last of
    // its entries: until then the kernel is left as it is.
    const bool complete = onDisk.table == TableRead::dos || onDisk.table == TableRead::gptPrimary;
    if (!complete && !commandOver) return;
    tableChanged = false;
    for (const std::string& line : syncKernelPartitions(fd, device, *block, onDisk)) notice(line);
}

std::uint64_t WriteGuard::diskSectors() const {
    if (block) return block->bytes / 512;
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) / 512 : 0;
}

std::vector<PartitionInUse> WriteGuard::partitionsInUseNow() const {
    std::vector<PartitionInUse> inUse;
    if (!block) return inUse;
    const std::vector<SysfsPartition> partitions = block->wholeDisk ? sysfsPartitions(*block) : std::vector<SysfsPartition>{};
    for (const PartitionUse& use : partitionsInUse(*block, partitions)) {
        PartitionInUse p{use.partition, 0, diskSectors(), use.reason};
        const auto found = std::find_if(partitions.begin(), partitions.end(),
                                        [&](const SysfsPartition& s) { return s.place.number == use.partition; });
        if (found != partitions.end()) {
            p.start = found->place.start;
            p.size = found->place.size;
        }
        inUse.push_back(p);
    }
    return inUse;
}

DiskFacts WriteGuard::facts(unsigned track0Sectors) const {
    DiskFacts disk;
    const int diskFd = fd;
    disk.read = [diskFd](std::uint64_t lba, std::uint8_t* out) { return readSectorAt(diskFd, lba * 512, out); };
    disk.sectors = diskSectors();
    disk.logicalSectorSize = block ? block->logicalSectorSize : 512;
    disk.gptLayouts = block ? std::vector<unsigned>{block->logicalSectorSize}
                            : std::vector<unsigned>(std::begin(imageGptLayouts), std::end(imageGptLayouts));
    disk.track0Sectors = track0Sectors;
    disk.inUse = partitionsInUseNow();
    static const std::string ownBootCode = buildBootCodeImage();
    disk.ownBootCode = ownBootCode;
    return disk;
}

} // namespace vardock
