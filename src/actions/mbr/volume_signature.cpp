#include <string>

#include "actions/mbr/mbr_actions.h"
#include "backup/backup_file.h"
#include "backup/backup_sector.h"
#include "core/exit.h"
#include "disk/partition_table.h"
#include "disk/sector_access.h"

namespace vardock {

void restoreVolumeBytes(Run& run, const std::string& disk, SourceKind target, const std::string& fileName,
                        std::uint8_t sector) {
    const std::uint8_t drive = biosDrive(disk);
    const bool fromSector = target == SourceKind::spareSector;
    const std::string file = fromSector ? std::string() : backupFileName(fileName, drive);
    const std::string source = fromSector ? "sector " + std::to_string(sector) : "file " + file;
    run.screen.printLine("Restore Volume Bytes for disk " + diskName(drive) + ", from " + source + " :");

    const SectorBuffer backup = fromSector ? readBackupSector(run, drive, sector) : readBackupFile(run, drive, file);
    SectorBuffer current;
    SectorBuffer fresh;
    if (backup.size() == sectorSize) {
        SectorRead mbr = readSector(run, drive, 0, 0, 1);
        if (mbr.status == statusSuccess) {
            current = mbr.data;
            fresh = current;
            fresh.replace(volumeBytesOffset, volumeBytesLength, backup, volumeBytesOffset, volumeBytesLength);
        } else {
            printDiskError(run, mbr.status);
            raiseExitLevel(run, 3);
        }
    } else {
        run.screen.printLine("- Error reading backup. Volume Bytes NOT restored from " + source);
        raiseExitLevel(run, 3);
    }

    const bool complete = backup.size() == sectorSize && current.size() == sectorSize && fresh.size() == sectorSize;
    if (!complete) {
        run.screen.printLine("- Error creating new MBR. Volume Bytes NOT restored from " + source);
        raiseExitLevel(run, 3);
        return;
    }
    const std::uint8_t status = writeSector(run, drive, 0, 0, 1, fresh);
    if (status != statusSuccess) {
        printDiskError(run, status);
        raiseExitLevel(run, 3);
        return;
    }
    run.screen.printLine("Volume Bytes restored from " + source);
}

void writeSignature(Run& run, const std::string& disk) {
    const std::uint8_t drive = biosDrive(disk);
    run.screen.printLine("Write 55AA to MBR for disk " + diskName(drive) + " :");
    SectorRead mbr = readSector(run, drive, 0, 0, 1);
    if (mbr.status != statusSuccess) {
        printDiskError(run, mbr.status);
        raiseExitLevel(run, 3);
        return;
    }
    mbr.data[signatureOffset] = '\x55';
    mbr.data[signatureOffset + 1] = '\xAA';
    const std::uint8_t status = writeSector(run, drive, 0, 0, 1, mbr.data);
    if (status != statusSuccess) {
        printDiskError(run, status);
        raiseExitLevel(run, 3);
        return;
    }
    run.screen.printLine("55AA written to MBR for disk " + diskName(drive));
}

} // namespace vardock
