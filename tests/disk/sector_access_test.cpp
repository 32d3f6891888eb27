/*
 * Checks how a cylinder, head and sector address turns into a disk access, from the bits the BIOS
 * can carry to the sector that is read or written. The transfer and geometry tests run against
 * fake disks in a TestRig of their own, where drive 128 + n means disk n. The disk's contents and
 * its access log then show where a call really landed. The remaining tests cover 64-bit address
 * arithmetic, the error line shown for a status, and what a caller gets when a read or geometry
 * query fails.
 */
#include "disk/sector_access.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace vardock {
namespace {

using testing::TestRig;

struct VisibleCase {
    Chs given;
    Chs seen;
};

// Values too large wrap rather than clamp: 1025 becomes 1 and head 256 becomes 0. Cylinders 256
// and 768 would both become 0 if only the low byte were kept.
TEST(BiosVisible, KeepsTenBitsOfTheCylinderAndEightOfTheHead) {
    const VisibleCase cases[] = {
        {{1023, 254, 63}, {1023, 254, 63}},
        {{0, 0, 1}, {0, 0, 1}},
        {{1024, 0, 1}, {0, 0, 1}},  // only 10 bits of the cylinder reach the BIOS
        {{1025, 0, 1}, {1, 0, 1}},
        {{256, 1, 5}, {256, 1, 5}},  // cylinder bits 9-8 are kept
        {{768, 0, 1}, {768, 0, 1}},
        {{65535, 255, 63}, {1023, 255, 63}},
        {{0, 256, 1}, {0, 0, 1}},  // the head travels in one byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(biosVisible(c.given), c.seen) << c.given.cylinder << "/" << c.given.head << "/" << c.given.sector;
    }
}

TEST(ReadSector, AddressesTheDiskAsTheBiosWould) {
    TestRig rig;
    rig.disks.addDisk(2, 4, 2, 17);
    // This comes to 67: three full tracks of 17 sectors, then sector 17 at offset 16.
    const std::int64_t lba = (1 * 2 + 1) * 17 + 16;  // cylinder 1, head 1, sector 17
    rig.disks.setLbaSector(2, lba, testing::filledSector(0x5A));
    EXPECT_EQ(readSector(rig.disks, Drive{130}, 1, 1, 17).data, testing::filledSector(0x5A));
    EXPECT_EQ(readSector(rig.disks, Drive{130}, 1025, 1, 17).data, testing::filledSector(0x5A)) << "cylinder 1025 is 1";
    EXPECT_EQ(readSector(rig.disks, Drive{2}, 1, 1, 17).data, testing::filledSector(0x5A)) << "drive 2 is drive 130";
    EXPECT_EQ(writeSector(rig.disks, Drive{130}, 1025, 1, 17, testing::filledSector(0xA5)), statusSuccess);
    EXPECT_EQ(rig.disks.lbaSector(2, lba), testing::filledSector(0xA5));
    // Matching data alone would not show which address was used, so the log must place each access
    // on disk 2 at sector 67.
    for (const auto& access : rig.disks.log()) {
        EXPECT_EQ(access.disk, 2);
        EXPECT_EQ(access.lba, lba);
    }
    // Three reads and one write; setting or inspecting a sector directly on the fake is not
    // counted as a call.
    EXPECT_EQ(rig.disks.callCount(), 4);
}

TEST(ChsToLba, ComputesExactlyIn64Bits) {
    const Geometry g{1023, 254, 63};
    // Sector 0 is taken as sector 1 here, so both give 0 instead of -1.
    EXPECT_EQ(chsToLba(g, Chs{0, 0, 0}), 0);
    EXPECT_EQ(chsToLba(g, Chs{0, 0, 1}), 0);
    EXPECT_EQ(chsToLba(g, Chs{0, 1, 1}), 63);
    EXPECT_EQ(chsToLba(g, Chs{1, 0, 1}), 255 * 63);
    // The result is signed, so a caller can step below zero and get -1 rather than a huge positive
    // number.
    EXPECT_EQ(chsToLba(g, Chs{0, 0, 0}) - 1, -1);
    // A custom geometry typed in the editor takes the result past 32 bits.
    const Geometry typed{1023, 999, 99};
    // The cylinder is not cut to 10 bits here: the full 99999 gives 9899926208. The LL suffix
    // keeps the expected value from overflowing an int.
    EXPECT_EQ(chsToLba(typed, Chs{99999, 254, 63}), (99999LL * 1000 + 254) * 99 + 62);
    EXPECT_GT(chsToLba(typed, Chs{99999, 254, 63}), 0xFFFFFFFFLL);
    // So does a negative one: the arithmetic is signed.
    const Geometry negative{1023, -2, 63};
    // A highest head of -2 means -1 heads, so cylinder 1 gives (1 * -1 + 0) * 63 = -63.
    EXPECT_EQ(chsToLba(negative, Chs{1, 0, 1}), -63);
}

TEST(PrintDiskError, ShowsTheStatusInUpperCaseHexWithoutLeadingZeros) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x01, "-! Could not read/write selected disk (RC=1)"},
        {0x80, "-! Could not read/write selected disk (RC=80)"},
        {0xAA, "-! Could not read/write selected disk (RC=AA)"},
        {0x0C, "-! Could not read/write selected disk (RC=C)"},
    };
    for (const auto& [status, line] : cases) {
        // A new rig for each status keeps earlier lines off the screen, so the whole output can be
        // compared with one line.
        TestRig rig;
        printDiskError(rig.screen, status);
        EXPECT_EQ(rig.lines(), std::vector<std::string>{line});
    }
}

TEST(ReadSector, AFailedReadKeepsThe41hFill) {
    TestRig rig;
    SectorRead absent = readSector(rig.disks, Drive{128}, 0, 0, 1);
    EXPECT_EQ(absent.status, statusNoSuchDrive);
    EXPECT_EQ(absent.data, std::string(512, 'A'));

    rig.disks.addDisk(0);
    rig.disks.setSector(0, 1, testing::filledSector(0x55));
    rig.disks.failRead(0, 2, statusReadError);
    // A good read replaces the fill. Doing it before the failing one shows that the next result
    // starts from 41h again and carries over no 55h bytes.
    EXPECT_EQ(readSector(rig.disks, Drive{128}, 0, 0, 1).data, testing::filledSector(0x55));
    SectorRead failed = readSector(rig.disks, Drive{128}, 0, 0, 2);
    EXPECT_EQ(failed.status, statusReadError);
    EXPECT_EQ(failed.data, std::string(512, 'A'));
}

TEST(WriteSector, WritesTheAddressedSectorOnly) {
    TestRig rig;
    rig.disks.addDisk(1, 4, 2, 17);
    EXPECT_EQ(writeSector(rig.disks, Drive{129}, 1, 1, 17, testing::filledSector(0xEE)), statusSuccess);
    EXPECT_EQ(rig.disks.lbaSector(1, (1 * 2 + 1) * 17 + 16), testing::filledSector(0xEE));
    EXPECT_EQ(rig.disks.writes().size(), 1u);
    // The track has 17 sectors, so 18 is refused instead of running on into the next head.
    EXPECT_EQ(writeSector(rig.disks, Drive{129}, 0, 0, 18, testing::filledSector(0xEE)), statusSectorNotFound);
}

TEST(BiosGeometry, ReturnsTheHighestCylinderAndHeadAndTheSectorsOfTheDriveAsked) {
    TestRig rig;
    rig.disks.addDisk(0, 1024, 255, 63);
    rig.disks.addDisk(1, 2, 16, 17);
    rig.disks.addDisk(2, 5000, 16, 63).geometryFails = true;
    rig.disks.addDisk(3, 2000, 1, 1);
    // Disks are added with counts but answered with highest numbers, so 1024 cylinders and 255
    // heads become 1023 and 254, while the sector count stays as it is.
    EXPECT_EQ(biosGeometry(rig.disks, Drive{128}), (Geometry{1023, 254, 63}));
    EXPECT_EQ(biosGeometry(rig.disks, Drive{129}), (Geometry{1, 15, 17}));
    EXPECT_EQ(biosGeometry(rig.disks, Drive{128}), (Geometry{1023, 254, 63})) << "each query answers for its own drive";
    // The disk has 2000 cylinders, but the answer stops at 1023; its single head is reported as
    // highest head 0.
    EXPECT_EQ(biosGeometry(rig.disks, Drive{131}), (Geometry{1023, 0, 1})) << "at most 1024 cylinders";
    EXPECT_EQ(biosGeometry(rig.disks, Drive{130}), std::nullopt) << "a failed query";
    TestRig empty;
    EXPECT_EQ(biosGeometry(empty.disks, Drive{128}), std::nullopt) << "an absent drive";
}

} // namespace
} // namespace vardock
