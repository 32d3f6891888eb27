// WT0 overwrites track 0 with zero bytes; CT0 does the same but spares sector 1, the MBR.
#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_image.h"
#include "core/exit.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

// Zeroes sectors first to S of track 0; a failed sector is reported and the rest still written.
void zeroTrack0(Run& run, DiskSelector disk, int first, const std::string& done, const std::string& verb) {
    const std::uint8_t drive = biosDrive(disk);
    const SectorBuffer zeros(sectorSize, '\0');
    const int count = trackSectors(run.disks, drive);
    if (count == 0) {
        printGeometryError(run, drive, done);
        raiseExitLevel(run, 3);
        return;
    }
    for (int k = first; k <= count; ++k) {
        if (writeSector(run, drive, 0, 0, static_cast<std::uint8_t>(k), zeros) != statusSuccess) {
            run.screen.printLine("Error wiping sector " + std::to_string(k) + " on disk " + diskName(drive));
            raiseExitLevel(run, 3);
        }
    }
    run.screen.printLine(verb + " track 0 for disk " + diskName(drive) + " finished");
}

} // namespace

void wipeTrack0(Run& run, DiskSelector disk) { zeroTrack0(run, disk, 1, "wiped", "Wipe"); }

void cleanTrack0(Run& run, DiskSelector disk) { zeroTrack0(run, disk, 2, "cleaned", "Clean"); }

} // namespace vardock
