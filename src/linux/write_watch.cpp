/*
 * Checks each 512-byte write against what the disk holds, and passes every notice to the one sink
 * it was given. beforeWrite must run while the old bytes are still on the disk, because its
 * warnings compare them with the new data. afterWrite must follow for the same sector, since it
 * judges the table by the copy that beforeWrite left in firstSectorBefore. The in-use check runs
 * once, while the GPT and track 0 checks repeat until each has given one notice.
 */
#include "linux/write_watch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "linux/kernel_partitions.h"
#include "linux/sector_io.h"
#include "linux/standard_streams.h"

namespace vardock {

// Through the standard streams, so that a notice that cannot be written is lost output.
void noticeOnStandardError(const std::string& line) { streams::writeErr(line + "\n"); }

// The sector size is taken from the member block, not from the moved-from parameter; this relies
// on block being declared before logicalSectorSize. An image file counts as having 512-byte
// sectors.
DiskWriteWatch::DiskWriteWatch(int diskFd, std::string devicePath, std::optional<BlockDeviceFacts> facts,
                               NoticeSink sink)
    : fd(diskFd), device(std::move(devicePath)), block(std::move(facts)), notice(std::move(sink)),
      logicalSectorSize(block ? block->logicalSectorSize : 512) {}

bool DiskWriteWatch::read(std::uint64_t offset, std::uint8_t* out) const { return readSectorAt(fd, offset, out); }

// A sector that cannot be read counts as changed, so a failed read leads to a warning rather than
// to silence.
bool DiskWriteWatch::changes(std::uint64_t offset, const std::uint8_t* data) const {
    std::uint8_t now[512];
    return !read(offset, now) || std::memcmp(now, data, sizeof now) != 0;
}

void DiskWriteWatch::beforeWrite(std::uint64_t offset, const std::uint8_t* data, unsigned track0Sectors) {
    if (!inUseChecked) warnInUse();
    if (!gptWarned) warnGpt(offset, data);
    if (!track0Warned) warnTrack0Partition(offset, data, track0Sectors);
    // Emptied first, so that a failed read leaves no copy of an earlier write; afterWrite then
    // takes the table as changed.
    firstSectorBefore.reset();
    if (offset == 0 && block && block->wholeDisk) {
        std::array<std::uint8_t, 512> before {};
        if (read(0, before.data())) firstSectorBefore = before;
    }
}

void DiskWriteWatch::afterWrite(std::uint64_t offset, const std::uint8_t* data) {
    if (offset != 0 || !block || !block->wholeDisk) return;
    // New boot code over an unchanged table ends here, and the kernel's partitions are left alone.
    const bool tableChanged = !firstSectorBefore || partitionTableDiffers(firstSectorBefore->data(), data);
    firstSectorBefore.reset();
    if (!tableChanged) return;
    for (const std::string& line : syncKernelPartitions(fd, device, *block)) notice(line);
}

void DiskWriteWatch::warnInUse() {
    // Set before the look itself, so the check is not repeated for later sectors even when it
    // finds nothing in use.
    inUseChecked = true;
    if (!block) return;
    const std::vector<SysfsPartition> partitions = block->wholeDisk ? sysfsPartitions(*block) : std::vector<SysfsPartition>{};
    if (std::string line = inUseWarning(device, partitionsInUse(*block, partitions)); !line.empty()) notice(line);
}

void DiskWriteWatch::warnGpt(std::uint64_t offset, const std::uint8_t* data) {
    std::uint8_t header[512];
    // The header is in logical sector 1, so its byte offset equals the sector size: 512, or 4096
    // on a disk with 4096-byte sectors.
    if (!read(logicalSectorSize, header)) return;
    for (const GuardedArea& area : primaryGptAreas(header, logicalSectorSize)) {
        if (area.holds(offset, 512) && changes(offset, data)) {
            notice(overwriteWarning(device, area));
            // Set only once a notice is given: rewriting a guarded sector with the same bytes
            // leaves the warning still to come.
            gptWarned = true;
            return;
        }
    }
}

void DiskWriteWatch::warnTrack0Partition(std::uint64_t offset, const std::uint8_t* data, unsigned track0Sectors) {
    std::uint8_t mbr[512];
    if (read(0, mbr)) {
        for (const GuardedArea& area : partitionStartsInTrack0(mbr, logicalSectorSize, track0Sectors)) {
            // The table is read again at each write until the warning is given, so a start already
            // noted must not be added twice.
            const bool known = std::any_of(track0Starts.begin(), track0Starts.end(),
                                           [&](const GuardedArea& a) { return a.first == area.first; });
            if (!known) track0Starts.push_back(area);
        }
    }
    for (const GuardedArea& area : track0Starts) {
        if (area.holds(offset, 512) && changes(offset, data)) {
            notice(overwriteWarning(device, area));
            track0Warned = true;
            return;
        }
    }
}

} // namespace vardock
