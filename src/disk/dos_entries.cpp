#include "disk/dos_entries.h"

#include <algorithm>
#include <set>

namespace vardock {

namespace {

constexpr int tableOffset = 446;
constexpr int entryLength = 16;
constexpr int linkLimit = 100;
constexpr int partitionLimit = 256;

struct RawEntry {
    std::uint8_t bootFlag = 0;
    std::uint8_t type = 0;
    std::uint64_t start = 0;  // logical sectors
    std::uint64_t size = 0;
};

RawEntry rawEntry(const std::uint8_t* sector, int slot) {
    const std::uint8_t* raw = sector + tableOffset + slot * entryLength;
    return RawEntry{raw[0], raw[4], littleEndian(raw + 8, 4), littleEndian(raw + 12, 4)};
}

bool signedSector(const std::uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

bool isExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// The logical partitions along the chain of one extended entry; places relative to its start.
void walkChain(const SectorSource& disk, std::uint64_t unit, std::uint64_t first, std::uint64_t firstSize,
               std::vector<DosEntry>& entries) {
    int number = 5;
    for (const DosEntry& e : entries) number = std::max(number, e.number + 1);
    std::set<std::uint64_t> visited;
    std::uint64_t here = first;
    std::uint64_t hereSize = firstSize;
    int links = 0;
    std::uint8_t sector[512];
    while (++links <= linkLimit && number <= partitionLimit && visited.insert(here).second) {
        if (!disk(here, sector) || !signedSector(sector)) return;
        std::optional<RawEntry> link;
        for (int slot = 0; slot < 4; ++slot) {
            const RawEntry raw = rawEntry(sector, slot);
            if (raw.size == 0) continue;
            if (isExtendedType(raw.type)) {
                if (!link) link = raw;
                continue;
            }
            const std::uint64_t offset = raw.start * unit;
            const std::uint64_t size = raw.size * unit;
            // The third and fourth entries often hold garbage: taken only when they fit.
            if (slot >= 2 && (offset + size > hereSize || here + offset + size > first + firstSize)) continue;
            entries.push_back(DosEntry{number++, raw.type, here + offset, size, false});
            links = 0;
        }
        if (!link) return;
        here = first + link->start * unit;
        hereSize = link->size * unit;
    }
}

} // namespace

std::vector<DosEntry> dosEntries(const SectorSource& disk, unsigned logicalSectorSize) {
    std::vector<DosEntry> entries;
    const std::uint64_t unit = logicalSectorSize >= 512 ? logicalSectorSize / 512 : 1;
    std::uint8_t mbr[512];
    if (!disk(0, mbr) || !signedSector(mbr)) return entries;
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t flag = rawEntry(mbr, slot).bootFlag;
        if (flag != 0x00 && flag != 0x80) return entries;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> containers;
    for (int slot = 0; slot < 4; ++slot) {
        const RawEntry raw = rawEntry(mbr, slot);
        if (raw.size == 0) continue;
        const bool extended = isExtendedType(raw.type);
        entries.push_back(DosEntry{slot + 1, raw.type, raw.start * unit, raw.size * unit, extended});
        if (extended) containers.emplace_back(raw.start * unit, raw.size * unit);
    }
    for (const auto& [start, size] : containers) walkChain(disk, unit, start, size, entries);
    return entries;
}

std::optional<DosEntry> dosEntryNumbered(const std::vector<DosEntry>& entries, int number) {
    const auto found = std::find_if(entries.begin(), entries.end(), [number](const DosEntry& e) { return e.number == number; });
    if (found == entries.end()) return std::nullopt;
    return *found;
}

} // namespace vardock
