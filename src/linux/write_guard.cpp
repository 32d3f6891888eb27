/*
 * Judges the sector writes that reach one device and keeps the kernel's view of its partitions
 * current. Planned writes are first cut to the device's window and renumbered, then weighed
 * against facts gathered afresh from the device; the result feeds either the refusal line or the
 * warnings. Once sectors are written, each is reported with its former bytes, which may set a flag
 * that the table changed. The end of an action or of the command acts on that flag, so both must
 * come after the reports.
 */
#include "linux/write_guard.h"

#include <algorithm>
#include <array>

#include "disk/gpt_scan.h"
#include "disk/gpt_table.h"
#include "linux/blkid_signatures.h"
#include "linux/kernel_partitions.h"
#include "core/printable_text.h"
#include "linux/standard_streams.h"
#include "platform/disks.h"

namespace vardock {

namespace {

// An image has no block device facts to give its logical sector size, so facts() offers both
// layouts to the review.
constexpr unsigned imageGptLayouts[] = {512, 4096};

} // namespace

void noticeOnStandardError(const std::string& line) { streams::writeErr(printableText(line) + "\n"); }

WriteGuard::WriteGuard(int deviceFd, std::string device, std::optional<BlockDeviceFacts> facts, DeviceWindow shown,
                       SectorSource reader, std::string bootCode, NoticeSink sink)
    : fd(deviceFd), name(std::move(device)), block(std::move(facts)), window(shown), read(std::move(reader)),
      ownBootCode(std::move(bootCode)), notice(std::move(sink)) {}

// With a window of 100 sectors from disk sector 2048, disk sector 2050 becomes 2 and 2148 is
// dropped; with a window starting at -8, disk sector 0 becomes 8.
std::vector<PlannedSector> WriteGuard::seen(const std::vector<PlannedSector>& writes) const {
    std::vector<PlannedSector> inside;
    for (const PlannedSector& w : writes) {
        if (window.holds(w.lba)) inside.push_back(PlannedSector{window.deviceSector(w.lba), w.data});
    }
    return inside;
}

WriteReview WriteGuard::review(const std::vector<PlannedSector>& writes, unsigned track0Sectors) const {
    const std::vector<PlannedSector> mine = seen(writes);
    // Writes that miss the window end here, before any facts are gathered or the device is probed.
    if (mine.empty()) return {};
    return reviewWrites(facts(track0Sectors), mine);
}

std::string WriteGuard::refusal(const WriteReview& review) const { return refusalLine(name, review.guarded); }

void WriteGuard::warn(const WriteReview& review, const std::string& letThrough) {
    const std::string prefix = "vardock: " + name + ": warning: ";
    if (!inUseWarned && block) {
        // Set even when no line results, so the partitions in use are looked up here at most once
        // per guard.
        inUseWarned = true;
        const std::vector<SysfsPartition> partitions = block->wholeDisk ? sysfsPartitions(*block) : std::vector<SysfsPartition>{};
        if (std::string line = inUseWarning(name, partitionsInUse(*block, partitions)); !line.empty()) notice(line);
    }
    for (const std::string& what : review.guarded) notice(prefix + "overwriting " + what + " (" + letThrough + ")");
    for (const std::string& warning : review.warnings) notice(prefix + warning);
}

void WriteGuard::finishAction() {
    if (tableChanged) syncKernel(false);
}

void WriteGuard::finishCommand() {
    if (tableChanged) syncKernel(true);
}

void WriteGuard::written(const PlannedSector& sector, const SectorBytes& before) {
    if (!block || !block->wholeDisk || !window.holds(sector.lba)) return;
    const std::uint64_t lba = window.deviceSector(sector.lba);
    if (lba == 0) {
        // The flag is only ever raised here: a later write that leaves the table alone must not
        // cancel a sync still due. Comparing with the old bytes keeps a change outside the table
        // from asking for one.
        tableChanged = tableChanged || partitionTableDiffers(before.data(), sector.data.data());
    } else if (mayChangeGpt(lba)) {
        tableChanged = true;
    }
}

bool WriteGuard::mayChangeGpt(std::uint64_t lba) const {
    constexpr std::uint64_t primaryBlocks = 34;  // the protective MBR, the header and 128 entries
    constexpr std::uint64_t backupBlocks = 33;
    // Sector numbers count 512 bytes whatever the logical sector size. With 4096-byte blocks the
    // primary area is 34 * 4096 = 139264 bytes, so sectors 0 to 271 fall in it; with 512-byte
    // blocks, 0 to 33.
    const std::uint64_t offset = lba * 512;
    const std::uint64_t blockBytes = block->logicalSectorSize;
    // The size is compared first because the unsigned subtraction would wrap on a device smaller
    // than the backup area.
    const bool inUsualPlace = offset < primaryBlocks * blockBytes ||
                              (block->bytes >= backupBlocks * blockBytes && offset >= block->bytes - backupBlocks * blockBytes);
    std::array<std::uint8_t, 512> mbr {};
    // A first sector that cannot be read counts as no GPT, so no sync is asked for.
    if (!readSectorAt(fd, 0, mbr.data()) || !hasProtectiveMbr(mbr)) return false;
    if (inUsualPlace) return true;
    // A longer entry array, or one elsewhere, of a copy as it now stands.
    const std::vector<GptArea> areas = readableGptAreas(GptDisk{read, window.sectors, block->logicalSectorSize});
    return std::any_of(areas.begin(), areas.end(), [lba](const GptArea& a) { return lba >= a.first && lba < a.end; });
}

void WriteGuard::syncKernel(bool commandOver) {
    if (!block || !block->wholeDisk) return;
    const PartitionsOnDisk onDisk = partitionsOnOpenDisk(fd, *block);
    // A GPT is written one sector at a time, its header checking out only with the last of
    // its entries: until then the kernel is left as it is.
    const bool complete = onDisk.table == TableRead::dos || onDisk.table == TableRead::gptPrimary;
    // Returning with the flag still set lets the next finishAction, or finishCommand at the
    // latest, try again.
    if (!complete && !commandOver) return;
    tableChanged = false;
    for (const std::string& line : syncKernelPartitions(fd, name, *block, onDisk)) notice(line);
}

std::vector<PartitionInUse> WriteGuard::partitionsInUseNow() const {
    std::vector<PartitionInUse> inUse;
    if (!block) return inUse;
    const std::vector<SysfsPartition> partitions = block->wholeDisk ? sysfsPartitions(*block) : std::vector<SysfsPartition>{};
    for (const PartitionUse& use : partitionsInUse(*block, partitions)) {
        // The whole device is the default range, kept when sysfs lists no partition of that
        // number, as when the device is not a whole disk.
        PartitionInUse p{use.partition, 0, window.sectors, use.reason};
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
    disk.read = read;
    disk.sectors = window.sectors;
    disk.logicalSectorSize = block ? block->logicalSectorSize : 512;
    disk.gptLayouts = block ? std::vector<unsigned>{block->logicalSectorSize}
                            : std::vector<unsigned>(std::begin(imageGptLayouts), std::end(imageGptLayouts));
    disk.track0Sectors = track0Sectors;
    disk.inUse = partitionsInUseNow();
    disk.ownBootCode = ownBootCode;
    // The probe reads the device itself: what a dry run's earlier writes would have left there
    // is not seen by it (the magic probe, which reads through read, sees it).
    disk.probed = blkidSignatures(fd, 0, window.sectors * 512);
    return disk;
}

} // namespace vardock
