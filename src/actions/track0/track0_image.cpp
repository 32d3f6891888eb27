/*
 * Reads track 0 from a disk or from an image file into a vector of sectors, where element k - 1
 * holds sector k. The two sources treat trouble differently: an unreadable disk sector still takes
 * its place in the result, while an image file of the wrong length is refused as a whole.
 */
#include "actions/track0/track0_image.h"

#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/sector_access.h"

namespace vardock {

std::string trackImageName(const std::string& fileName, Drive drive) {
    return fileName + "." + std::to_string(drive.bios());
}

int trackSectors(Disks& disks, Drive drive) {
    const std::optional<Geometry> geometry = biosGeometry(disks, drive);
    return geometry ? geometry->sectorsPerTrack : 0;
}

void printGeometryError(Run& run, Drive drive, const std::string& what) {
    run.screen.printLine("- Error retrieving disk geometry for disk " + std::to_string(drive.bios()) + ", track 0 not " +
                         what);
    tellDiskFailure(run, drive, DiskRequest::read);
}

std::vector<SectorBuffer> readTrack(Run& run, Drive drive, int count) {
    std::vector<UnreadableSector> unreadable;
    // The list of failures is dropped here; callers that must know which sectors failed use the
    // other overload.
    return readTrack(run, drive, count, unreadable);
}

std::vector<SectorBuffer> readTrack(Run& run, Drive drive, int count, std::vector<UnreadableSector>& unreadable) {
    std::vector<SectorBuffer> sectors;
    sectors.reserve(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
        SectorRead read = readSector(run.disks, drive, 0, 0, static_cast<std::uint8_t>(k));
        if (read.status != statusSuccess) unreadable.push_back({k, read.status});
        // Added even after a failed read, since skipping it would shift every later sector down
        // one position.
        sectors.push_back(std::move(read.data));
    }
    return sectors;
}

std::vector<SectorBuffer> splitSectors(const std::string& bytes) {
    std::vector<SectorBuffer> sectors;
    // Only whole sectors pass the test: 1300 bytes give two, at 0 and 512, as 1024 + 512 exceeds
    // 1300.
    for (std::size_t at = 0; at + sectorSize <= bytes.size(); at += sectorSize) {
        sectors.push_back(bytes.substr(at, sectorSize));
    }
    return sectors;
}

std::optional<std::vector<SectorBuffer>> readTrackImage(Run& run, const std::string& name, int count) {
    const std::uint64_t expected = static_cast<std::uint64_t>(count) * sectorSize;
    std::uint64_t length = 0;
    requireFile(run.files.fileLength(name, length));
    if (length != expected) return std::nullopt;
    std::string content;
    requireFile(run.files.readFile(name, content));
    // The file may have changed since its length was taken.
    if (content.size() != expected) return std::nullopt;
    return splitSectors(content);
}

} // namespace vardock
