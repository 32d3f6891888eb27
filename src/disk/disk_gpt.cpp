#include "disk/disk_gpt.h"

#include <algorithm>

#include "disk/gpt_scan.h"

namespace vardock {

SectorSource absoluteSectors(Disks& disks, int n) {
    return cached([&disks, n](std::uint64_t lba, std::uint8_t* out) {
        return disks.readAbsolute(n, lba, std::span<std::uint8_t, sectorSize>(out, sectorSize)) == statusSuccess;
    });
}

std::map<std::uint64_t, SectorBytes> trackSectorMap(const std::vector<SectorBuffer>& track) {
    std::map<std::uint64_t, SectorBytes> sectors;
    for (std::size_t i = 0; i < track.size(); ++i) {
        SectorBytes bytes {};
        std::copy_n(track[i].begin(), std::min<std::size_t>(track[i].size(), sectorSize), bytes.begin());
        sectors[i] = bytes;
    }
    return sectors;
}

unsigned gptBlockSize(Disks& disks, int n, const SectorSource& read, std::uint64_t sectors) {
    const int reported = disks.logicalSectorSize(n);
    if (reported > sectorSize) return static_cast<unsigned>(reported);
    return std::max(gptLayoutOf(read, sectors), static_cast<unsigned>(sectorSize));
}

std::optional<GptRepairPlan> gptRepairPlanOf(Disks& disks, int n, const std::map<std::uint64_t, SectorBytes>& replaced) {
    const std::uint64_t sectors = disks.sectorCount(n);
    if (sectors == 0) return std::nullopt;
    const SectorSource read = replaced.empty() ? absoluteSectors(disks, n) : overlaid(absoluteSectors(disks, n), replaced);
    // Without a protective MBR there is no GPT to size or to read further.
    SectorBytes first {};
    if (!read(0, first.data()) || !hasProtectiveMbr(first)) return GptRepairPlan{};
    return planGptRepair(GptDisk{read, sectors, gptBlockSize(disks, n, read, sectors)});
}

bool holdsValidPrimaryGpt(Disks& disks, int n) {
    const std::uint64_t sectors = disks.sectorCount(n);
    const SectorSource read = absoluteSectors(disks, n);
    SectorBytes first {};
    if (sectors == 0 || !read(0, first.data()) || !hasProtectiveMbr(first)) return false;
    return readGptCopy(GptDisk{read, sectors, gptBlockSize(disks, n, read, sectors)}, 1).has_value();
}

bool onlyBackupGptRemains(Disks& disks, int n) {
    const std::uint64_t sectors = disks.sectorCount(n);
    if (sectors == 0) return false;
    const SectorSource read = absoluteSectors(disks, n);
    const GptDisk disk{read, sectors, gptBlockSize(disks, n, read, sectors)};
    if (disk.blocks() < 3) return false;
    return !readGptCopy(disk, 1) && readGptCopy(disk, disk.lastLba()).has_value();
}

} // namespace vardock
