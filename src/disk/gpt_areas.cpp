/*
 * Gives the sector ranges found by readableGptAreas their names, in the same order: a header and
 * an entry array for each readable copy.
 */
#include "disk/gpt_areas.h"

#include "disk/gpt_table.h"

namespace vardock {

std::string DiskArea::byteRange() const {
    // end is the sector after the last, hence the - 1: sectors 2 to 33 give bytes 1024-17407.
    return "bytes " + std::to_string(first * 512) + "-" + std::to_string(end * 512 - 1);
}

std::vector<DiskArea> validGptAreas(const SectorSource& disk, std::uint64_t diskSectors, unsigned logicalSectorSize) {
    std::vector<DiskArea> areas;
    for (const GptArea& area : readableGptAreas(GptDisk{disk, diskSectors, logicalSectorSize})) {
        const std::string which = area.primary ? "primary" : "backup";
        const std::string what = area.header ? " GPT header" : " GPT partition entries";
        areas.push_back(DiskArea{"the " + which + what, area.first, area.end});
    }
    return areas;
}

} // namespace vardock
