#include "backup/mbr_source.h"

#include "backup/backup_file.h"
#include "backup/backup_sector.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "core/text.h"
#include "disk/partition_table.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

constexpr std::uint8_t mbrSector = 1;
// A disk that does not take a new MBR: the MBR may be damaged now.
constexpr std::uint8_t diskWriteLevel = 3;
// Neither a sector nor a file backup that cannot be read raises less than this: both say why
// they fail and raise level 2 before the reader's own line.
constexpr std::uint8_t levelOfBackupReport = 2;

// How one command reports an MBR image it cannot load.
struct ReadFailureReport {
    // After the disk error line, when the disk's MBR cannot be read.
    std::uint8_t diskReadLevel;
    // After the backup's own report, when a backup cannot be read; placeNamed adds the backup's
    // place ("sector 5", "file MBR_BACK.128") to the end of the line. A level of 0 adds none.
    const char* backupFailureLine;
    bool placeNamed;
    std::uint8_t backupFailureLevel;
};

// Every difference between the rows is deliberate: each is the output that scripts and users
// of the command have always seen, and tests pin them. Do not make them agree.
ReadFailureReport reportOf(MbrReader reader) {
    switch (reader) {
    case MbrReader::backupMbr:
        // Reads only the disk (the backup fields are unused). Level 2, not 3: nothing has been
        // written when the MBR cannot be read for a backup.
        return {2, "", false, 0};
    case MbrReader::restoreMbr:
        // Reads only a backup (the disk level is unused). Level 3 and a line saying what was not
        // done: the command was to repair the MBR, and it stays as it was.
        return {3, "- Error reading backup. MBR NOT restored from ", true, 3};
    case MbrReader::verifyMbr:
        // Level 3 for either read: the verdict the command exists for is not given.
        return {3, "- Error reading backup. MBR backup NOT verified for ", true, 3};
    case MbrReader::mbrEdit:
        // A disk MBR that cannot be read is level 3 as the failed write would be; the backup
        // line names no place, the header above it already did, and adds no level to the 2 of
        // the backup's report.
        return {3, "- Error reading backup", false, levelOfBackupReport};
    case MbrReader::tableEditor:
        // Says "sector" for a backup file too, and raises no level of its own: the editor
        // leaves the level to the backup's report (2).
        return {3, "- Error reading backup sector", false, 0};
    case MbrReader::showMbr:
        // Only shows: level 2 for the disk too. Says "sector" for a backup file too.
        return {2, "- Error reading backup sector", false, levelOfBackupReport};
    case MbrReader::restoreVolumeBytes:
        // As RST: the disk is not repaired. The action adds "- Error creating new MBR." after it.
        return {3, "- Error reading backup. Volume Bytes NOT restored from ", true, 3};
    case MbrReader::writeSignature:
        break;
    }
    // 55AA reads only the disk, which it is about to write: level 3. The backup fields are unused.
    return {3, "", false, 0};
}

std::optional<SectorBuffer> loadBackup(Run& run, Drive drive, const Source& source) {
    SectorBuffer image = source.kind == SourceKind::spareSector
                             ? readBackupSector(run, drive, source.sector)
                             : readBackupFile(run, drive, backupFileName(source.fileName, drive));
    if (image.size() != sectorSize) return std::nullopt;
    return image;
}

} // namespace

void warnOfAnotherDisk(Run& run, Drive drive, const Source& source, const SectorBuffer& backup, const SectorBuffer& disk) {
    if (source.kind != SourceKind::file || run.failureReport == nullptr) return;
    const std::uint32_t backupIdentifier = diskIdentifierOf(backup);
    const std::uint32_t diskIdentifier = diskIdentifierOf(disk);
    if (backupIdentifier == 0 || diskIdentifier == 0 || backupIdentifier == diskIdentifier) return;
    run.failureReport->fileWarning(backupFileName(source.fileName, drive),
                                   "a backup of another disk: its disk identifier is " + hexDigits(backupIdentifier, 8) +
                                       ", disk " + diskName(drive) + " has " + hexDigits(diskIdentifier, 8));
}

void warnOfAnotherDisk(Run& run, Drive drive, const Source& source, const SectorBuffer& backup) {
    if (source.kind != SourceKind::file || run.failureReport == nullptr || diskIdentifierOf(backup) == 0) return;
    const SectorRead now = readSector(run.disks, drive, 0, 0, mbrSector);
    if (now.status == statusSuccess) warnOfAnotherDisk(run, drive, source, backup, now.data);
}

std::string backupPlace(const Source& source, Drive drive) {
    if (source.kind == SourceKind::spareSector) return "sector " + std::to_string(source.sector);
    return "file " + backupFileName(source.fileName, drive);
}

std::optional<SectorBuffer> loadMbr(Run& run, Drive drive, const Source& source, MbrReader reader) {
    const ReadFailureReport report = reportOf(reader);
    if (source.kind == SourceKind::original) return readOrReport(run, drive, mbrSector, report.diskReadLevel);
    std::optional<SectorBuffer> image = loadBackup(run, drive, source);
    if (!image) {
        run.screen.printLine(report.backupFailureLine + (report.placeNamed ? backupPlace(source, drive) : ""));
        raiseExitLevel(run, report.backupFailureLevel);
    }
    return image;
}

bool storeMbr(Run& run, Drive drive, const Source& source, const SectorBuffer& image) {
    switch (source.kind) {
    case SourceKind::original:
        return writeOrReport(run, drive, mbrSector, image, diskWriteLevel);
    case SourceKind::spareSector:
        return writeBackupSector(run, image, drive, source.sector);
    case SourceKind::file:
        break;
    }
    return writeBackupFile(run, image, backupFileName(source.fileName, drive), drive);
}

} // namespace vardock
