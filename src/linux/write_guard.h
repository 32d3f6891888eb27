#pragma once
// The judge of one device that a disk's writes reach: the disk itself, or a loop device that an
// image backs. It gathers the facts for the pure write review (disk/write_rules.h): the sectors
// now, the GPT layouts, the partitions in use. It says which writes the --force gate keeps
// back and what deserves a warning, and once an action's writes are made it brings the kernel's
// partitions of a whole disk in line with them. The order of the steps is the write pipeline's
// (linux/write_pipeline.h); a guard neither writes, nor locks, nor journals.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disk/write_rules.h"
#include "linux/block_device.h"

namespace vardock {

using NoticeSink = std::function<void(const std::string&)>;

// Writes one line to standard error, outside text in it made printable, through the writer
// that remembers lost output.
void noticeOnStandardError(const std::string& line);

// Where a device's sectors lie among the disk's: for a loop device of the image (or of the image
// behind the loop device) that is written, the part of the file it shows.
struct DeviceWindow {
    // The disk's 512-byte sector where the device's sector 0 lies; negative when the device
    // starts before the disk does (another loop device of the same file, at a smaller offset).
    std::int64_t firstSector = 0;
    std::uint64_t sectors = 0;  // how many sectors the device has
    bool holds(std::uint64_t sector) const {
        const std::int64_t at = static_cast<std::int64_t>(sector) - firstSector;
        return at >= 0 && static_cast<std::uint64_t>(at) < sectors;
    }
    // The device's own number of a sector of the disk that it holds.
    std::uint64_t deviceSector(std::uint64_t sector) const {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(sector) - firstSector);
    }
};

class WriteGuard {
public:
    // fd: the open device; block: its facts, or nullopt for an image file; window: the sectors of
    // the disk it shows (all of them for the disk itself); read: its sectors as they stand
    // (a dry run's earlier writes included), by the device's own sector numbers.
    WriteGuard(int fd, std::string device, std::optional<BlockDeviceFacts> block, DeviceWindow window,
               SectorSource read, std::string ownBootCode, NoticeSink notice);

    const std::string& device() const { return name; }
    // The writes of an action as this device sees them: the ones inside its window, numbered
    // by its own sectors.
    std::vector<PlannedSector> seen(const std::vector<PlannedSector>& writes) const;
    // What the device's rules say of the writes (numbered as the disk numbers them).
    WriteReview review(const std::vector<PlannedSector>& writes, unsigned track0Sectors) const;
    // "vardock: DEV: not written: ...", for a review whose guarded list --force would have to open.
    std::string refusal(const WriteReview& review) const;
    // One line for each thing the writes are about to change, those let through by the option
    // named (--force or --repair-gpt) included; the partitions in use are named once a command.
    void warn(const WriteReview& review, const std::string& letThrough);
    // A sector of the disk was written, from before to its data: a change of the first sector's
    // table on a whole disk, or a write where the GPT behind a protective MBR lives, makes the
    // kernel's partitions stale.
    void written(const PlannedSector& sector, const SectorBytes& before);
    // The action's writes are done: the kernel sync, if its writes changed the partition table
    // (unless a GPT is still being written and does not check out yet).
    void finishAction();
    // When the command is over: a kernel sync still waiting for a GPT to be completed is made
    // now, with what the disk holds.
    void finishCommand();

private:
    bool mayChangeGpt(std::uint64_t lba) const;
    void syncKernel(bool commandOver);
    DiskFacts facts(unsigned track0Sectors) const;
    std::vector<PartitionInUse> partitionsInUseNow() const;

    int fd;
    std::string name;
    std::optional<BlockDeviceFacts> block;
    DeviceWindow window;
    SectorSource read;
    std::string ownBootCode;
    NoticeSink notice;
    bool inUseWarned = false;
    bool tableChanged = false;
};

} // namespace vardock
