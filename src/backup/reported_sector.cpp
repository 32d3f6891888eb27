/*
 * Reads or writes one sector of track 0 and, when the status is not success, prints the disk
 * error, tells the failure report and raises the exit level with the one the caller names, in that
 * order. A success leaves all three untouched.
 */
#include "backup/reported_sector.h"

#include "disk/sector_access.h"
#include "core/exit.h"

namespace vardock {

std::optional<SectorBuffer> readOrReport(Run& run, Drive drive, std::uint8_t sector,
                                         std::uint8_t failureLevel) {
    SectorRead read = readSector(run.disks, drive, 0, 0, sector);
    // The data is a member of read, so without the move it would be copied.
    if (read.status == statusSuccess) return std::move(read.data);
    printDiskError(run.screen, read.status);
    tellDiskFailure(run, drive, DiskRequest::read);
    raiseExitLevel(run, failureLevel);
    return std::nullopt;
}

bool writeOrReport(Run& run, Drive drive, std::uint8_t sector, const SectorBuffer& data,
                   std::uint8_t failureLevel) {
    const std::uint8_t status = writeSector(run.disks, drive, 0, 0, sector, data);
    if (status == statusSuccess) return true;
    printDiskError(run.screen, status);
    tellDiskFailure(run, drive, DiskRequest::write);
    raiseExitLevel(run, failureLevel);
    return false;
}

void tellDiskFailure(Run& run, Drive drive, DiskRequest request) {
    if (run.failureReport != nullptr) run.failureReport->diskFailed(drive.disk(), request);
}

} // namespace vardock
