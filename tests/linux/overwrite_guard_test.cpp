/*
 * Checks how the byte areas to warn about before a write are worked out from raw sectors: the
 * primary GPT header and its entries, and the first sectors of MBR partitions that start inside
 * track 0. The tests build the sectors by hand, with little-endian fields at fixed offsets, and
 * compare the areas found. An area runs from its first byte up to, but not including, its end. The
 * logical sector size matters throughout, since on-disk positions count logical sectors while
 * areas count bytes.
 */
#include "linux/overwrite_guard.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace vardock {
namespace {

// Fills in only the signature, the entries' first sector (offset 72), their count (80) and the
// size of one (84). The rest stays zero, checksums included, so the areas have to be found without
// them.
std::array<std::uint8_t, 512> gptHeader(std::uint64_t entriesLba, std::uint32_t count, std::uint32_t entrySize) {
    std::array<std::uint8_t, 512> header {};
    std::memcpy(header.data(), "EFI PART", 8);
    // Lowest byte first: sector 2 is stored as 02 followed by seven zero bytes.
    for (int b = 0; b < 8; ++b) header[static_cast<std::size_t>(72 + b)] = static_cast<std::uint8_t>(entriesLba >> (8 * b));
    for (int b = 0; b < 4; ++b) {
        header[static_cast<std::size_t>(80 + b)] = static_cast<std::uint8_t>(count >> (8 * b));
        header[static_cast<std::size_t>(84 + b)] = static_cast<std::uint8_t>(entrySize >> (8 * b));
    }
    return header;
}

struct GptCase {
    std::string name;
    std::array<std::uint8_t, 512> header;
    unsigned logicalSectorSize;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> areas;  // first, end
};

TEST(PrimaryGptAreas, HeaderAndEntriesForTheLogicalSectorSize) {
    // 128 entries of 128 bytes take 16384 bytes, whole sectors at either size. Five entries take
    // 640 bytes, which round up to two 512-byte sectors: 1024 + 1024 = 2048. Entries cannot begin
    // at LBA 1, since the header itself is there.
    const std::vector<GptCase> cases = {
        {"no header", {}, 512, {}},
        {"512-byte sectors: header at 512, 128 entries of 128 bytes from LBA 2", gptHeader(2, 128, 128), 512,
         {{512, 1024}, {1024, 1024 + 16384}}},
        {"4096-byte sectors: header at 4096, entries from byte 8192, whole sectors", gptHeader(2, 128, 128), 4096,
         {{4096, 8192}, {8192, 8192 + 16384}}},
        {"entries that do not fill a sector end at its end", gptHeader(2, 5, 128), 512, {{512, 1024}, {1024, 2048}}},
        {"a nonsense entry place: only the header", gptHeader(1, 128, 128), 512, {{512, 1024}}},
        {"no entries: only the header", gptHeader(2, 0, 128), 512, {{512, 1024}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
        // Only the bounds are compared, as pairs, and in order: the header's area comes before the
        // entries'.
        for (const auto& area : primaryGptAreas(c.header.data(), c.logicalSectorSize)) found.emplace_back(area.first, area.end);
        EXPECT_EQ(found, c.areas) << c.name;
    }
}

TEST(PartitionStartsInTrack0, OnlyPartitionsStartingInsideTrack0) {
    std::array<std::uint8_t, 512> mbr {};
    const auto entry = [&mbr](int slot, std::uint8_t type, std::uint32_t start, std::uint32_t size) {
        // The four 16-byte slots start at byte 446. Slot 3 covers bytes 494 to 509 and so ends
        // right before the signature at 510.
        std::uint8_t* raw = mbr.data() + 446 + 16 * slot;
        raw[4] = type;
        for (int b = 0; b < 4; ++b) {
            raw[8 + b] = static_cast<std::uint8_t>(start >> (8 * b));
            raw[12 + b] = static_cast<std::uint8_t>(size >> (8 * b));
        }
    };
    entry(0, 0x06, 32, 1000);    // inside track 0
    entry(1, 0x83, 63, 1000);    // the first sector after track 0
    entry(2, 0xEE, 1, 1000);     // a protective entry is not a partition
    entry(3, 0x0B, 5, 0);        // no size
    // The entries are already filled in here, so the empty result comes from the missing signature
    // alone.
    EXPECT_TRUE(partitionStartsInTrack0(mbr.data(), 512, 63).empty()) << "no signature, no table";
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    const auto areas = partitionStartsInTrack0(mbr.data(), 512, 63);
    ASSERT_EQ(areas.size(), 1u);
    // Only the partition's first sector is reported, not all 1000: bytes 16384 up to 16896.
    EXPECT_EQ(areas[0].first, 32u * 512);
    EXPECT_EQ(areas[0].end, 33u * 512);
    // The text counts partitions from 1, so slot 0 is partition 1, and it gives the last byte,
    // 16895, rather than the end.
    EXPECT_EQ(overwriteWarning("/dev/sdb", areas[0]),
              "vardock: /dev/sdb: warning: overwriting the first sector of partition 1, which starts inside track 0 "
              "(bytes 16384-16895)");
    // With 4096-byte sectors the start counts logical sectors: 32 of them lie past track 0.
    EXPECT_TRUE(partitionStartsInTrack0(mbr.data(), 4096, 63).empty());
    // Track 0 ends at byte 63 * 512 = 32256 here too. Start 32 is byte 131072, past it, while
    // start 4 is byte 16384, inside. One logical sector of 4096 bytes then gives the end 20480 =
    // 40 * 512.
    entry(0, 0x06, 4, 1000);
    const auto wide = partitionStartsInTrack0(mbr.data(), 4096, 63);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].first, 32u * 512);
    EXPECT_EQ(wide[0].end, 40u * 512);
}

TEST(GuardedArea, HoldsAnyOverlappingWrite) {
    const GuardedArea area{"x", 1024, 2048};
    // The arguments are a write's first byte and its length. This write ends at 1024, where the
    // area begins, so the two only touch; the last one starts at the area's end and touches it
    // likewise.
    EXPECT_FALSE(area.holds(512, 512));
    EXPECT_TRUE(area.holds(1024, 512));
    EXPECT_TRUE(area.holds(1536, 512));
    EXPECT_FALSE(area.holds(2048, 512));
}

} // namespace
} // namespace vardock
