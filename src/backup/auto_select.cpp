#include "backup/auto_select.h"

#include <optional>

#include "backup/backup_sector.h"
#include "core/exit.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

constexpr int blockLength = 64;

// Each 64-byte block holds one repeated byte value; the value may differ between blocks.
bool isUniformBlocks(const SectorBuffer& sector) {
    for (std::size_t block = 0; block + blockLength <= sector.size(); block += blockLength) {
        const char last = sector[block + blockLength - 1];
        for (std::size_t i = block; i < block + blockLength; ++i) {
            if (sector[i] != last) return false;
        }
    }
    return true;
}

// The highest blank sector of 2 to 10; an unreadable one costs a line and level 2.
std::optional<std::uint8_t> highestBlankSector(Run& run, std::uint8_t drive) {
    std::optional<std::uint8_t> target;
    const bool guidPartitionTable = holdsGuidPartitionTable(run, drive);
    for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) {
        switch (classifyBackupSector(run, drive, s, guidPartitionTable)) {
        case SectorClass::blank:
            target = s;
            break;
        case SectorClass::unreadable:
            run.screen.printLine("- Could not read disk/sector");
            raiseExitLevel(run, 2);
            break;
        case SectorClass::notBlank:
            break;
        }
    }
    return target;
}

// The header sits in logical block 1: the 512-byte sector (counted from 1) where that block
// starts, sector 2 for 512-byte blocks and sector 9 for 4096-byte ones. A block size that is
// no whole number of sectors or reaches past track 0 is taken as 512.
std::uint8_t guidHeaderSector(int logicalSectorSize) {
    constexpr int largestBlock = 32 * sectorSize;
    if (logicalSectorSize < sectorSize || logicalSectorSize > largestBlock || logicalSectorSize % sectorSize != 0) {
        logicalSectorSize = sectorSize;
    }
    return static_cast<std::uint8_t>(logicalSectorSize / sectorSize + 1);
}

} // namespace

bool holdsGuidPartitionTable(Run& run, std::uint8_t drive) {
    SectorRead header = readSector(run, drive, 0, 0, guidHeaderSector(run.disks.logicalSectorSize(diskOfDrive(drive))));
    return header.status == statusSuccess && header.data.compare(0, 8, "EFI PART") == 0;
}

SectorClass classifyBackupSector(Run& run, std::uint8_t drive, std::uint8_t sector, bool onGuidPartitionTable) {
    SectorRead read = readSector(run, drive, 0, 0, sector);
    if (read.status != statusSuccess) return SectorClass::unreadable;
    if (!isUniformBlocks(read.data) || onGuidPartitionTable) return SectorClass::notBlank;
    return SectorClass::blank;
}

void backupToSector(Run& run, const SectorBuffer& image, std::uint8_t requestedSector, std::uint8_t drive) {
    std::optional<std::uint8_t> target;
    if (requestedSector == 0) {
        target = highestBlankSector(run, drive);
    } else {
        run.screen.printLine("Target sector is user specified at sector " + std::to_string(requestedSector));
        target = requestedSector;
    }
    if (target) {
        writeBackupSector(run, image, drive, *target);
    } else {
        run.screen.printLine("- No free target sector found. No backup written");
        raiseExitLevel(run, 2);
    }
}

} // namespace vardock
