// RT0 writes an image file back onto track 0; VT0 compares track 0 with the file sector by
// sector. Both take a file only when it is exactly as long as the disk's track. A restored
// track 0 that holds a valid primary GPT takes the backup copy at the disk's end along, so
// that the disk holds one table.
#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_image.h"
#include "backup/gpt_notices.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/disk_gpt.h"
#include "disk/gpt_scan.h"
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

// What the restored track 0 means for the disk's GPT.
enum class RestoredGpt {
    none,            // no protective MBR in the image
    oneTable,        // the backup at the disk's end already matches the restored primary
    backupRebuilt,   // the backup is rewritten from the restored primary
    damagedPrimary,  // the image's primary GPT is not valid
    doesNotFit,      // the restored table does not fit the disk as it is (size, place, protective entry)
};

struct GptAfterRestore {
    RestoredGpt kind = RestoredGpt::none;
    std::vector<SectorWrite> backupWrites;  // for backupRebuilt
    std::string why;                        // for doesNotFit
};

std::string problemNames(const GptRepairPlan& plan) {
    std::string names;
    for (const GptProblem p : plan.problems) names += (names.empty() ? "" : ", ") + gptProblemName(p);
    return names;
}

// The disk as it will be after the restore, judged as a repair judges it: when the only
// sectors a repair would write lie past track 0, they are the backup copy, rebuilt from the
// restored primary. Anything more (the disk changed size, the protective entry) is left to
// --repair-gpt, which shows it first.
GptAfterRestore gptAfterRestore(Run& run, Drive drive, const std::vector<SectorBuffer>& image) {
    const std::map<std::uint64_t, SectorBytes> track = trackSectorMap(image);
    // Only a restored protective MBR brings a GPT along; any other track leaves the disk's GPT
    // as it is, and nothing past the track is read for it.
    if (track.empty() || !hasProtectiveMbr(track.begin()->second)) return {};
    const std::optional<GptRepairPlan> plan = gptRepairPlanOf(run.disks, drive.disk(), track);
    if (!plan || !plan->behindProtectiveMbr()) return {};
    if (plan->outcome == GptRepairOutcome::noValidCopy || plan->has(GptProblem::primaryDamaged)) {
        return {RestoredGpt::damagedPrimary, {}, {}};
    }
    if (plan->outcome == GptRepairOutcome::healthy) return {RestoredGpt::oneTable, {}, {}};
    if (plan->outcome == GptRepairOutcome::partitionCut) {
        return {RestoredGpt::doesNotFit, {}, "partition " + std::to_string(plan->cutPartition) + " would end past the disk"};
    }
    const bool pastTrack0Only = plan->writes.begin()->first >= image.size();
    if (!pastTrack0Only) return {RestoredGpt::doesNotFit, {}, problemNames(*plan)};
    GptAfterRestore after{RestoredGpt::backupRebuilt, {}, {}};
    for (const auto& [sector, bytes] : plan->writes) after.backupWrites.push_back(SectorWrite{sector, bytes});
    return after;
}

// Writes the rebuilt backup copy; a sector that fails is told and ends the run with level 3.
bool writeBackupGpt(Run& run, Drive drive, const std::vector<SectorWrite>& writes) {
    for (const SectorWrite& w : writes) {
        if (const std::uint8_t status = run.disks.writeAbsolute(drive.disk(), w.sector, w.data); status != statusSuccess) {
            tellBackupGptNotWritten(run, drive, w.sector, status);
            raiseExitLevel(run, 3);
            return false;
        }
    }
    return true;
}

void tellGptAfterRestore(Run& run, Drive drive, const GptAfterRestore& gpt) {
    switch (gpt.kind) {
    case RestoredGpt::backupRebuilt: tellBackupGptRebuilt(run, drive, gpt.backupWrites.size()); break;
    case RestoredGpt::damagedPrimary: tellRestoredPrimaryDamaged(run, drive); break;
    case RestoredGpt::doesNotFit: tellRestoredGptDoesNotFit(run, drive, gpt.why); break;
    case RestoredGpt::none: tellRemainingBackupGpt(run, drive); break;
    case RestoredGpt::oneTable: break;
    }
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
    // writes, the backup GPT's included, are judged as a whole first: a refused restore writes
    // none of them.
    const GptAfterRestore gpt = gptAfterRestore(run, drive, *image);
    std::vector<Track0Write> plan;
    for (int k = 1; k <= count; ++k) plan.push_back(Track0Write{static_cast<std::uint8_t>(k), (*image)[static_cast<std::size_t>(k - 1)]});
    const std::uint8_t planned = planTrack0Writes(run.disks, drive, plan, gpt.backupWrites);
    bool trackRestored = planned == statusSuccess;
    for (const Track0Write& w : plan) {
        const int k = w.sector;
        const std::uint8_t status = planned != statusSuccess ? planned : writeSector(run.disks, drive, 0, 0, w.sector, w.data);
        if (status != statusSuccess) {
            run.screen.printLine("Error restoring sector " + std::to_string(k) + " to disk " + diskName(drive));
            trackRestored = false;
            tellDiskFailure(run, drive, DiskRequest::write);
            raiseExitLevel(run, 3);
        }
    }
    // The backup copy follows a primary that was restored whole.
    const bool gptWritten = trackRestored && writeBackupGpt(run, drive, gpt.backupWrites);
    run.screen.printLine("Restore track 0 for disk " + diskName(drive) + " from file " + name + " finished");
    if (gptWritten) tellGptAfterRestore(run, drive, gpt);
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
    tellBackupGptState(run, drive);
}

} // namespace vardock
