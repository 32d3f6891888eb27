#pragma once
// What the track 0 actions share: the image file name, the geometry query, reading the track
// and reading an image file of an expected length.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drive.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// The track buffer holds at most 63 sectors, the most sectors per track a BIOS reports.
inline constexpr int trackCapacity = 63;

// fileName + "." + the BIOS drive number, for example TRACK0.128.
std::string trackImageName(const std::string& fileName, Drive drive);

// The sectors per track of the drive as the BIOS reports them; 0 when the query fails.
int trackSectors(Disks& disks, Drive drive);
// "- Error retrieving disk geometry for disk " + drive + ", track 0 not " + what.
void printGeometryError(Run& run, Drive drive, const std::string& what);

// Sectors 1 to count of cylinder 0, head 0, each as readSector returns it: a sector that cannot
// be read keeps the 41h fill.
std::vector<SectorBuffer> readTrack(Run& run, Drive drive, int count);

struct UnreadableSector {
    int sector;
    std::uint8_t status;
};
// The same, also telling which sectors could not be read.
std::vector<SectorBuffer> readTrack(Run& run, Drive drive, int count, std::vector<UnreadableSector>& unreadable);

// The sectors of an image file that must be exactly count x 512 bytes long. The length is
// checked before anything is read, so a huge file is never loaded; returns nothing (and reads
// nothing more) when it does not fit. A file service failure goes to the error trap.
std::optional<std::vector<SectorBuffer>> readTrackImage(Run& run, const std::string& name, int count);

// Cuts bytes into 512-byte sectors; a shorter tail is left out.
std::vector<SectorBuffer> splitSectors(const std::string& bytes);

} // namespace vardock
