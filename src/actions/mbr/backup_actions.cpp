// BCK, RST, VFY, CHK, LST, CLR and NEW: MBR backups in spare sectors and in files.
#include <functional>
#include <optional>
#include <vector>

#include "actions/mbr/mbr_actions.h"
#include "backup/auto_select.h"
#include "backup/backup_sector.h"
#include "backup/mbr_source.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

// Runs the procedure for the drive of a single disk, or, for all disks, for every drive marked
// present, with a "No disk at port" line for each one that is not.
void forEachDrive(Run& run, DiskSelector disk, const std::function<void(Drive)>& procedure) {
    // A single disk goes straight to the procedure with no check that it is present, so each
    // procedure has to cope with a drive that does not answer.
    if (!disk.isAll()) {
        procedure(Drive::ofDisk(disk.number()));
        return;
    }
    forEachPresentDrive(run.screen, run.state.presentDisks, procedure);
}

// std::to_string widens the byte to int, so sector 5 gives the text "5" and not the character with
// code 5.
std::string sectorText(std::uint8_t sector) { return std::to_string(sector); }

// The status is tested first because after a failed read the buffer does not hold the sector's
// bytes, and its ending would prove nothing.
bool holdsBackup(const SectorRead& read) { return read.status == statusSuccess && endsInBackupMarker(read.data); }

// Carries no closing punctuation: listDrive prints it as a whole line, while clearDrive leaves the
// line open and adds the result of the wipe.
std::string backupFoundLine(std::uint8_t sector, Drive drive) {
    return "Backup found at sector " + sectorText(sector) + ", on disk " + diskName(drive);
}

void backupDrive(Run& run, Drive drive, const Source& target) {
    const bool toSector = target.kind == SourceKind::spareSector;
    run.screen.printLine(std::string(toSector ? "Backup MBR to sector for disk " : "Backup MBR to file for disk ") +
                         diskName(drive) + " :");
    // The MBR is in memory before the target is touched, so a failed read leaves an earlier backup
    // as it was.
    const std::optional<SectorBuffer> mbr = loadMbr(run, drive, diskMbr(), MbrReader::backupMbr);
    if (!mbr) return;
    // To a sector, the backup first picks its sector: the highest blank one, or the one named.
    if (toSector) {
        backupToSector(run, *mbr, target.sector, drive);
    } else {
        // The kind is set to file outright, so whatever other kind the target has, this path
        // cannot write back over the disk's own MBR.
        storeMbr(run, drive, Source{SourceKind::file, target.sector, target.fileName}, *mbr);
    }
}

void checkDrive(Run& run, Drive drive) {
    run.screen.printLine("Check sectors for MBR backup auto-select for disk " + diskName(drive) + " :");
    // Worked out once per drive, then used twice: to classify each sector and, further down, to
    // tell why one is not blank.
    const OccupiedSpareSectors occupied = occupiedSpareSectors(run, drive);
    for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) {
        switch (classifyBackupSector(run, drive, s, occupied)) {
        case SectorClass::blank:
            run.screen.printLine("Sector " + sectorText(s) + " free for MBR backup use");
            commandReportOf(run).spareSector(drive, {s, SpareSectorState::free});
            break;
        case SectorClass::notBlank:
            run.screen.printLine("Sector " + sectorText(s) + " is not blank, will not be auto-selected for MBR backup");
            // The screen has one wording for both cases; only the report separates a sector held
            // by something known from one that merely contains data.
            commandReportOf(run).spareSector(drive, {s, occupied.holds(s) ? SpareSectorState::inUse : SpareSectorState::notBlank});
            break;
        case SectorClass::unreadable:
            run.screen.printLine("- Could not read disk/sector");
            commandReportOf(run).spareSector(drive, {s, SpareSectorState::unreadable});
            tellDiskFailure(run, drive, DiskRequest::read);
            // The break leaves the switch, not the loop: the remaining sectors are still checked,
            // and the raised exit level is what remembers the failure.
            raiseExitLevel(run, 2);
            break;
        }
    }
    commandReportOf(run).done(drive);
}

void listDrive(Run& run, Drive drive) {
    int found = 0;
    run.screen.printLine("List MBR backups on sectors for disk " + diskName(drive) + " :");
    for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) {
        // An empty result skips just this sector, so one bad sector does not hide backups in later
        // ones.
        const std::optional<SectorBuffer> read = readOrReport(run, drive, s, 2);
        if (read && endsInBackupMarker(*read)) {
            run.screen.printLine(backupFoundLine(s, drive));
            commandReportOf(run).backupFound(drive, s);
            ++found;
        }
    }
    // Asked after the reads, since a disk named singly arrives here unchecked. An absent drive
    // gets no count line and no done report, because "No MBR backups found" would be a claim about
    // sectors nobody could read.
    if (!drivePresent(run.state.presentDisks, drive)) return;
    if (found == 0) {
        run.screen.printLine("- No MBR backups found on disk " + diskName(drive));
    } else {
        run.screen.printLine(std::to_string(found) + " MBR backup(s) found on disk " + diskName(drive));
    }
    commandReportOf(run).done(drive);
}

void clearDrive(Run& run, Drive drive) {
    run.screen.printLine("Clear MBR backups from sectors for disk " + diskName(drive) + " :");
    // A trial read: if the first spare sector fails, the drive is left alone. It is needed because
    // the search below passes over unreadable sectors silently.
    if (!readOrReport(run, drive, firstSpareSector, 2)) return;
    // Every backup sector is found before any is wiped, so that the wipes are judged as a whole.
    std::vector<Track0Write> wipes;
    for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) {
        // An unreadable sector keeps the 41h fill and is passed over.
        if (holdsBackup(readSector(run.disks, drive, 0, 0, s))) wipes.push_back(Track0Write{s, SectorBuffer(sectorSize, '\0')});
    }
    // One status for the whole batch, obtained before the first write. An empty batch skips the
    // planning and counts as success.
    const std::uint8_t planned = wipes.empty() ? statusSuccess : planTrack0Writes(run.disks, drive, wipes);
    for (const Track0Write& wipe : wipes) {
        const std::uint8_t s = wipe.sector;
        run.screen.print(backupFoundLine(s, drive));
        commandReportOf(run).backupFound(drive, s);
        // A refused plan stands in for the status of every write. With two backups found, both are
        // listed, each followed by the same error, and writeSector is not called. With an accepted
        // plan, a failed write does not stop the wipes after it.
        const std::uint8_t status = planned != statusSuccess ? planned : writeSector(run.disks, drive, 0, 0, s, wipe.data);
        if (status == statusSuccess) {
            run.screen.printLine(", wiped");
        } else {
            // The found line is still open at this point and must be ended, or the error would run
            // on behind it.
            run.screen.endLine();
            printDiskError(run.screen, status);
            tellDiskFailure(run, drive, DiskRequest::write);
            raiseExitLevel(run, 2);
        }
    }
    commandReportOf(run).done(drive);
}

} // namespace

void backupMbr(Run& run, DiskSelector disk, const Source& target) {
    forEachDrive(run, disk, [&](Drive drive) { backupDrive(run, drive, target); });
}

// Needs a selector that names one disk: number() is taken without the isAll() test that
// forEachDrive makes. The same holds for verifyMbr and newBlankBackupFile.
void restoreMbr(Run& run, DiskSelector disk, const Source& source) {
    const Drive drive = Drive::ofDisk(disk.number());
    const std::string place = backupPlace(source, drive);
    run.screen.printLine("Restore MBR for disk " + diskName(drive) + ", from " + place + " :");
    const std::optional<SectorBuffer> image = loadMbr(run, drive, source, MbrReader::restoreMbr);
    if (!image) return;
    // Comes before the write so that the warning precedes the change, but it returns nothing that
    // is tested here, so the restore goes on.
    warnOfAnotherDisk(run, drive, source, *image);
    if (!storeMbr(run, drive, diskMbr(), *image)) return;
    run.screen.printLine("MBR restored from " + place);
    commandReportOf(run).done(drive);
}

void verifyMbr(Run& run, DiskSelector disk, const Source& source) {
    const Drive drive = Drive::ofDisk(disk.number());
    run.screen.printLine("Verify MBR for disk " + diskName(drive) + ", from " + backupPlace(source, drive) + " :");
    const std::optional<SectorBuffer> image = loadMbr(run, drive, source, MbrReader::verifyMbr);
    if (!image) return;
    // Read only once the backup has loaded; if either image is missing there is no comparison and
    // no verdict.
    const std::optional<SectorBuffer> mbr = loadMbr(run, drive, diskMbr(), MbrReader::verifyMbr);
    if (!mbr) return;
    warnOfAnotherDisk(run, drive, source, *image, *mbr);
    // Reported ahead of the test so that both outcomes reach the report, with the disk's MBR first
    // and the backup second.
    commandReportOf(run).compared(drive, *mbr, *image);
    // Compares the buffers in full, so a single differing byte, in the boot code or in the
    // partition table, counts as not identical.
    if (*mbr == *image) {
        run.screen.printLine("MBR and Backup are identical");
    } else {
        run.screen.printLine("- MBR and Backup are NOT identical");
        raiseExitLevel(run, 2);
    }
}

void checkBackupSectors(Run& run, DiskSelector disk) {
    forEachDrive(run, disk, [&](Drive drive) { checkDrive(run, drive); });
}

void listBackupSectors(Run& run, DiskSelector disk) {
    forEachDrive(run, disk, [&](Drive drive) { listDrive(run, drive); });
}

// Each drive is planned and wiped separately, so a refusal on one does not hold back the next.
void clearBackupSectors(Run& run, DiskSelector disk) {
    forEachDrive(run, disk, [&](Drive drive) { clearDrive(run, drive); });
}

void newBlankBackupFile(Run& run, DiskSelector disk, const std::string& fileName) {
    const Drive drive = Drive::ofDisk(disk.number());
    run.screen.printLine("Write blank MBR backup file for disk " + diskName(drive) + " :");
    // No sector is read for this: the image is 512 zero bytes made in memory, stored by the same
    // call that backupDrive uses for a file.
    storeMbr(run, drive, Source{SourceKind::file, 0, fileName}, SectorBuffer(sectorSize, '\0'));
}

} // namespace vardock
