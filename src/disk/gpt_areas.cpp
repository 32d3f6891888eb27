/*
 * Finds the sector ranges that valid GPT structures occupy, so that a caller can test a sector
 * against them with DiskArea::holds. validGptAreas reads the primary header first, because its
 * alternate field decides where the backup is looked for. Each header that headerAt accepts goes
 * to addAreas, which turns its logical blocks into 512-byte sectors.
 */
#include "disk/gpt_areas.h"
#include "disk/checksums.h"

#include <array>
#include <cstring>
#include <optional>

namespace vardock {

namespace {

constexpr std::uint32_t minimumHeaderSize = 92;
constexpr std::uint64_t largestEntryArray = 1u << 20;  // bytes; 128 entries of 128 bytes are 16 KiB

struct Header {
    std::uint64_t place = 0;      // logical blocks
    std::uint64_t alternate = 0;  // logical blocks
    std::uint64_t entries = 0;    // logical blocks
    std::uint64_t entryBytes = 0;
};

// The header at logical block place, when it is a valid GPT header that says it is there.
std::optional<Header> headerAt(const SectorSource& disk, std::uint64_t place, std::uint64_t unit) {
    std::uint8_t sector[512];
    if (!disk(place * unit, sector) || std::memcmp(sector, "EFI PART", 8) != 0) return std::nullopt;
    const auto size = static_cast<std::uint32_t>(littleEndian(sector + 12, 4));
    // The upper bound keeps the CRC below within the one sector that is read, even where a logical
    // block is 4096 bytes.
    if (size < minimumHeaderSize || size > sizeof sector) return std::nullopt;
    const auto stored = static_cast<std::uint32_t>(littleEndian(sector + 16, 4));
    // The header's CRC is computed with its own field as zero, so the stored value has to be read
    // out before this.
    std::memset(sector + 16, 0, 4);
    if (crc32(std::span<const std::uint8_t>(sector, size)) != stored || littleEndian(sector + 24, 8) != place) return std::nullopt;
    Header h;
    h.place = place;
    h.alternate = littleEndian(sector + 32, 8);
    h.entries = littleEndian(sector + 72, 8);
    h.entryBytes = littleEndian(sector + 80, 4) * littleEndian(sector + 84, 4);
    return h;
}

void addAreas(std::vector<DiskArea>& areas, const Header& h, std::uint64_t unit, const char* which) {
    const std::uint64_t logical = unit * 512;
    areas.push_back({std::string("the ") + which + " GPT header", h.place * unit, (h.place + 1) * unit});
    if (h.entryBytes == 0 || h.entryBytes > largestEntryArray) return;
    // Rounds up to whole logical blocks: 16384 bytes take 32 blocks of 512 bytes or 4 of 4096.
    const std::uint64_t blocks = (h.entryBytes + logical - 1) / logical;
    areas.push_back({std::string("the ") + which + " GPT partition entries", h.entries * unit, (h.entries + blocks) * unit});
}

} // namespace

std::string DiskArea::byteRange() const {
    // The end is exclusive, so the last byte is one less than its start: sectors 1 up to 2 give
    // 512-1023.
    return "bytes " + std::to_string(first * 512) + "-" + std::to_string(end * 512 - 1);
}

std::vector<DiskArea> validGptAreas(const SectorSource& disk, std::uint64_t diskSectors, unsigned logicalSectorSize) {
    std::vector<DiskArea> areas;
    const std::uint64_t unit = logicalSectorSize >= 512 ? logicalSectorSize / 512 : 1;
    const std::uint64_t blocks = diskSectors / unit;
    if (blocks < 3) return areas;
    const std::optional<Header> primary = headerAt(disk, 1, unit);
    if (primary) addAreas(areas, *primary, unit, "primary");
    std::uint64_t backupPlace = blocks - 1;
    // An alternate outside blocks 2 to the last is ignored and the last block is tried instead.
    if (primary && primary->alternate > 1 && primary->alternate < blocks) backupPlace = primary->alternate;
    if (const std::optional<Header> backup = headerAt(disk, backupPlace, unit)) addAreas(areas, *backup, unit, "backup");
    return areas;
}

} // namespace vardock
