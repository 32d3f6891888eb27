/*
 * Lists a disk's GPT partitions by the kernel's rules. GptScan first wants a protective MBR, then
 * takes the entry array of the primary header or, failing that, of the header in the last logical
 * block, and turns its entries into numbered partitions. Reading and checking a copy is left to
 * readGptCopy; single entries are filtered here.
 */
#include "disk/gpt_scan.h"
#include "disk/checksums.h"
#include "disk/gpt_table.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vardock {

namespace {

constexpr std::uint64_t primaryHeaderLba = 1;
constexpr std::uint32_t entrySize = 128;  // the only entry size the kernel reads
// The kernel's partition numbers end at 255.
constexpr std::uint32_t entriesRead = 255;
constexpr std::uint8_t protectiveType = 0xEE;

class GptScan {
public:
    GptScan(const SectorSource& source, const GptDiskShape& diskShape)
        : disk(source), shape(diskShape), unit(diskShape.logicalSectorSize / 512) {}

    std::optional<GptTable> scan() {
        // Tested from left to right: a size below 512 gives unit 0 and stops before the division.
        // With three blocks or more the last one is at least LBA 2, clear of the primary header.
        if (unit == 0 || shape.logicalSectorSize % 512 != 0 || shape.bytes / shape.logicalSectorSize < 3) return std::nullopt;
        SectorBytes mbr {};
        if (!disk(0, mbr.data()) || !hasProtectiveMbr(mbr)) return std::nullopt;
        if (auto entries = validEntries(primaryHeaderLba)) return table(GptHeaderUsed::primary, *entries);
        if (auto entries = validEntries(lastLba())) return table(GptHeaderUsed::backup, *entries);
        return std::nullopt;
    }

private:
    std::uint64_t lastLba() const { return shape.bytes / shape.logicalSectorSize - 1; }

    // The entry array of the header at lba, when the kernel reads that copy.
    std::optional<std::vector<std::uint8_t>> validEntries(std::uint64_t lba) {
        const GptDisk gpt{disk, shape.bytes / 512, shape.logicalSectorSize};
        std::optional<GptCopy> copy = readGptCopy(gpt, lba, GptRules::kernel);
        if (!copy) return std::nullopt;
        return std::move(copy->entries);
    }

    GptTable table(GptHeaderUsed header, const std::vector<std::uint8_t>& entries) const {
        GptTable found{header, {}};
        const std::uint64_t sectors = shape.bytes / 512;
        const std::size_t count = std::min<std::size_t>(entries.size() / entrySize, entriesRead);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries.data() + i * entrySize;
            if (std::all_of(entry, entry + 16, [](std::uint8_t b) { return b == 0; })) continue;
            const std::uint64_t first = littleEndian(entry + 32, 8);
            const std::uint64_t last = littleEndian(entry + 40, 8);
            // With both ends on the disk and in order, last - first + 1 is at least 1 and cannot
            // wrap. On 4096-byte blocks, first 256 and last 511 give start 2048 and size 2048.
            if (first > lastLba() || last > lastLba() || last < first) continue;
            const std::uint64_t start = first * unit;
            if (start >= sectors) continue;
            const std::uint64_t size = std::min((last - first + 1) * unit, sectors - start);
            // Numbered by the place in the array, so skipped entries leave gaps: with entries 0
            // and 2 used, the partitions are 1 and 3.
            found.partitions.push_back(GptPartition{static_cast<int>(i) + 1, start, size});
        }
        return found;
    }

    const SectorSource& disk;
    GptDiskShape shape;
    std::uint64_t unit;  // 512-byte sectors per logical block
};

} // namespace

bool hasProtectiveMbr(std::span<const std::uint8_t, 512> firstSector) {
    if (firstSector[510] != 0x55 || firstSector[511] != 0xAA) return false;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::uint8_t* entry = firstSector.data() + 446 + 16 * slot;
        // One matching slot of the four is enough, so other entries may stand beside it.
        if (entry[4] == protectiveType && static_cast<std::uint32_t>(littleEndian(entry + 8, 4)) == primaryHeaderLba) return true;
    }
    return false;
}

std::optional<GptTable> gptPartitionsOnDisk(const SectorSource& disk, const GptDiskShape& shape) {
    return GptScan(disk, shape).scan();
}

} // namespace vardock
