// RT0 writes an image file back onto track 0; VT0 compares track 0 with the file sector by
// sector. Both take a file only when it is exactly as long as the disk's track.
#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_image.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

// The verify map: the tens of sector numbers, then one position per sector 1 to 63, so the
// mark for sector k stands in column 10 + k under its ruler position.
constexpr const char* rulerTens = "                   1         2         3         4         5         6";
constexpr const char* rulerUnits = "          1...5....0....5....0....5....0....5....0....5....0....5....0..3";

void printInvalidImage(Run& run, const std::string& name) {
    run.screen.printLine("- File " + name + " does not contain a valid track 0,");
    run.screen.printLine("  or disk geometry is different from the backup");
}

void printDots(Run& run, const std::string& label, std::size_t count) {
    run.screen.print(label);
    run.screen.print(std::string(count, '.'));
    run.screen.endLine();
}

} // namespace

void restoreTrack0(Run& run, DiskSelector disk, const std::string& fileName) {
    const Drive drive = Drive::ofDisk(disk.number());
    const std::string name = trackImageName(fileName, drive);
    const int count = trackSectors(run.disks, drive);
    if (count == 0) {
        printGeometryError(run, drive, "restored");
        raiseExitLevel(run, 3);
        return;
    }
    run.screen.printLine("Restore track 0 from file for disk " + diskName(drive) + " :");

    // The whole file is in memory before the first write: a refused file never reaches the disk.
    const std::optional<std::vector<SectorBuffer>> image = readTrackImage(run, name, count);
    if (!image) {
        printInvalidImage(run, name);
        raiseExitLevel(run, 3);
        return;
    }
    printDots(run, "Restoring", image->size());

    // A failed sector is reported and skipped; what was written before and after it stays. The
    // writes are judged as a whole first: a refused restore writes none of them.
    std::vector<Track0Write> plan;
    for (int k = 1; k <= count; ++k) plan.push_back(Track0Write{static_cast<std::uint8_t>(k), (*image)[static_cast<std::size_t>(k - 1)]});
    const std::uint8_t planned = planTrack0Writes(run.disks, drive, plan);
    for (const Track0Write& w : plan) {
        const int k = w.sector;
        const std::uint8_t status = planned != statusSuccess ? planned : writeSector(run.disks, drive, 0, 0, w.sector, w.data);
        if (status != statusSuccess) {
            run.screen.printLine("Error restoring sector " + std::to_string(k) + " to disk " + diskName(drive));
            tellDiskFailure(run, drive, DiskRequest::write);
            raiseExitLevel(run, 3);
        }
    }
    run.screen.printLine("Restore track 0 for disk " + diskName(drive) + " from file " + name + " finished");
    commandReportOf(run).done(drive);
}

void verifyTrack0(Run& run, DiskSelector disk, const std::string& fileName) {
    const Drive drive = Drive::ofDisk(disk.number());
    const std::string name = trackImageName(fileName, drive);
    std::vector<SectorBuffer> track;
    std::optional<std::vector<SectorBuffer>> image;
    std::vector<UnreadableSector> unreadable;
    bool trackRead = false;

    const int count = trackSectors(run.disks, drive);
    if (count == 0) {
        printGeometryError(run, drive, "verified");
        raiseExitLevel(run, 3);
    } else {
        run.screen.printLine("Verify track 0 from file for disk " + diskName(drive) + " :");
        run.screen.printLine(rulerTens);
        run.screen.printLine(rulerUnits);
        if (readOrReport(run, drive, 1, 3)) {
            track = readTrack(run, drive, count, unreadable);
            printDots(run, "  Track 0 ", track.size());
            trackRead = true;
            image = readTrackImage(run, name, count);
            if (image) {
                printDots(run, "   Backup ", image->size());
            } else {
                printInvalidImage(run, name);
                raiseExitLevel(run, 3);
            }
        }
    }

    if (!trackRead || !image) {
        run.screen.printLine("- Verify not complete; original or backup could not be read");
        raiseExitLevel(run, 3);
        return;
    }
    // The row of marks is the result: differences record no exit level. A sector that could not
    // be read from the disk was never compared, so it differs and the verify has failed.
    run.screen.print("Verifying ");
    std::vector<bool> unread(track.size(), false);
    for (const auto& u : unreadable) unread[static_cast<std::size_t>(u.sector - 1)] = true;
    std::vector<bool> equal(track.size());
    for (std::size_t i = 0; i < track.size(); ++i) equal[i] = !unread[i] && track[i] == (*image)[i];
    for (const bool same : equal) run.screen.print(same ? "." : "X");
    run.screen.endLine();
    commandReportOf(run).track0Compared(drive, equal);
    if (!unreadable.empty()) raiseExitLevel(run, 3);
}

} // namespace vardock
