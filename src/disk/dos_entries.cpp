/*
 * Walks a DOS partition table through a sector source and collects its entries. table() checks the
 * MBR, lists its used slots, then has walkChain follow each extended entry and append the logical
 * partitions to the same list. The next logical number runs on from one chain to the next, while
 * the set of visited places is kept or cleared as the limits say. A DosWalk gathers its result in
 * members, so each walk needs a new object.
 */
#include "disk/dos_entries.h"

#include <algorithm>
#include <set>

namespace vardock {

namespace {

constexpr int tableOffset = 446;
constexpr int entryLength = 16;
constexpr int linkLimit = 100;
constexpr int firstLogical = 5;

struct RawEntry {
    std::uint8_t bootFlag = 0;
    std::uint8_t type = 0;
    // The table stores 32 bits; the wider fields keep the later scaling by unit from overflowing.
    std::uint64_t start = 0;  // logical sectors
    std::uint64_t size = 0;
};

RawEntry rawEntry(const std::uint8_t* sector, int slot) {
    const std::uint8_t* raw = sector + tableOffset + slot * entryLength;
    return RawEntry{raw[0], raw[4], littleEndian(raw + 8, 4), littleEndian(raw + 12, 4)};
}

bool signedSector(const std::uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

bool isExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

class DosWalk {
public:
    // unit is 1 for 512-byte logical sectors and 8 for 4096-byte ones. A size below 512, 0
    // included, counts as 512, so unit is never 0.
    DosWalk(const SectorSource& source, unsigned logicalSectorSize, const DosWalkLimits& walkLimits)
        : disk(source), unit(logicalSectorSize >= 512 ? logicalSectorSize / 512 : 1), limits(walkLimits) {}

    DosTable table() {
        std::uint8_t mbr[512];
        if (!disk(0, mbr) || !signedSector(mbr)) return found;
        // All four flags are tested before a slot is listed, so one bad flag leaves the whole
        // table empty.
        for (int slot = 0; slot < 4; ++slot) {
            const std::uint8_t flag = rawEntry(mbr, slot).bootFlag;
            if (flag != 0x00 && flag != 0x80) return found;
        }
        if (limits.protectiveEntryEndsTable) {
            // Runs ahead of the listing, so that an EEh entry in the last slot also keeps the
            // first three out.
            for (int slot = 0; slot < 4; ++slot) {
                if (rawEntry(mbr, slot).type == protectiveGptType) {
                    found.protectiveEntry = true;
                    return found;
                }
            }
        }
        // Holds copies, since walkChain appends to found.entries and may move its elements.
        std::vector<DosEntry> containers;
        for (int slot = 0; slot < 4; ++slot) {
            const RawEntry raw = rawEntry(mbr, slot);
            if (raw.size == 0) continue;
            const bool extended = isExtendedType(raw.type);
            found.entries.push_back(DosEntry{slot + 1, raw.type, raw.start * unit, raw.size * unit, extended});
            if (extended) containers.push_back(found.entries.back());
        }
        if (limits.oneReadPerRecord) visited.insert(0);
        for (const DosEntry& container : containers) walkChain(container);
        return found;
    }

private:
    // The logical partitions along the chain of one extended entry; the places of the links
    // count from its start, those of the partitions from their own record.
    void walkChain(const DosEntry& container) {
        if (!limits.oneReadPerRecord) visited.clear();
        const std::uint64_t first = container.start;
        const std::uint64_t firstSize = container.size;
        std::uint64_t here = first;
        std::uint64_t hereSize = firstSize;
        // Counts the records in a row that add no partition: each partition listed sets it back to
        // 0. The loop marks a place as visited last, after the other limits have passed.
        int links = 0;
        std::uint8_t sector[512];
        // A link back to a record already read would only repeat its partitions.
        while (++links <= linkLimit && next <= limits.lastNumber && visited.insert(here).second) {
            if (!disk(here, sector) || !signedSector(sector)) return;
            std::optional<RawEntry> link;
            for (int slot = 0; slot < 4; ++slot) {
                const RawEntry raw = rawEntry(sector, slot);
                if (raw.size == 0) continue;
                if (isExtendedType(raw.type)) {
                    if (!link) link = raw;
                    continue;
                }
                // In a record of 1000 sectors, an entry with offset 900 and size 200 ends at 1100:
                // it is skipped in the third or fourth slot but listed in the first two.
                const std::uint64_t offset = raw.start * unit;
                const std::uint64_t size = raw.size * unit;
                // The third and fourth entries often hold garbage: taken only when they fit.
                if (slot >= 2 && (offset + size > hereSize || here + offset + size > first + firstSize)) continue;
                found.entries.push_back(DosEntry{next++, raw.type, here + offset, size, false, container.number});
                links = 0;
                if (limits.lastNumberEndsRecord && next > limits.lastNumber) return;
            }
            if (!link) return;
            // Counted from the extended entry, not from the current record: with the entry at
            // 2048, a link start of 1000 and unit 1, the next record is at 3048 wherever this one
            // lies.
            here = first + link->start * unit;
            hereSize = link->size * unit;
        }
    }

    const SectorSource& disk;
    std::uint64_t unit;  // 512-byte sectors per logical sector
    DosWalkLimits limits;
    DosTable found;
    int next = firstLogical;
    std::set<std::uint64_t> visited;  // the places of the records read, in 512-byte sectors
};

} // namespace

DosTable dosTable(const SectorSource& disk, unsigned logicalSectorSize, const DosWalkLimits& limits) {
    return DosWalk(disk, logicalSectorSize, limits).table();
}

std::vector<DosEntry> dosEntries(const SectorSource& disk, unsigned logicalSectorSize) {
    return dosTable(disk, logicalSectorSize, writeRuleLimits).entries;
}

std::optional<DosEntry> dosEntryNumbered(const std::vector<DosEntry>& entries, int number) {
    const auto found = std::find_if(entries.begin(), entries.end(), [number](const DosEntry& e) { return e.number == number; });
    if (found == entries.end()) return std::nullopt;
    return *found;
}

} // namespace vardock
