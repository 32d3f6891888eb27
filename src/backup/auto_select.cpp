/*
 * Chooses where an MBR backup goes within track 0 and hands the image to writeBackupSector. With a
 * requested sector of 0, it first works out which spare sectors belong to a partition table,
 * partition or volume, then reads each spare sector and takes the highest that is both uniform and
 * unclaimed. The set of occupied sectors is built once and passed down, so the search does not
 * probe the disk again for every candidate. A sector named by the caller goes straight to the
 * write, without either check.
 */
#include "backup/auto_select.h"

#include <algorithm>
#include <optional>

#include "backup/backup_sector.h"
#include "backup/gpt_notices.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/dos_entries.h"
#include "disk/sector_access.h"
#include "disk/probed_signatures.h"
#include "disk/signatures.h"

namespace vardock {

namespace {

constexpr int blockLength = 64;

// Each 64-byte block holds one repeated byte value; the value may differ between blocks.
bool isUniformBlocks(const SectorBuffer& sector) {
    // A 512-byte sector gives block starts 0, 64 and so on to 448. A tail shorter than 64 bytes is
    // not compared, and an empty buffer counts as uniform.
    for (std::size_t block = 0; block + blockLength <= sector.size(); block += blockLength) {
        const char last = sector[block + blockLength - 1];
        for (std::size_t i = block; i < block + blockLength; ++i) {
            if (sector[i] != last) return false;
        }
    }
    return true;
}

// The highest blank sector of 2 to 10; an unreadable one costs a line and level 2.
std::optional<std::uint8_t> highestBlankSector(Run& run, Drive drive, const OccupiedSpareSectors& occupied) {
    std::optional<std::uint8_t> target;
    for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) {
        switch (classifyBackupSector(run, drive, s, occupied)) {
        case SectorClass::blank:
            // Sectors are visited in ascending order and a later hit replaces an earlier one: with
            // 4 and 7 blank, the target is first 4 and ends as 7.
            target = s;
            break;
        // The search goes on after a failed read, so a backup can still be written while the exit
        // level is raised.
        case SectorClass::unreadable:
            run.screen.printLine("- Could not read disk/sector");
            tellDiskFailure(run, drive, DiskRequest::read);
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
    // Zero and negative sizes fail the first test, so the division below gets a positive whole
    // multiple. The largest accepted size, 16384, gives sector 33, which fits the return type.
    if (logicalSectorSize < sectorSize || logicalSectorSize > largestBlock || logicalSectorSize % sectorSize != 0) {
        logicalSectorSize = sectorSize;
    }
    return static_cast<std::uint8_t>(logicalSectorSize / sectorSize + 1);
}

// The disk's sectors by LBA, as far as the BIOS addresses reach.
SectorSource biosSectors(Run& run, Drive drive, const Geometry& g) {
    // The returned function keeps a reference to run, so it must not outlive it; drive and
    // geometry are copied.
    return [&run, drive, g](std::uint64_t lba, std::uint8_t* out) {
        const std::uint64_t perTrack = static_cast<std::uint64_t>(g.sectorsPerTrack);
        const std::uint64_t heads = static_cast<std::uint64_t>(g.maxHead) + 1;
        // With 63 sectors per track and 255 heads, LBA 63 becomes cylinder 0, head 1, sector 1,
        // and LBA 16065 becomes cylinder 1, head 0, sector 1.
        const std::uint64_t cylinder = lba / perTrack / heads;
        // This must come before the cast to 16 bits below, which could otherwise wrap a large
        // cylinder to a low one and read the wrong sector.
        if (cylinder > static_cast<std::uint64_t>(g.maxCylinder)) return false;
        const SectorRead read = readSector(run.disks, drive, static_cast<std::uint16_t>(cylinder),
                                           static_cast<std::uint16_t>(lba / perTrack % heads),
                                           static_cast<std::uint8_t>(lba % perTrack + 1));
        if (read.status != statusSuccess) return false;
        std::copy(read.data.begin(), read.data.end(), out);
        return true;
    };
}

// What the system's probe finds on the disk; nothing without one.
std::vector<ProbedSignature> probedSignatures(Run& run, Drive drive) {
    if (run.signatureProbe == nullptr) return {};
    return run.signatureProbe->signatures(drive.disk());
}

} // namespace

OccupiedSpareSectors occupiedSpareSectors(Run& run, Drive drive) {
    OccupiedSpareSectors occupied;
    // A GUID table settles the matter for all spare sectors, so the partition and signature
    // searches are skipped. The flag byGpt lets backupToSector explain the refusal.
    if (holdsGuidPartitionTable(run, drive)) {
        for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) occupied.sectors.set(s);
        occupied.byGpt = true;
        return occupied;
    }
    const std::optional<Geometry> geometry = biosGeometry(run.disks, drive);
    // A maxHead of -1 would make the head count in biosSectors 0 and divide by it. Without usable
    // geometry nothing is marked, and classification rests on the bytes alone.
    if (!geometry || geometry->maxHead < 0 || geometry->maxCylinder < 0) return occupied;
    const SectorSource disk = cached(biosSectors(run, drive, *geometry));
    const std::vector<DosEntry> entries = dosEntries(disk, static_cast<unsigned>(run.disks.logicalSectorSize(drive.disk())));
    const std::vector<ProbedSignature> probed = probedSignatures(run, drive);
    // The range is in LBAs: 0 to 9 are sectors 1 to 10. Sector 1 is included because a volume that
    // starts there can extend over the spare sectors.
    const std::vector<FoundSignature> volumes = withProbedVolumes(signaturesStartingIn(disk, 0, lastSpareSector - 1), probed);
    for (std::uint8_t s = firstSpareSector; s <= lastSpareSector; ++s) {
        // Sectors count from 1 and LBAs from 0, so sector 2 is tested as LBA 1 and sector 10 as
        // LBA 9.
        const std::uint64_t lba = s - 1u;
        const bool inPartition = std::any_of(entries.begin(), entries.end(), [&](const DosEntry& e) { return e.holds(lba); }) ||
                                 probedPartitionHolds(probed, lba);
        const bool inVolume = std::any_of(volumes.begin(), volumes.end(), [&](const FoundSignature& v) { return v.holds(lba); });
        if (inPartition || inVolume) occupied.sectors.set(s);
    }
    return occupied;
}

bool holdsGuidPartitionTable(Run& run, Drive drive) {
    const int blockSize = run.disks.logicalSectorSize(drive.disk());
    const auto headerAt = [&run, drive](std::uint8_t sector) {
        const SectorRead header = readSector(run.disks, drive, 0, 0, sector);
        // Only the 8-byte signature is compared, so a header that is damaged elsewhere still keeps
        // the spare sectors from use. A failed read counts as no header.
        return header.status == statusSuccess && header.data.compare(0, 8, "EFI PART") == 0;
    };
    if (headerAt(guidHeaderSector(blockSize))) return true;
    // An image file of a disk of 4096-byte blocks reports 512-byte ones and keeps the header at
    // sector 9.
    return blockSize == sectorSize && headerAt(guidHeaderSector(4096));
}

SectorClass classifyBackupSector(Run& run, Drive drive, std::uint8_t sector, const OccupiedSpareSectors& occupied) {
    SectorRead read = readSector(run.disks, drive, 0, 0, sector);
    // The read result is judged first, so an occupied sector that cannot be read is still reported
    // as unreadable.
    if (read.status != statusSuccess) return SectorClass::unreadable;
    if (!isUniformBlocks(read.data) || occupied.holds(sector)) return SectorClass::notBlank;
    return SectorClass::blank;
}

void backupToSector(Run& run, const SectorBuffer& image, std::uint8_t requestedSector, Drive drive) {
    std::optional<std::uint8_t> target;
    OccupiedSpareSectors occupied;
    if (requestedSector == 0) {
        occupied = occupiedSpareSectors(run, drive);
        target = highestBlankSector(run, drive, occupied);
    } else {
        run.screen.printLine("Target sector is user specified at sector " + std::to_string(requestedSector));
        target = requestedSector;
    }
    if (target) {
        writeBackupSector(run, image, drive, *target);
    } else {
        run.screen.printLine("- No free target sector found. No backup written");
        // The target can be empty only after the automatic search, so occupied has been filled in
        // by then.
        if (occupied.byGpt) tellGptSectors(run, drive);
        raiseExitLevel(run, 2);
    }
}

} // namespace vardock
