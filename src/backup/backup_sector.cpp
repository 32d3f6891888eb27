/*
 * Converts an MBR image to and from its stored form by exchanging the last two bytes, and moves
 * that form to and from one sector of track 0. Writing puts the marker in place of the signature,
 * and reading accepts a sector only with that marker before restoring 55h AAh. The image's own
 * last two bytes are not kept.
 */
#include "backup/backup_sector.h"

#include <optional>

#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/partition_table.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

constexpr char signatureFirst = '\x55';
constexpr char signatureSecond = '\xAA';

} // namespace

bool endsInBackupMarker(const SectorBuffer& image) {
    // The size test comes first so that both offsets exist. Without the casts, BBh in a signed
    // char would be -69 and never equal 187.
    return image.size() == sectorSize &&
           static_cast<unsigned char>(image[signatureOffset]) == backupMarker[0] &&
           static_cast<unsigned char>(image[signatureOffset + 1]) == backupMarker[1];
}

SectorBuffer backupForm(const SectorBuffer& image) {
    SectorBuffer stored = image;
    // Pads a short image with zeros and cuts a long one, so the two marker writes stay in range.
    stored.resize(sectorSize, '\0');
    stored[signatureOffset] = static_cast<char>(backupMarker[0]);
    stored[signatureOffset + 1] = static_cast<char>(backupMarker[1]);
    return stored;
}

SectorBuffer withSignature(const SectorBuffer& storedImage) {
    SectorBuffer image = storedImage;
    image.resize(sectorSize, '\0');
    image[signatureOffset] = signatureFirst;
    image[signatureOffset + 1] = signatureSecond;
    return image;
}

bool writeBackupSector(Run& run, const SectorBuffer& image, Drive drive, std::uint8_t sector) {
    const std::string number = std::to_string(sector);
    run.screen.printLine("Target is sector " + number);
    // Callers pass the image with either ending, since the conversion happens here.
    if (writeSector(run.disks, drive, 0, 0, sector, backupForm(image)) == statusSuccess) {
        run.screen.printLine("Backup written to sector " + number);
        commandReportOf(run).stored(drive, StoredPlace{sector, std::nullopt}, true);
        return true;
    }
    run.screen.printLine("- Backup NOT written to sector " + number);
    commandReportOf(run).stored(drive, StoredPlace{sector, std::nullopt}, false);
    tellDiskFailure(run, drive, DiskRequest::write);
    raiseExitLevel(run, 2);
    return false;
}

SectorBuffer readBackupSector(Run& run, Drive drive, std::uint8_t sector) {
    const std::optional<SectorBuffer> stored = readOrReport(run, drive, sector, 2);
    // Empty means failure here and for a missing marker alike, so callers must test for it before
    // using the image.
    if (!stored) return SectorBuffer();
    run.screen.print("Validating MBR backup...");
    if (endsInBackupMarker(*stored)) {
        run.screen.printLine("Ok");
        return withSignature(*stored);
    }
    run.screen.endLine();
    run.screen.printLine("- Backup MBR validate failed;");
    run.screen.printLine("  Sector " + std::to_string(sector) + " does not contain valid MBR backup");
    raiseExitLevel(run, 2);
    return SectorBuffer();
}

} // namespace vardock
