#include "disk/gpt_scan.h"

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

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t littleEndian64(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(littleEndian32(bytes)) | static_cast<std::uint64_t>(littleEndian32(bytes + 4)) << 32;
}

std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The fields of a GPT header that the kernel checks and uses.
struct GptHeader {
    std::uint32_t headerSize = 0;
    std::uint32_t headerCrc = 0;
    std::uint64_t myLba = 0;
    std::uint64_t firstUsableLba = 0;
    std::uint64_t lastUsableLba = 0;
    std::uint64_t entriesLba = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t entriesCrc = 0;
};

GptHeader headerFields(const std::uint8_t* block) {
    GptHeader h;
    h.headerSize = littleEndian32(block + 12);
    h.headerCrc = littleEndian32(block + 16);
    h.myLba = littleEndian64(block + 24);
    h.firstUsableLba = littleEndian64(block + 40);
    h.lastUsableLba = littleEndian64(block + 48);
    h.entriesLba = littleEndian64(block + 72);
    h.entryCount = littleEndian32(block + 80);
    h.entrySize = littleEndian32(block + 84);
    h.entriesCrc = littleEndian32(block + 88);
    return h;
}

class GptScan {
public:
    GptScan(const DiskBytesReader& reader, const GptDiskShape& diskShape) : read(reader), shape(diskShape) {}

    std::optional<GptTable> scan() {
        if (shape.logicalSectorSize < 512 || shape.bytes / shape.logicalSectorSize < 2) return std::nullopt;
        std::array<std::uint8_t, 512> mbr {};
        if (!read(0, mbr) || !hasProtectiveMbr(mbr)) return std::nullopt;
        if (auto entries = validEntries(primaryHeaderLba)) return table(GptHeaderUsed::primary, *entries);
        if (auto entries = validEntries(lastLba())) return table(GptHeaderUsed::backup, *entries);
        return std::nullopt;
    }

private:
    std::uint64_t lastLba() const { return shape.bytes / shape.logicalSectorSize - 1; }

    // The entry array of the header at lba, when header and array are valid.
    std::optional<std::vector<std::uint8_t>> validEntries(std::uint64_t lba) {
        std::vector<std::uint8_t> block(shape.logicalSectorSize);
        if (lba > lastLba() || !read(lba * shape.logicalSectorSize, block)) return std::nullopt;
        if (std::memcmp(block.data(), "EFI PART", 8) != 0) return std::nullopt;
        const GptHeader h = headerFields(block.data());
        if (h.headerSize < headerFieldsSize || h.headerSize > block.size()) return std::nullopt;
        std::fill_n(block.begin() + 16, 4, std::uint8_t {0});
        if (gptCrc32(std::span(block).first(h.headerSize)) != h.headerCrc) return std::nullopt;
        if (h.myLba != lba) return std::nullopt;
        if (h.firstUsableLba > lastLba() || h.lastUsableLba > lastLba() || h.lastUsableLba < h.firstUsableLba) {
            return std::nullopt;
        }
        if (h.entrySize != entrySize) return std::nullopt;
        const std::uint64_t arrayBytes = std::uint64_t {h.entryCount} * h.entrySize;
        if (arrayBytes == 0 || arrayBytes > entryArrayLimit) return std::nullopt;
        if (h.entriesLba > lastLba() || (lastLba() - h.entriesLba + 1) * shape.logicalSectorSize < arrayBytes) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> entries(arrayBytes);
        if (!read(h.entriesLba * shape.logicalSectorSize, entries)) return std::nullopt;
        if (gptCrc32(entries) != h.entriesCrc) return std::nullopt;
        return entries;
    }

    GptTable table(GptHeaderUsed header, const std::vector<std::uint8_t>& entries) const {
        GptTable found{header, {}};
        const std::uint64_t unit = shape.logicalSectorSize / 512;
        const std::uint64_t sectors = shape.bytes / 512;
        const std::size_t count = std::min<std::size_t>(entries.size() / entrySize, entriesRead);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries.data() + i * entrySize;
            if (std::all_of(entry, entry + 16, [](std::uint8_t b) { return b == 0; })) continue;
            const std::uint64_t first = littleEndian64(entry + 32);
            const std::uint64_t last = littleEndian64(entry + 40);
            if (first > lastLba() || last > lastLba() || last < first) continue;
            const std::uint64_t start = first * unit;
            if (start >= sectors) continue;
            const std::uint64_t size = std::min((last - first + 1) * unit, sectors - start);
            found.partitions.push_back(GptPartition{static_cast<int>(i) + 1, start, size});
        }
        return found;
    }

    const DiskBytesReader& read;
    GptDiskShape shape;
};

} // namespace

std::uint32_t gptCrc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool hasProtectiveMbr(std::span<const std::uint8_t, 512> firstSector) {
    if (firstSector[510] != 0x55 || firstSector[511] != 0xAA) return false;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::uint8_t* entry = firstSector.data() + 446 + 16 * slot;
        if (entry[4] == protectiveType && littleEndian32(entry + 8) == primaryHeaderLba) return true;
    }
    return false;
}

std::optional<GptTable> gptPartitionsOnDisk(const DiskBytesReader& read, const GptDiskShape& shape) {
    return GptScan(read, shape).scan();
}

} // namespace vardock
