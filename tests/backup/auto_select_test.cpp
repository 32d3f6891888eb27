/*
 * Checks how the spare sectors 2 to 10 of track 0 are judged free or not, and how a backup of the
 * MBR is put into one of them. Sectors are counted from 1 here, so sector s is absolute sector s -
 * 1 and sector 1 holds the MBR. A sector's own bytes decide first whether it is blank; a GUID
 * partition table, a partition, a volume or a finding of the signature probe then makes even a
 * zero-filled sector count as taken. The tests set up an in-memory disk 0, address it as drive
 * 128, and compare screen lines, sector contents and the exit level.
 */
#include "backup/auto_select.h"

#include <gtest/gtest.h>

#include "backup/backup_sector.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::filledSector;
using testing::patternedMbr;
using testing::TestRig;

// Eight 64-byte blocks of the given values.
std::string blocks(std::initializer_list<unsigned char> values) {
    // The length is 64 times the number of values, so a full 512-byte sector needs a list of
    // exactly eight.
    std::string sector;
    for (unsigned char v : values) sector += std::string(64, static_cast<char>(v));
    return sector;
}

// The sector is taken by value, so the caller's string stays as it was; the offset is not checked
// and must lie inside the sector.
std::string changedAt(std::string sector, std::size_t offset, char value) {
    sector[offset] = value;
    return sector;
}

TEST(ClassifyBackupSector, BlankMeansEveryBlockIsOneRepeatedValue) {
    // Blocks may differ from each other, as 1 to 8 do, but one odd byte within a block is enough
    // to spoil it. The offsets 63, 64, 448 and 511 sit on block edges (448 = 7 * 64), so a
    // comparison that stops one byte short or crosses into the next block fails here. The backup
    // form of an all-zero sector must not be blank, or a stored backup could be overwritten by the
    // next one.
    const std::pair<std::string, SectorClass> cases[] = {
        {filledSector(0x00), SectorClass::blank},
        {filledSector(0xF6), SectorClass::blank},
        {blocks({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), SectorClass::blank},
        {blocks({1, 2, 3, 4, 5, 6, 7, 8}), SectorClass::blank},
        {changedAt(filledSector(0), 511, '\x01'), SectorClass::notBlank},
        {changedAt(filledSector(0), 448, '\x01'), SectorClass::notBlank},  // first byte of the last block
        {changedAt(filledSector(0), 63, '\x01'), SectorClass::notBlank},   // last byte of the first block
        {changedAt(filledSector(0), 64, '\x01'), SectorClass::notBlank},
        {backupForm(filledSector(0)), SectorClass::notBlank},
        {backupForm(patternedMbr()), SectorClass::notBlank},
    };
    int index = 0;
    for (const auto& [sector, expected] : cases) {
        TestRig rig;
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 4, sector);
        EXPECT_EQ(classifyBackupSector(rig.run, Drive{128}, 4), expected) << "case " << index++;
    }
}

TEST(ClassifyBackupSector, AnUnreadableSectorIsClassTwo) {
    TestRig rig;
    rig.disks.addDisk(0);
    rig.disks.failRead(0, 4, statusReadError);
    EXPECT_EQ(classifyBackupSector(rig.run, Drive{128}, 4), SectorClass::unreadable);
    // No disk was added for drive 129, and a missing disk gives the same class as a failed read.
    EXPECT_EQ(classifyBackupSector(rig.run, Drive{129}, 4), SectorClass::unreadable);
    // Classifying prints nothing itself; the line about an unreadable sector appears only in the
    // backupToSector tests.
    EXPECT_TRUE(rig.lines().empty());
}

// The framework builds a new fixture for each test, so every test starts with a disk whose unset
// sectors read as zeros, which means blank.
struct BackupToSector : ::testing::Test {
    TestRig rig;
    BackupToSector() { rig.disks.addDisk(0); }
    // Both ends are included: fill(2, 10, ...) covers all nine spare sectors.
    void fill(int from, int to, const std::string& sector) {
        for (int s = from; s <= to; ++s) rig.disks.setSector(0, s, sector);
    }
};

// Each backup is itself not blank, so it takes its sector out of the next search: the same call
// lands on 10, then 9, then 8.
TEST_F(BackupToSector, TakesTheHighestBlankSectorAndThenTheNextOne) {
    for (int expected : {10, 9, 8}) {
        // Lines pile up from call to call, so both are emptied to compare the lines of this round
        // alone.
        rig.screen.clear();
        rig.output.emitted.clear();
        // Target 0 asks for the automatic search; another number names the sector to write.
        backupToSector(rig.run, patternedMbr(), 0, Drive{128});
        EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Target is sector " + std::to_string(expected),
                                                         "Backup written to sector " + std::to_string(expected)}));
        EXPECT_EQ(rig.disks.sector(0, expected), backupForm(patternedMbr()));
    }
    EXPECT_EQ(rig.disks.sector(0, 7), filledSector(0));
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

TEST_F(BackupToSector, UniformBlocksCountAsBlankAndAreOverwritten) {
    fill(2, 10, patternedMbr());
    // The only candidate among nine sectors: its blocks hold 00h, FFh and F6h, yet each is
    // uniform, so the sector is free although it is not all zeros.
    rig.disks.setSector(0, 3, blocks({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF6}));
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    EXPECT_EQ(rig.disks.sector(0, 3), backupForm(patternedMbr()));
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

TEST_F(BackupToSector, NoBlankSectorWritesNothing) {
    fill(2, 10, backupForm(patternedMbr()));
    // Sector 6 holds a plain MBR instead of a backup; neither kind of content may be taken as
    // free.
    rig.disks.setSector(0, 6, patternedMbr());
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"- No free target sector found. No backup written"});
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

TEST_F(BackupToSector, TheEntryArrayOfAGuidPartitionTableIsNeverFree) {
    std::string header(512, '\0');
    // The eight signature bytes alone make the sector count as a header; all its other fields stay
    // zero.
    header.replace(0, 8, "EFI PART");
    rig.disks.setSector(0, 2, header);  // sectors 3 to 10: unused entries, all zero
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"- No free target sector found. No backup written"});
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_TRUE(holdsGuidPartitionTable(rig.run, Drive{128}));
    // Sector 9 is all zeros and would be blank by content; the occupied sectors passed as the last
    // argument make it not blank.
    EXPECT_EQ(classifyBackupSector(rig.run, Drive{128}, 9, occupiedSpareSectors(rig.run, Drive{128})), SectorClass::notBlank);
}

// The header sits at logical block 1: byte 512 on a disk of 512-byte blocks, byte 4096
// (sector 9) on one of 4096-byte blocks. Found there, no spare sector is free; a header where
// the disk's blocks would not put it is no header.
TEST(GuidPartitionTableGuard, LooksForTheHeaderInLogicalBlockOne) {
    struct Case {
        int logicalSectorSize;
        int headerSector;
        bool guarded;
    };
    // On 4096-byte blocks only sector 9 counts, since (9 - 1) * 512 = 4096. On 512-byte blocks
    // sector 2 and sector 9 both count.
    const Case cases[] = {
        {512, 2, true},
        {4096, 9, true},
        {4096, 2, false},
        {512, 9, true},   // an image file of a disk of 4096-byte blocks
        {1000, 2, true},  // no whole number of sectors: taken as 512
    };
    std::string header(512, '\0');
    header.replace(0, 8, "EFI PART");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.logicalSectorSize) + " bytes, header in sector " + std::to_string(c.headerSector));
        TestRig rig;
        rig.disks.addDisk(0).logicalSectorSize = c.logicalSectorSize;
        rig.disks.setSector(0, c.headerSector, header);
        EXPECT_EQ(holdsGuidPartitionTable(rig.run, Drive{128}), c.guarded);
        backupToSector(rig.run, patternedMbr(), 0, Drive{128});
        if (c.guarded) {
            EXPECT_EQ(rig.lines(), std::vector<std::string>{"- No free target sector found. No backup written"});
            EXPECT_TRUE(rig.disks.writes().empty());
        } else {
            // The misplaced header guards nothing, so sector 10 is still blank and takes the one
            // write.
            EXPECT_EQ(rig.disks.writes().size(), 1u);
        }
    }
}

TEST_F(BackupToSector, AnUnreadableSectorCostsALineButTheSearchGoesOn) {
    rig.disks.failRead(0, 10, statusReadError);
    // Sector 4 lies below the chosen sector 9, yet its error line comes before the target line:
    // all the spare sectors are read before a target is announced.
    rig.disks.failRead(0, 4, statusSectorNotFound);
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"- Could not read disk/sector", "- Could not read disk/sector",
                                                     "Target is sector 9", "Backup written to sector 9"}));
    EXPECT_EQ(rig.disks.sector(0, 9), backupForm(patternedMbr()));
    // The exit level stays 2 because of the failed reads, even though the backup was written.
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

TEST_F(BackupToSector, EveryReadFailingWritesNothing) {
    for (int s = 2; s <= 10; ++s) rig.disks.failRead(0, s, statusReadError);
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    // One line for each of the sectors 2 to 10, nine in all, then the line that no target was
    // found.
    std::vector<std::string> expected(9, "- Could not read disk/sector");
    expected.push_back("- No free target sector found. No backup written");
    EXPECT_EQ(rig.lines(), expected);
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

TEST_F(BackupToSector, ASectorNamedByTheUserIsWrittenWithoutATest) {
    std::string other = patternedMbr();
    // The stored backup differs from the new one in its first byte, so the content check below
    // proves that it was really replaced.
    other[0] = 'X';
    rig.disks.setSector(0, 5, backupForm(other));
    backupToSector(rig.run, patternedMbr(), 5, Drive{128});
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Target sector is user specified at sector 5",
                                                     "Target is sector 5", "Backup written to sector 5"}));
    EXPECT_EQ(rig.disks.sector(0, 5), backupForm(patternedMbr()));
    EXPECT_EQ(rig.disks.log().size(), 1u) << "no sector is classified";
}

TEST_F(BackupToSector, AFailedWriteIsReported) {
    rig.disks.failWrite(0, 10, statusWriteProtected);
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    // After a failed write the next blank sector, 9, is not tried.
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Target is sector 10", "- Backup NOT written to sector 10"}));
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

} // namespace
} // namespace vardock

namespace vardock {
namespace {

// An MBR with one entry in the given slot.
std::string mbrWithEntry(int slot, std::uint8_t type, std::uint32_t start, std::uint32_t size) {
    std::string mbr(512, '\0');
    // The table starts at byte 446 with 16 bytes per entry, so slot must be 0 to 3; slot 3 starts
    // at byte 494. Within an entry the type is byte 4, the start bytes 8 to 11 and the size bytes
    // 12 to 15, low byte first. The start counts from 0: a start of 2 is sector 3.
    const std::size_t raw = 446 + 16 * static_cast<std::size_t>(slot);
    mbr[raw + 4] = static_cast<char>(type);
    for (int b = 0; b < 4; ++b) {
        mbr[raw + 8 + static_cast<std::size_t>(b)] = static_cast<char>(start >> (8 * b));
        mbr[raw + 12 + static_cast<std::size_t>(b)] = static_cast<char>(size >> (8 * b));
    }
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

// An ext2 superblock of 1 KiB blocks, the sector 1024 bytes into the volume.
std::string extSuperblock(std::uint32_t blocks) {
    std::string sb(512, '\0');
    // The block count is at byte 4 and the magic number EF53h at byte 56, both low byte first. The
    // zero block size field means 1 KiB, so 2 blocks are 4 sectors.
    for (int b = 0; b < 4; ++b) sb[4 + static_cast<std::size_t>(b)] = static_cast<char>(blocks >> (8 * b));
    sb[56] = '\x53';
    sb[57] = '\xEF';
    return sb;
}

// Spare sectors inside a partition of the table or a volume that starts in track 0 are never
// blank, whatever they hold; the others keep the blank test.
TEST(OccupiedSpareSectors, PartitionsAndVolumesInTrack0AreNeverBlank) {
    struct Case {
        const char* name;
        void (*make)(testing::FakeDisks&);
        const char* occupied;  // one mark per sector 2 to 10
    };
    // A start of 7 with size 2 takes sectors 8 and 9, even with type 0. The ext2 superblock in
    // sector 7 puts the start of its volume two sectors earlier, at 5, and its 4 sectors end at 8.
    const Case cases[] = {
        {"an empty table", [](testing::FakeDisks&) {}, "........."},
        {"a partition at sector 3", [](testing::FakeDisks& d) { d.setSector(0, 1, mbrWithEntry(0, 0x83, 2, 60000)); },
         ".XXXXXXXX"},
        {"a partition of type 0 with a size", [](testing::FakeDisks& d) { d.setSector(0, 1, mbrWithEntry(3, 0x00, 7, 2)); },
         "......XX."},
        {"a partition at sector 64", [](testing::FakeDisks& d) { d.setSector(0, 1, mbrWithEntry(0, 0x06, 63, 1000)); },
         "........."},
        {"a logical partition at sector 6", [](testing::FakeDisks& d) {
             // The extended partition starts at absolute sector 3, so it takes sectors 4 to 10.
             // Its own table is in sector 4, and the logical start of 2 counts from there: 3 + 2 =
             // 5, which is sector 6.
             d.setSector(0, 1, mbrWithEntry(1, 0x05, 3, 1000));
             d.setSector(0, 4, mbrWithEntry(0, 0x83, 2, 3));
         }, "..XXXXXXX"},
        {"ext2 with no table at sector 5", [](testing::FakeDisks& d) { d.setSector(0, 7, extSuperblock(2)); },
         "...XXXX.."},
    };
    for (const Case& c : cases) {
        TestRig rig;
        rig.disks.addDisk(0);
        c.make(rig.disks);
        const OccupiedSpareSectors occupied = occupiedSpareSectors(rig.run, Drive{128});
        std::string marks;
        for (std::uint8_t s = 2; s <= 10; ++s) marks += occupied.holds(s) ? 'X' : '.';
        EXPECT_EQ(marks, c.occupied) << c.name;
        for (std::uint8_t s = 2; s <= 10; ++s) {
            if (occupied.holds(s)) {
                EXPECT_EQ(classifyBackupSector(rig.run, Drive{128}, s, occupied), SectorClass::notBlank) << c.name;
            }
        }
    }
}

// The system probe's findings as a disk's binding would give them.
struct FixedSignatureProbe : SignatureProbe {
    std::vector<ProbedSignature> found;
    // The disk number is ignored: the same findings come back for any disk.
    std::vector<ProbedSignature> signatures(int) override { return found; }
};

// What only the system probe knows keeps spare sectors from being blank: the partitions of any
// table it finds, and a volume whose signature it finds at the start of the disk.
TEST(OccupiedSpareSectors, WhatTheSystemProbeFindsIsNeverBlank) {
    struct Case {
        const char* name;
        std::vector<ProbedSignature> probed;
        const char* occupied;  // one mark per sector 2 to 10
    };
    // Offsets and sizes are in bytes. The slice at 4 * 512 begins at sector 5. A volume without a
    // known size takes every spare sector, while one of 5 * 512 bytes covers sectors 1 to 5 and so
    // marks 2 to 5. A slice of size 0 marks nothing.
    const Case cases[] = {
        {"nothing", {}, "........."},
        {"a Sun slice at sector 5",
         {{"sun", SignatureKind::partitionTable, {508, 2}, 0, std::nullopt, {{2, {4 * 512, 100 * 512}}}}}, "...XXXXXX"},
        {"an empty Sun slice", {{"sun", SignatureKind::partitionTable, {508, 2}, 0, std::nullopt, {{1, {0, 0}}}}}, "........."},
        {"a superfloppy the magic numbers miss", {{"hfsplus", SignatureKind::fileSystem, {1024, 2}, 0, std::nullopt, {}}},
         "XXXXXXXXX"},
        {"a volume of 5 sectors", {{"minix", SignatureKind::fileSystem, {1040, 2}, 0, 5 * 512, {}}}, "XXXX....."},
    };
    for (const Case& c : cases) {
        TestRig rig;
        rig.disks.addDisk(0);
        FixedSignatureProbe probe;
        probe.found = c.probed;
        // The run is given the probe's address, so the probe must be set before the sectors are
        // worked out and must live through that call.
        rig.run.signatureProbe = &probe;
        const OccupiedSpareSectors occupied = occupiedSpareSectors(rig.run, Drive{128});
        std::string marks;
        for (std::uint8_t s = 2; s <= 10; ++s) marks += occupied.holds(s) ? 'X' : '.';
        EXPECT_EQ(marks, c.occupied) << c.name;
    }
}

TEST(OccupiedSpareSectors, AnAutomaticBackupPassesOverAFileSystemAtSector3) {
    TestRig rig;
    rig.disks.addDisk(0);
    // The partition covers sectors 3 to 10, all zeros on the disk, which leaves sector 2 as the
    // only free one.
    rig.disks.setSector(0, 1, mbrWithEntry(0, 0x83, 2, 60000));
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Target is sector 2", "Backup written to sector 2"}));
    // The first backup now fills sector 2, so the second search finds nothing.
    backupToSector(rig.run, patternedMbr(), 0, Drive{128});
    EXPECT_EQ(rig.lines().back(), "- No free target sector found. No backup written");
}

} // namespace
} // namespace vardock
