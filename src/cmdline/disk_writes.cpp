/*
 * Sorts the commands into those that write sectors whatever their source, those that do so unless
 * the source is a file, and those answered with false.
 */
#include "cmdline/disk_writes.h"

namespace vardock {

bool writesDisk(const Request& request) {
    const bool toSectors = request.source.kind != SourceKind::file;
    switch (request.command) {
    case Command::restoreMbr:
    case Command::clearSectors:
    case Command::restoreTrack0:
    case Command::wipeTrack0:
    case Command::cleanTrack0:
    case Command::restoreVolumeBytes:
    case Command::writeSignature:
        // The source is not asked here: RST from a backup file still writes the MBR.
        return true;
    case Command::backupMbr:
    case Command::wipeMbr:
    case Command::blankTable:
    case Command::blankBootCode:
    case Command::refreshBootCode:
    case Command::zapVolumeBytes:
    case Command::changeAttributes:
        return toSectors;
    case Command::none:
    case Command::help:
    case Command::verifyMbr:
    case Command::checkSectors:
    case Command::listSectors:
    case Command::saveTrack0:
    case Command::verifyTrack0:
    case Command::dumpTrack0:
    case Command::newBackupFile:
    case Command::displayMbr:
    case Command::dumpMbr:
    case Command::editTable:
        return false;
    }
    // Reached only by a value without a case above; with no default in the switch, compilers can
    // warn of a command left out.
    return false;
}

} // namespace vardock
