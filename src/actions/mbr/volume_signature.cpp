/*
 * Two small repairs of a disk's MBR, both done by reading the current sector, changing a few bytes
 * in memory and storing the whole sector again. Either one reports completion only after storeMbr
 * has succeeded.
 */
#include <optional>
#include <string>

#include "actions/mbr/mbr_actions.h"
#include "backup/mbr_source.h"
#include "core/exit.h"
#include "disk/partition_table.h"

namespace vardock {

void restoreVolumeBytes(Run& run, DiskSelector disk, const Source& source) {
    const Drive drive = Drive::ofDisk(disk.number());
    const std::string place = backupPlace(source, drive);
    run.screen.printLine("Restore Volume Bytes for disk " + diskName(drive) + ", from " + place + " :");

    const std::optional<SectorBuffer> backup = loadMbr(run, drive, source, MbrReader::restoreVolumeBytes);
    std::optional<SectorBuffer> fresh;
    // The disk is read only once the backup is in hand, so an empty fresh covers both failures and
    // *backup is valid below the check.
    if (backup) fresh = loadMbr(run, drive, diskMbr(), MbrReader::restoreVolumeBytes);
    if (!fresh) {
        // Either read failed: this second line follows the first's report on purpose.
        run.screen.printLine("- Error creating new MBR. Volume Bytes NOT restored from " + place);
        raiseExitLevel(run, 3);
        return;
    }
    // Copies offsets 440-443 to the same place in the current MBR; its boot code and partition
    // table stay as read from the disk.
    fresh->replace(volumeBytesOffset, volumeBytesLength, *backup, volumeBytesOffset, volumeBytesLength);
    if (!storeMbr(run, drive, diskMbr(), *fresh)) return;
    run.screen.printLine("Volume Bytes restored from " + place);
    commandReportOf(run).done(drive);
}

void writeSignature(Run& run, DiskSelector disk) {
    const Drive drive = Drive::ofDisk(disk.number());
    run.screen.printLine("Write 55AA to MBR for disk " + diskName(drive) + " :");
    std::optional<SectorBuffer> mbr = loadMbr(run, drive, diskMbr(), MbrReader::writeSignature);
    if (!mbr) return;
    (*mbr)[signatureOffset] = '\x55';
    (*mbr)[signatureOffset + 1] = '\xAA';
    if (!storeMbr(run, drive, diskMbr(), *mbr)) return;
    run.screen.printLine("55AA written to MBR for disk " + diskName(drive));
    commandReportOf(run).done(drive);
}

} // namespace vardock
