#pragma once
// What writing a disk owes the running system besides the sectors themselves: warnings
// before a disk in use, a GPT or a partition's first sector in track 0 is overwritten, and
// the kernel's partitions brought in line after the partition table of a whole disk changed
// (the DOS table in its first sector, or the GPT behind a protective MBR).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linux/block_device.h"
#include "linux/overwrite_guard.h"

namespace vardock {

using NoticeSink = std::function<void(const std::string&)>;

// Writes one line to standard error.
void noticeOnStandardError(const std::string& line);

// Watches the writes to one open disk; offsets are bytes of 512-byte sector writes.
class DiskWriteWatch {
public:
    // block: the device's facts, or nullopt for an image file.
    DiskWriteWatch(int fd, std::string device, std::optional<BlockDeviceFacts> block, NoticeSink notice);

    // Before 512 bytes of data are written at offset; track0Sectors is the disk's sectors per
    // track.
    void beforeWrite(std::uint64_t offset, const std::uint8_t* data, unsigned track0Sectors);
    // After they were written.
    void afterWrite(std::uint64_t offset, const std::uint8_t* data);
    // When the command is over, before the disk is closed: a kernel sync still waiting for a
    // GPT to be completed is made now, with what the disk holds.
    void finish();

private:
    bool read(std::uint64_t offset, std::uint8_t* out) const;
    bool changes(std::uint64_t offset, const std::uint8_t* data) const;
    void warnInUse();
    void warnGpt(std::uint64_t offset, const std::uint8_t* data);
    void warnTrack0Partition(std::uint64_t offset, const std::uint8_t* data, unsigned track0Sectors);
    // A write there may change the GPT that the kernel reads: the disk has a protective MBR and
    // the offset lies in the first 34 or the last 33 logical blocks (a GPT's usual places).
    bool mayChangeGpt(std::uint64_t offset) const;
    // Brings the kernel in line with the disk, unless the command goes on and the disk holds a
    // GPT that is not yet complete (its primary header or entries do not check out).
    void syncKernel(bool commandOver);

    int fd;
    std::string device;
    std::optional<BlockDeviceFacts> block;
    NoticeSink notice;
    unsigned logicalSectorSize;
    bool inUseChecked = false;
    bool gptWarned = false;
    bool track0Warned = false;
    // Partition starts in track 0 seen so far: a track 0 wipe clears the table before it
    // reaches them.
    std::vector<GuardedArea> track0Starts;
    // The partition table changed and the kernel has not been told yet.
    bool syncPending = false;
    // The first sector before a write over it, to tell whether its table changed.
    std::optional<std::array<std::uint8_t, 512>> firstSectorBefore;
};

} // namespace vardock
