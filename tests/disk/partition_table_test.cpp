/*
 * Checks that the four MBR partition entries can be decoded into fields and encoded again without
 * losing a bit, and that putting a table back into a sector leaves its other bytes alone. Expected
 * values are worked out from raw bytes, so decoding is tested separately from the round trip.
 */
#include "disk/partition_table.h"

#include <gtest/gtest.h>

#include <random>

#include "support/samples.h"

namespace vardock {
namespace {

using testing::byteString;

// Entries count from 1, so entry 2 starts at 446 + 16 = 462. The bytes must be exactly 16, or the
// replacement would change the length of the sector.
SectorBuffer imageWithEntry(int entry, const std::string& bytes) {
    SectorBuffer image(512, '\0');
    image.replace(static_cast<std::size_t>(446 + 16 * (entry - 1)), 16, bytes);
    return image;
}

TEST(PartitionTable, DecodesEveryField) {
    // The sector byte holds the sector in its low six bits and the top two bits of the cylinder
    // above them, so FF FF decodes to sector 63 and cylinder 1023.
    SectorBuffer image = imageWithEntry(2, byteString({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0x00,
                                                       0x00, 0x00, 0xC1, 0x5F, 0x9C, 0x02}));
    PartitionEntry e = decodePartitionTable(image)[1];
    EXPECT_EQ(e.bootIndicator, 128u);
    EXPECT_EQ(e.startHead, 1u);
    EXPECT_EQ(e.startSector, 1u);
    EXPECT_EQ(e.startCylinder, 0u);
    EXPECT_EQ(e.partitionType, 7u);
    EXPECT_EQ(e.endHead, 254u);
    EXPECT_EQ(e.endSector, 63u);
    EXPECT_EQ(e.endCylinder, 1023u);
    EXPECT_EQ(e.lbaStart, 63u);
    EXPECT_EQ(e.lbaLength, 0x029C5FC1u);
    EXPECT_EQ(decodePartitionTable(image)[0], PartitionEntry{});
}

TEST(PartitionTable, ProtectiveEntryKeepsItsFullLength) {
    SectorBuffer image =
        imageWithEntry(1, byteString({0, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    PartitionTable table = decodePartitionTable(image);
    EXPECT_EQ(table[0].lbaLength, 4294967295u);
    EXPECT_EQ(encodePartitionTable(table)[0], image.substr(446, 16));
}

TEST(PartitionTable, RandomImagesRoundTripByteForByte) {
    // A fixed seed gives the same 200 images on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SectorBuffer image(512, '\0');
        for (auto& b : image) b = static_cast<char>(random() & 0xFF);
        SectorBuffer copy = image;
        replacePartitionTable(copy, encodePartitionTable(decodePartitionTable(image)));
        ASSERT_EQ(copy, image);
    }
}

TEST(PartitionTable, ReplaceTouchesOnlyTheTable) {
    SectorBuffer image(512, '\x11');
    // An unusual signature, to show that replacing the table doesn't write 55 AA.
    image[510] = '\xBB';
    image[511] = '\xBB';
    replacePartitionTable(image, encodePartitionTable(PartitionTable{}));
    EXPECT_EQ(image.substr(0, 446), std::string(446, '\x11'));
    EXPECT_EQ(image.substr(446, 64), std::string(64, '\0'));
    EXPECT_EQ(image.substr(510), "\xBB\xBB");
}

} // namespace
} // namespace vardock
