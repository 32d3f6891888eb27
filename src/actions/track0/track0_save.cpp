// ST0: track 0 of one disk, or of every disk present, into an image file, verified by reading
// it back. The new file is staged beside the old one and replaces it only once verified, so a
// failed save keeps the previous image.
#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_image.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "core/text.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

std::string joinSectors(const std::vector<SectorBuffer>& sectors) {
    std::string bytes;
    bytes.reserve(sectors.size() * sectorSize);
    for (const auto& s : sectors) bytes += s;
    return bytes;
}

// Compares the file as read back with the track, printing one "." per sector; returns the
// number of sectors that differ. A read-back of the wrong length counts as a difference too.
int countDifferingSectors(Run& run, const std::vector<SectorBuffer>& track, const std::string& readBack) {
    int differing = readBack.size() == track.size() * sectorSize ? 0 : 1;
    for (std::size_t i = 0; i < track.size(); ++i) {
        const std::size_t at = i * sectorSize;
        const bool equal = at + sectorSize <= readBack.size() && readBack.compare(at, sectorSize, track[i]) == 0;
        if (!equal) ++differing;
        run.screen.print(".");
    }
    return differing;
}

// A sector that could not be read is saved as the read left it (41h bytes); the image then
// does not hold that sector, and the run must not end as if it did.
void reportUnreadableSectors(Run& run, const std::vector<UnreadableSector>& unreadable) {
    for (const auto& u : unreadable) {
        run.screen.printLine("- Sector " + std::to_string(u.sector) + " could not be read (RC=" + hexNumber(u.status) +
                             "), saved as read");
        raiseExitLevel(run, 2);
    }
}

void saveDiskTrack0(Run& run, Drive drive, const std::string& fileName) {
    const int count = trackSectors(run.disks, drive);
    if (count == 0) {
        printGeometryError(run, drive, "saved");
        raiseExitLevel(run, 2);
        return;
    }
    run.screen.printLine("Backup track 0 to file for disk " + diskName(drive) + " :");
    if (!readOrReport(run, drive, 1, 2)) return;

    run.screen.print("   Saving");
    std::vector<UnreadableSector> unreadable;
    const std::vector<SectorBuffer> track = readTrack(run, drive, count, unreadable);
    const std::string name = trackImageName(fileName, drive);
    StagedFile staged;
    requireFile(run.files.stageFile(name, joinSectors(track), staged));
    run.screen.print(std::string(track.size(), '.'));
    run.screen.endLine();
    reportUnreadableSectors(run, unreadable);

    run.screen.print("Verifying");
    std::string readBack;
    requireStagedFile(run.files, staged, run.files.readStaged(staged, readBack));
    const int differing = countDifferingSectors(run, track, readBack);
    run.screen.endLine();

    if (differing == 0) {
        requireStagedFile(run.files, staged, run.files.commitStaged(staged));
        run.screen.printLine("Track 0 written to file " + name + " for disk " + diskName(drive) + ", verified");
        commandReportOf(run).done(drive);
    } else {
        run.files.discardStaged(staged);
        run.screen.printLine("- Verify failed; track 0 NOT written to file " + name + " for disk " +
                             diskName(drive));
        raiseExitLevel(run, 2);
    }
}

} // namespace

void saveTrack0(Run& run, DiskSelector disk, const std::string& fileName) {
    if (!disk.isAll()) {
        saveDiskTrack0(run, Drive::ofDisk(disk.number()), fileName);
        return;
    }
    forEachPresentDrive(run.screen, run.state.presentDisks,
                        [&](Drive drive) { saveDiskTrack0(run, drive, fileName); });
}

} // namespace vardock
