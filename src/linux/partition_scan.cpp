/*
 * Lists the partitions the kernel would find on a disk and plans the changes that bring its own
 * list into line. A valid GPT is taken first; otherwise the four entries of the first sector are
 * read and the chain behind each extended entry is followed. Places and sizes are turned into
 * 512-byte units as entries are read, so the two lists can be compared directly. The code reads
 * through callbacks and only returns a plan; it changes nothing itself.
 */
#include "linux/partition_scan.h"
#include "disk/sector_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>

namespace vardock {

namespace {

constexpr std::size_t tableOffset = 446;
// Four entries of 16 bytes from 446 on end at 510, where the two signature bytes begin.
constexpr std::size_t tableEnd = 512;  // the entries and the 55h AAh signature
constexpr std::size_t entrySize = 16;
// Numbers 1 to 4 belong to the slots of the first sector, even when some are empty.
constexpr int firstLogical = 5;
// The kernel stops at its partition limit and after 100 links without a data partition.
constexpr int partitionLimit = 256;
constexpr int linkLimit = 100;
constexpr std::uint8_t gptProtectiveType = 0xEE;

struct TableEntry {
    std::uint8_t bootFlag = 0;
    std::uint8_t type = 0;
    std::uint64_t start = 0;  // logical sectors
    std::uint64_t size = 0;
};

std::array<TableEntry, 4> tableEntries(const std::uint8_t* sector) {
    std::array<TableEntry, 4> entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint8_t* raw = sector + tableOffset + i * entrySize;
        entries[i] = TableEntry{raw[0], raw[4], littleEndian(raw + 8, 4), littleEndian(raw + 12, 4)};
    }
    return entries;
}

bool hasSignature(const std::uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

bool isExtended(const TableEntry& entry) { return entry.type == 0x05 || entry.type == 0x0F || entry.type == 0x85; }

// Good for one scan: the numbers given out, the partitions found and the records visited carry
// over from one extended entry to the next and are not reset. The reader is kept by reference and
// must outlive the object.
class DosScan {
public:
    DosScan(const SectorReader& reader, const DiskShape& diskShape)
        : read(reader), shape(diskShape), unit(std::max(1u, diskShape.logicalSectorSize / 512)) {}

    // An empty list means that the first sector could not be read or holds no usable table; no
    // value at all means that it holds a protective GPT entry.
    std::optional<std::vector<KernelPartition>> scan() {
        std::uint8_t sector[512];
        if (!read(0, sector) || !hasSignature(sector)) return found;
        const auto entries = tableEntries(sector);
        // The signature alone proves little, as a file system's boot sector can end in it too. Its
        // other bytes seldom pass for four valid boot flags.
        for (const auto& entry : entries) {
            if (entry.bootFlag != 0x00 && entry.bootFlag != 0x80) return found;
        }
        for (const auto& entry : entries) {
            if (entry.type == gptProtectiveType) return std::nullopt;
        }
        for (std::size_t slot = 0; slot < entries.size(); ++slot) {
            const TableEntry& entry = entries[slot];
            const std::uint64_t start = entry.start * unit;
            const std::uint64_t size = entry.size * unit;
            if (size == 0) continue;
            if (isExtended(entry)) {
                // An extended entry is listed with just its first sectors, not its whole extent,
                // which the logical partitions fill: 2 units on 512-byte sectors, 8 on 4096-byte
                // ones, and never more than its size.
                add(static_cast<int>(slot) + 1, start, std::min<std::uint64_t>(size, std::max<std::uint64_t>(unit, 2)));
                walkChain(start, size);
            } else {
                add(static_cast<int>(slot) + 1, start, size);
            }
        }
        return found;
    }

private:
    // The chain of extended boot records of one extended entry; every place is relative to
    // the extended entry's start.
    void walkChain(std::uint64_t firstStart, std::uint64_t firstSize) {
        std::uint64_t here = firstStart;
        std::uint64_t hereSize = firstSize;
        int links = 0;
        std::uint8_t sector[512];
        while (++links <= linkLimit && next < partitionLimit) {
            // A link back to a boot record already read would only repeat its partitions.
            if (!visited.insert(here).second) return;
            if (!read(here * 512, sector) || !hasSignature(sector)) return;
            const auto entries = tableEntries(sector);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const TableEntry& entry = entries[i];
                if (entry.size == 0 || isExtended(entry)) continue;
                const std::uint64_t offset = entry.start * unit;
                const std::uint64_t size = entry.size * unit;
                // A data entry counts from the boot record that holds it, unlike a link, which
                // counts from the start of the extended entry.
                const std::uint64_t start = here + offset;
                // The third and fourth entries often hold garbage: taken only when they fit.
                if (i >= 2 && (offset + size > hereSize || start < firstStart || start + size > firstStart + firstSize)) {
                    continue;
                }
                add(next, start, size);
                links = 0;
                // The limit itself is never given out, so logical partitions end at number 255.
                if (++next == partitionLimit) return;
            }
            // Only the first link in a record is followed.
            const auto link = std::find_if(entries.begin(), entries.end(),
                                           [](const TableEntry& e) { return e.size != 0 && isExtended(e); });
            if (link == entries.end()) return;
            // With an extended entry at 2048, a link of 20480 leads to the record at 22528; a data
            // entry of 2048 in that record then starts at 24576.
            here = firstStart + link->start * unit;
            hereSize = link->size * unit;
        }
    }

    // As the kernel adds a scanned partition: none that starts past the end, and one that runs
    // past the end cut short.
    void add(int number, std::uint64_t start, std::uint64_t size) {
        // Must come before the subtraction, which would wrap for a start past the end. On a disk
        // of 1000 units, a partition at 900 of size 200 is cut to 100.
        if (start >= shape.sectors) return;
        size = std::min(size, shape.sectors - start);
        found.push_back(KernelPartition{number, start, size});
    }

    const SectorReader& read;
    DiskShape shape;
    std::uint64_t unit;  // 512-byte units per logical sector
    int next = firstLogical;
    std::vector<KernelPartition> found;
    // The places (512-byte units) of the boot records read so far, the first sector's included.
    std::set<std::uint64_t> visited{0};
};

// The pointer leads into the list and is good only while the list stays unchanged; null when no
// partition has the number.
const KernelPartition* numbered(const std::vector<KernelPartition>& list, int number) {
    const auto it = std::find_if(list.begin(), list.end(), [number](const KernelPartition& p) { return p.number == number; });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

// Boot code and the disk identifier lie before the entries and do not count as a difference.
bool partitionTableDiffers(const std::uint8_t* before, const std::uint8_t* after) {
    return std::memcmp(before + tableOffset, after + tableOffset, tableEnd - tableOffset) != 0;
}

std::optional<std::vector<KernelPartition>> dosPartitionsOnDisk(const SectorReader& read, const DiskShape& shape) {
    return DosScan(read, shape).scan();
}

PartitionsOnDisk partitionsOnDisk(const DiskBytesReader& read, const DiskShape& shape) {
    // The kernel tries the GPT first: a protective MBR counts whatever its boot flags hold.
    if (const auto gpt = gptPartitionsOnDisk(read, GptDiskShape{shape.logicalSectorSize, shape.sectors * 512})) {
        PartitionsOnDisk found{gpt->header == GptHeaderUsed::primary ? TableRead::gptPrimary : TableRead::gptBackup, {}};
        for (const GptPartition& p : gpt->partitions) found.partitions.push_back(KernelPartition{p.number, p.start, p.size});
        return found;
    }
    const SectorReader sectors = [&read](std::uint64_t offset, std::uint8_t* out) {
        return read(offset, std::span<std::uint8_t>(out, 512));
    };
    if (auto dos = dosPartitionsOnDisk(sectors, shape)) return PartitionsOnDisk{TableRead::dos, std::move(*dos)};
    // Reached only for a protective entry without a usable GPT; a disk with no table at all has
    // been reported as dos with an empty list.
    return PartitionsOnDisk{TableRead::noValidGpt, {}};
}

SyncPlan planKernelSync(const std::vector<KernelPartition>& kernel, const std::vector<KernelPartition>& onDisk,
                        const std::set<int>& inUse) {
    using Kind = PartitionChange::Kind;
    SyncPlan plan;
    std::vector<PartitionChange> removals, shrinks, grows, additions;
    for (const KernelPartition& had : kernel) {
        const KernelPartition* wanted = numbered(onDisk, had.number);
        if (wanted != nullptr && *wanted == had) continue;
        // A partition in use is left wholly alone: neither resized nor removed, and not added anew
        // either, since the kernel still has its number.
        if (inUse.count(had.number) != 0) {
            plan.keptInUse.push_back(had.number);
            continue;
        }
        // Only the size can be changed in place. A partition that keeps its number but starts
        // elsewhere is removed and added again.
        if (wanted != nullptr && wanted->start == had.start) {
            (wanted->size < had.size ? shrinks : grows).push_back(PartitionChange{Kind::resize, *wanted});
            continue;
        }
        removals.push_back(PartitionChange{Kind::remove, had});
        if (wanted != nullptr) additions.push_back(PartitionChange{Kind::add, *wanted});
    }
    // Moved partitions were added above; this takes just the numbers the kernel does not have, so
    // none is added twice.
    for (const KernelPartition& wanted : onDisk) {
        if (numbered(kernel, wanted.number) == nullptr) additions.push_back(PartitionChange{Kind::add, wanted});
    }
    std::sort(additions.begin(), additions.end(),
              [](const PartitionChange& a, const PartitionChange& b) { return a.partition.number < b.partition.number; });
    // Space is freed before it is taken, because the kernel refuses partitions that overlap. If
    // partition 1 is to grow over the place of a deleted partition 2, the removal has to come
    // first.
    for (auto* group : {&removals, &shrinks, &grows, &additions}) {
        plan.changes.insert(plan.changes.end(), group->begin(), group->end());
    }
    std::sort(plan.keptInUse.begin(), plan.keptInUse.end());
    return plan;
}

} // namespace vardock
