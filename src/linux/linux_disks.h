#pragma once
// The BIOS fixed-disk services on raw disk image files and block devices.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disks.h"
#include "linux/dry_run.h"
#include "linux/write_watch.h"

namespace vardock {

// The cylinders, heads and sectors per track that a --geometry option gives a disk.
struct GeometryCounts {
    int cylinders = 0;  // 1-1024
    int heads = 0;      // 1-255
    int sectors = 0;    // 1-63
};

// What disk n is bound to; an empty path is an absent disk.
struct DiskBinding {
    std::string path;
    std::optional<GeometryCounts> geometry;
};

// The LBA-assisted translation of a PC BIOS for a disk of the given number of sectors:
// 63 sectors per track, the fewest heads of 16, 32, 64, 128 and 255 that keep the cylinders
// within 1024, cylinders = whole tracks / heads, at least 1 and at most 1024. No geometry
// (nullopt) for an empty disk.
std::optional<GeometryCounts> translatedGeometry(std::uint64_t totalSectors);

// The first four whole disks, in the order of their kernel names, of a listing of /sys/block:
// sd*, nvme*, vd*, hd*, xvd*, mmcblk*, then any other disk; loop, ram, zram, device-mapper,
// md, optical and floppy devices and partitions are left out. Returns /dev paths.
std::vector<std::string> defaultDiskPaths(const std::vector<std::string>& blockDeviceNames);
// The names in /sys/block (nothing is opened).
std::vector<std::string> listSystemBlockDevices();

class LinuxDisks : public Disks {
public:
    // With a dry run, every disk is opened read-only and no lock is taken: the writes go to
    // the dry run, which tells them and keeps what they would have left for later reads.
    LinuxDisks(const std::array<DiskBinding, 4>& bindings, bool readOnly, DryRun* dryRun = nullptr);
    ~LinuxDisks() override;
    LinuxDisks(const LinuxDisks&) = delete;
    LinuxDisks& operator=(const LinuxDisks&) = delete;

    std::uint8_t read(int disk, Chs at, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t write(int disk, Chs at, std::span<const std::uint8_t, sectorSize> data) override;
    DiskGeometry geometry(int disk) override;
    void reopen() override;
    // BLKSSZGET for a block device; 512 for an image file.
    int logicalSectorSize(int disk) override;

    bool present(int disk) const;

private:
    struct OpenDisk {
        int fd = -1;
        bool blockDevice = false;
        // Opened read-only (the binding or the system allows no more), or its lock is held
        // elsewhere: writes fail with 03h.
        bool writeProtected = false;
        std::unique_ptr<DiskWriteWatch> watch;
    };

    void openAll();
    void closeAll();
    std::optional<GeometryCounts> geometryOf(int disk) const;
    // 00h with the byte offset of the addressed sector, or 04h (sector not found).
    std::uint8_t sectorOffset(int disk, const Chs& at, std::uint64_t& offset) const;
    // A dry run's write: the sector as it is and as it would be go to the dry run.
    std::uint8_t showWriteOnly(int disk, Chs at, std::uint64_t offset, std::span<const std::uint8_t, sectorSize> data);
    // The byte size of the disk now, or nullopt when it cannot be told.
    std::optional<std::uint64_t> sizeOf(const OpenDisk& disk) const;

    std::array<DiskBinding, 4> bindings;
    bool readOnly;
    DryRun* dryRun;
    std::array<OpenDisk, 4> disks;
};

} // namespace vardock
