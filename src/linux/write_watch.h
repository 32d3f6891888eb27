#pragma once
// What writing a disk owes the running system besides the sectors themselves: warnings
// before a disk in use, a GPT or a partition's first sector in track 0 is overwritten, and
// the kernel's partitions brought in line after the partition table of a whole disk changed.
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

// Writes one line to standard error, outside text in it made printable; a failed write counts
// as lost output.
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

private:
    bool read(std::uint64_t offset, std::uint8_t* out) const;
    bool changes(std::uint64_t offset, const std::uint8_t* data) const;
    void warnInUse();
    void warnGpt(std::uint64_t offset, const std::uint8_t* data);
    void warnTrack0Partition(std::uint64_t offset, const std::uint8_t* data, unsigned track0Sectors);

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
    // The first sector before a write over it, to tell whether its table changed.
    std::optional<std::array<std::uint8_t, 512>> firstSectorBefore;
};

} // namespace vardock
