/*
 * Reads a GPT and lists its partitions in 512-byte units, without changing anything. GptScan::scan
 * checks the disk's shape and the protective MBR, then asks validEntries for the array of the
 * primary header and, if that fails, of the backup. The first array that passes goes to table,
 * which turns its used entries into partitions. LBAs stay in logical blocks until they are
 * multiplied by unit for a read or a result.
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
constexpr std::uint32_t headerFieldsSize = 92;  // the header's fields; the rest of its block is reserved
constexpr std::uint32_t entrySize = 128;
// The kernel allocates the entry array in one piece and gives up on a larger one.
constexpr std::uint64_t entryArrayLimit = 4u << 20;
// The kernel's partition numbers end at 255.
constexpr std::uint32_t entriesRead = 255;
constexpr std::uint8_t protectiveType = 0xEE;

class GptScan {
public:
    GptScan(const SectorSource& source, const GptDiskShape& diskShape)
        : disk(source), shape(diskShape), unit(diskShape.logicalSectorSize / 512) {}

    std::optional<GptTable> scan() {
        // The order matters: a logical sector size below 512 makes unit zero and ends the test
        // before the divisions by that size. At least two blocks are needed, for the MBR and a
        // header.
        if (unit == 0 || shape.logicalSectorSize % 512 != 0 || shape.bytes / shape.logicalSectorSize < 2) return std::nullopt;
        SectorBytes mbr {};
        if (!disk(0, mbr.data()) || !hasProtectiveMbr(mbr)) return std::nullopt;
        if (auto entries = validEntries(primaryHeaderLba)) return table(GptHeaderUsed::primary, *entries);
        // The backup is sought at the last block whatever the primary header says, as nothing in a
        // header that failed is used.
        if (auto entries = validEntries(lastLba())) return table(GptHeaderUsed::backup, *entries);
        return std::nullopt;
    }

private:
    std::uint64_t lastLba() const { return shape.bytes / shape.logicalSectorSize - 1; }

    // The entry array of the header at lba, when header and array are valid.
    std::optional<std::vector<std::uint8_t>> validEntries(std::uint64_t lba) {
        std::vector<std::uint8_t> block(shape.logicalSectorSize);
        if (lba > lastLba() || !readSpan(disk, lba * unit, block)) return std::nullopt;
        if (std::memcmp(block.data(), "EFI PART", 8) != 0) return std::nullopt;
        const GptHeaderFields h = gptHeaderFields(block.data());
        const auto headerCrc = static_cast<std::uint32_t>(littleEndian(block.data() + 16, 4));
        if (h.headerSize < headerFieldsSize || h.headerSize > block.size()) return std::nullopt;
        // The CRC field counts as zero in its own checksum; the stored value is already in
        // headerCrc.
        std::fill_n(block.begin() + 16, 4, std::uint8_t {0});
        if (crc32(std::span(block).first(h.headerSize)) != headerCrc) return std::nullopt;
        if (h.myLba != lba) return std::nullopt;
        if (h.firstUsableLba > lastLba() || h.lastUsableLba > lastLba() || h.lastUsableLba < h.firstUsableLba) {
            return std::nullopt;
        }
        if (h.entrySize != entrySize) return std::nullopt;
        // Widened first, since the product of two 32-bit fields can exceed 32 bits and would
        // otherwise slip under the limit.
        const std::uint64_t arrayBytes = std::uint64_t {h.entryCount} * h.entrySize;
        if (arrayBytes == 0 || arrayBytes > entryArrayLimit) return std::nullopt;
        // The first test keeps the subtraction from wrapping. An array of 16384 bytes needs 32
        // blocks of 512, so it may start at lastLba() - 31 at the latest.
        if (h.entriesLba > lastLba() || (lastLba() - h.entriesLba + 1) * shape.logicalSectorSize < arrayBytes) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> entries(arrayBytes);
        if (!readSpan(disk, h.entriesLba * unit, entries)) return std::nullopt;
        if (crc32(entries) != h.entriesCrc) return std::nullopt;
        return entries;
    }

    GptTable table(GptHeaderUsed header, const std::vector<std::uint8_t>& entries) const {
        GptTable found{header, {}};
        const std::uint64_t sectors = shape.bytes / 512;
        const std::size_t count = std::min<std::size_t>(entries.size() / entrySize, entriesRead);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries.data() + i * entrySize;
            // A skipped entry still uses up its number: with entries 1 and 3 in use, the
            // partitions are numbered 1 and 3.
            if (std::all_of(entry, entry + 16, [](std::uint8_t b) { return b == 0; })) continue;
            const std::uint64_t first = littleEndian(entry + 32, 8);
            const std::uint64_t last = littleEndian(entry + 40, 8);
            if (first > lastLba() || last > lastLba() || last < first) continue;
            const std::uint64_t start = first * unit;
            if (start >= sectors) continue;
            // The last LBA is inclusive, hence the + 1: blocks 256 to 511 at 4096 bytes are 256
            // blocks, or 2048 sectors from sector 2048.
            const std::uint64_t size = std::min((last - first + 1) * unit, sectors - start);
            found.partitions.push_back(GptPartition{static_cast<int>(i) + 1, start, size});
        }
        return found;
    }

    // Held by reference, so the source must outlive the scan; gptPartitionsOnDisk creates and
    // finishes the scan within one call.
    const SectorSource& disk;
    GptDiskShape shape;
    std::uint64_t unit;  // 512-byte sectors per logical block
};

} // namespace

bool hasProtectiveMbr(std::span<const std::uint8_t, 512> firstSector) {
    if (firstSector[510] != 0x55 || firstSector[511] != 0xAA) return false;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // The four entries are 16 bytes each from byte 446; the type is at byte 4 of an entry and
        // the starting LBA at byte 8.
        const std::uint8_t* entry = firstSector.data() + 446 + 16 * slot;
        if (entry[4] == protectiveType && static_cast<std::uint32_t>(littleEndian(entry + 8, 4)) == primaryHeaderLba) return true;
    }
    return false;
}

std::optional<GptTable> gptPartitionsOnDisk(const SectorSource& disk, const GptDiskShape& shape) {
    return GptScan(disk, shape).scan();
}

} // namespace vardock
