/*
 * Builds a sector reader over the disk services and answers questions about a disk's GPT with it:
 * what a repair would write, whether the primary copy is valid, whether only the backup is. Each
 * answer takes the same path: absoluteSectors makes the reader, gptDiskOn adds size, block size
 * and geometry, and planGptRepair or readGptCopy judges the result.
 */
#include "disk/disk_gpt.h"

#include <algorithm>

#include "disk/gpt_scan.h"

namespace vardock {

// The returned source keeps a reference to disks, which must outlive it. Any status but success
// reaches the reader as false.
SectorSource absoluteSectors(Disks& disks, int n) {
    return cached([&disks, n](std::uint64_t lba, std::uint8_t* out) {
        return disks.readAbsolute(n, lba, std::span<std::uint8_t, sectorSize>(out, sectorSize)) == statusSuccess;
    });
}

std::map<std::uint64_t, SectorBytes> trackSectorMap(const std::vector<SectorBuffer>& track) {
    std::map<std::uint64_t, SectorBytes> sectors;
    for (std::size_t i = 0; i < track.size(); ++i) {
        // Zeroed first, so a buffer shorter than a sector ends in zeros; a longer one is cut.
        SectorBytes bytes {};
        std::copy_n(track[i].begin(), std::min<std::size_t>(track[i].size(), sectorSize), bytes.begin());
        sectors[i] = bytes;
    }
    return sectors;
}

namespace {

// Without a protective MBR there is no GPT to size or to read further.
bool startsWithProtectiveMbr(const SectorSource& read) {
    SectorBytes first {};
    return read(0, first.data()) && hasProtectiveMbr(first);
}

} // namespace

GptDisk gptDiskOn(Disks& disks, int n, const SectorSource& read) {
    const std::uint64_t sectors = disks.sectorCount(n);
    // The disk services report 512 for an image file, which may hold either layout.
    const int reported = disks.logicalSectorSize(n);
    // A reported 4096 is passed on as it is; 512 or less becomes 0, which leaves the size to the
    // layout found.
    GptDisk disk{read, sectors, gptBlockSize(read, sectors, reported > sectorSize ? static_cast<unsigned>(reported) : 0)};
    if (const DiskGeometry g = disks.geometry(n); g.status == statusSuccess && g.geometry.sectorsPerTrack > 0) {
        // maxHead counts from 0: 254 gives 255 heads.
        disk.heads = static_cast<std::uint32_t>(g.geometry.maxHead + 1);
        disk.sectorsPerTrack = static_cast<std::uint32_t>(g.geometry.sectorsPerTrack);
    }
    return disk;
}

std::optional<GptRepairPlan> gptRepairPlanOf(Disks& disks, int n, const std::map<std::uint64_t, SectorBytes>& replaced) {
    if (disks.sectorCount(n) == 0) return std::nullopt;
    const SectorSource read = replaced.empty() ? absoluteSectors(disks, n) : overlaid(absoluteSectors(disks, n), replaced);
    return planGptRepair(gptDiskOn(disks, n, read));
}

bool holdsValidPrimaryGpt(Disks& disks, int n) {
    const SectorSource read = absoluteSectors(disks, n);
    if (disks.sectorCount(n) == 0 || !startsWithProtectiveMbr(read)) return false;
    return readGptCopy(gptDiskOn(disks, n, read), 1, GptRules::kernel).has_value();
}

bool onlyBackupGptRemains(Disks& disks, int n) {
    const SectorSource read = absoluteSectors(disks, n);
    const GptDisk disk = gptDiskOn(disks, n, read);
    if (disk.blocks() < 3) return false;
    // The backup is read only when the primary fails.
    return !readGptCopy(disk, 1, GptRules::kernel) && readGptCopy(disk, disk.lastLba(), GptRules::kernel).has_value();
}

} // namespace vardock
