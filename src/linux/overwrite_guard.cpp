/*
 * Works out from raw sectors which byte ranges near the start of a disk hold something others
 * need, and words the warning about them. Each range runs up to, but not including, its end.
 */
#include "linux/overwrite_guard.h"

#include <cstring>

namespace vardock {

namespace {

// Serves both as a limit in bytes for the length of the entries and as a limit in sectors for
// their place, which keeps the products below within 64 bits.
constexpr std::uint64_t maxGptEntryBytes = 1u << 24;

// Starts at the last byte, the highest: 00 08 00 00 gives 2048.
std::uint64_t littleEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

} // namespace

std::vector<GuardedArea> primaryGptAreas(const std::uint8_t* header, unsigned logicalSectorSize) {
    if (std::memcmp(header, "EFI PART", 8) != 0) return {};
    const std::uint64_t sector = logicalSectorSize;
    std::vector<GuardedArea> areas{{"the primary GPT header", sector, 2 * sector}};
    const std::uint64_t entriesLba = littleEndian(header + 72, 8);
    const std::uint64_t entryCount = littleEndian(header + 80, 4);
    const std::uint64_t entrySize = littleEndian(header + 84, 4);
    const std::uint64_t entryBytes = entryCount * entrySize;
    // Sectors 0 and 1 hold the MBR and the header, so entries cannot begin before sector 2.
    if (entriesLba >= 2 && entriesLba < maxGptEntryBytes && entryBytes > 0 && entryBytes <= maxGptEntryBytes) {
        const std::uint64_t first = entriesLba * sector;
        // Rounded up to whole sectors: 100 entries of 128 bytes are 12800 bytes, which take 16384
        // on 4096-byte sectors.
        const std::uint64_t length = (entryBytes + sector - 1) / sector * sector;
        areas.push_back({"the primary GPT partition entries", first, first + length});
    }
    return areas;
}

std::vector<GuardedArea> partitionStartsInTrack0(const std::uint8_t* mbr, unsigned logicalSectorSize,
                                                 unsigned track0Sectors) {
    std::vector<GuardedArea> areas;
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) return areas;
    // The table counts logical sectors, track 0 counts 512-byte ones. With 4096-byte sectors the
    // unit is 8, so a partition at logical sector 1 starts at 8 and guards bytes 4096 to 8191.
    const std::uint64_t unit = logicalSectorSize / 512 == 0 ? 1 : logicalSectorSize / 512;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* entry = mbr + 446 + 16 * i;
        const std::uint8_t type = entry[4];
        const std::uint64_t start = littleEndian(entry + 8, 4) * unit;
        const std::uint64_t size = littleEndian(entry + 12, 4);
        if (type == 0 || type == 0xEE || size == 0 || start == 0 || start >= track0Sectors) continue;
        areas.push_back({"the first sector of partition " + std::to_string(i + 1) + ", which starts inside track 0",
                         start * 512, (start + unit) * 512});
    }
    return areas;
}

std::string overwriteWarning(const std::string& device, const GuardedArea& area) {
    return "vardock: " + device + ": warning: overwriting " + area.what + " (bytes " + std::to_string(area.first) +
           "-" + std::to_string(area.end - 1) + ")";
}

} // namespace vardock
