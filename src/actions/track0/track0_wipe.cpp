// WT0 overwrites track 0 with zero bytes; CT0 does the same but spares sector 1, the MBR.
#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_image.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

// Zeroes sectors first to S of track 0; a failed sector is reported and the rest still written.
void zeroTrack0(Run& run, DiskSelector disk, int first, const std::string& done, const std::string& verb) {
    const Drive drive = Drive::ofDisk(disk.number());
    const SectorBuffer zeros(sectorSize, '\0');
    const int count = trackSectors(run.disks, drive);
    if (count == 0) {
        printGeometryError(run, drive, done);
        raiseExitLevel(run, 3);
        return;
    }
    // Judged as a whole first: a refused wipe writes none of its sectors, and each reports the
    // refusal as its failed write.
    std::vector<Track0Write> plan;
    for (int k = first; k <= count; ++k) plan.push_back(Track0Write{static_cast<std::uint8_t>(k), zeros});
    const std::uint8_t planned = planTrack0Writes(run.disks, drive, plan);
    for (const Track0Write& w : plan) {
        const std::uint8_t status = planned != statusSuccess ? planned : writeSector(run.disks, drive, 0, 0, w.sector, w.data);
        if (status != statusSuccess) {
            const int k = w.sector;
            run.screen.printLine("Error wiping sector " + std::to_string(k) + " on disk " + diskName(drive));
            tellDiskFailure(run, drive, DiskRequest::write);
            raiseExitLevel(run, 3);
        }
    }
    run.screen.printLine(verb + " track 0 for disk " + diskName(drive) + " finished");
    commandReportOf(run).done(drive);
}

} // namespace

void wipeTrack0(Run& run, DiskSelector disk) { zeroTrack0(run, disk, 1, "wiped", "Wipe"); }

void cleanTrack0(Run& run, DiskSelector disk) { zeroTrack0(run, disk, 2, "cleaned", "Clean"); }

} // namespace vardock
