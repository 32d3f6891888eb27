#include "backup/reported_sector.h"

#include "disk/sector_access.h"
#include "core/exit.h"

namespace vardock {

std::optional<SectorBuffer> readOrReport(Run& run, Drive drive, std::uint8_t sector,
                                         std::uint8_t failureLevel) {
    SectorRead read = readSector(run.disks, drive, 0, 0, sector);
    if (read.status == statusSuccess) return std::move(read.data);
    printDiskError(run.screen, read.status);
    raiseExitLevel(run, failureLevel);
    return std::nullopt;
}

bool writeOrReport(Run& run, Drive drive, std::uint8_t sector, const SectorBuffer& data,
                   std::uint8_t failureLevel) {
    const std::uint8_t status = writeSector(run.disks, drive, 0, 0, sector, data);
    if (status == statusSuccess) return true;
    printDiskError(run.screen, status);
    raiseExitLevel(run, failureLevel);
    return false;
}

} // namespace vardock
