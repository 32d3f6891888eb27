/*
 * Loads and stores an MBR through the disk itself, a spare sector and a backup file, and checks
 * the bytes, the printed lines and the exit level. Each case starts from a new DiskRig, because
 * lines and level stay in the run and would mix with those of the case before. The rig's disk MBR
 * is readable while both of its backups are not, so a load from a backup fails until storeMbr has
 * replaced it.
 */
#include "backup/mbr_source.h"

#include <gtest/gtest.h>

#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::putBackupFile;
using testing::randomImage;
using testing::patternedMbr;
using testing::TestRig;
using testing::withLastTwo;

const Source spareSector5{SourceKind::spareSector, 5, ""};
// The name carries no extension; the drive supplies it, so for Drive{128} this is MBR_BACK.128.
const Source backupFile{SourceKind::file, 0, "MBR_BACK"};

struct DiskRig {
    DiskRig() {
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, patternedMbr());
        // Sector 5 holds no backup marker; the file was written for another drive.
        rig.disks.setSector(0, 5, randomImage(51));
        // The name fits drive 128, so the file is found; the load then fails because of the drive
        // recorded in it, 129.
        putBackupFile(rig.files, "MBR_BACK.128", Drive{129}, randomImage(52));
    }
    TestRig rig;
};

// The table of deliberate differences, seen from outside: the line each command prints after
// the backup's own report, and the level the run ends with.
TEST(LoadMbr, EachCommandReportsAnUnreadableBackupInItsOwnWordsAndLevel) {
    struct Case {
        MbrReader reader;
        std::string sectorLine;
        std::string fileLine;
        int level;
    };
    const std::vector<Case> cases = {
        {MbrReader::restoreMbr, "- Error reading backup. MBR NOT restored from sector 5",
         "- Error reading backup. MBR NOT restored from file MBR_BACK.128", 3},
        {MbrReader::verifyMbr, "- Error reading backup. MBR backup NOT verified for sector 5",
         "- Error reading backup. MBR backup NOT verified for file MBR_BACK.128", 3},
        {MbrReader::mbrEdit, "- Error reading backup", "- Error reading backup", 2},
        {MbrReader::tableEditor, "- Error reading backup sector", "- Error reading backup sector", 2},
        {MbrReader::showMbr, "- Error reading backup sector", "- Error reading backup sector", 2},
        {MbrReader::restoreVolumeBytes, "- Error reading backup. Volume Bytes NOT restored from sector 5",
         "- Error reading backup. Volume Bytes NOT restored from file MBR_BACK.128", 3},
    };
    for (const Case& c : cases) {
        for (const auto& [source, line] : {std::pair{spareSector5, c.sectorLine}, std::pair{backupFile, c.fileLine}}) {
            DiskRig d;
            EXPECT_EQ(loadMbr(d.rig.run, Drive{128}, source, c.reader), std::nullopt) << line;
            // front() and back() on an empty vector are undefined, so the test has to stop here if
            // nothing was printed.
            ASSERT_FALSE(d.rig.lines().empty());
            EXPECT_EQ(d.rig.lines().front(), "Validating MBR backup...") << line;
            EXPECT_EQ(d.rig.lines().back(), line);
            EXPECT_EQ(d.rig.run.state.exitLevel, c.level) << line;
        }
    }
}

// The printed line is the same for every reader, so the level alone tells them apart. It need not
// equal the level for an unreadable backup: mbrEdit and tableEditor end with 3 here but with 2
// there, while showMbr has 2 in both.
TEST(LoadMbr, EachCommandRaisesItsOwnLevelForAnUnreadableDiskMbr) {
    const std::vector<std::pair<MbrReader, int>> cases = {
        {MbrReader::backupMbr, 2}, {MbrReader::verifyMbr, 3},          {MbrReader::mbrEdit, 3},
        {MbrReader::tableEditor, 3}, {MbrReader::showMbr, 2},          {MbrReader::restoreVolumeBytes, 3},
        {MbrReader::writeSignature, 3},
    };
    for (const auto& [reader, level] : cases) {
        DiskRig d;
        d.rig.disks.failRead(0, 1, statusReadError);
        EXPECT_EQ(loadMbr(d.rig.run, Drive{128}, diskMbr(), reader), std::nullopt);
        EXPECT_EQ(d.rig.lines(), std::vector<std::string>{"-! Could not read/write selected disk (RC=10)"});
        EXPECT_EQ(d.rig.run.state.exitLevel, level) << static_cast<int>(reader);
    }
}

TEST(StoreMbr, WhatIsStoredLoadsBackFromEverySource) {
    // The disk keeps the image as it is; a backup comes back with 55h AAh after bytes 0-509.
    const SectorBuffer image = withLastTwo(randomImage(53), '\x12', '\x34');
    const std::vector<std::pair<Source, SectorBuffer>> cases = {
        {diskMbr(), image},
        {spareSector5, withLastTwo(image, '\x55', '\xAA')},
        {backupFile, withLastTwo(image, '\x55', '\xAA')},
    };
    for (const auto& [source, loaded] : cases) {
        DiskRig d;
        ASSERT_TRUE(storeMbr(d.rig.run, Drive{128}, source, image));
        EXPECT_EQ(loadMbr(d.rig.run, Drive{128}, source, MbrReader::showMbr), loaded) << static_cast<int>(source.kind);
        EXPECT_EQ(d.rig.run.state.exitLevel, 0);
    }
}

TEST(StoreMbr, AFailedWriteIsLevel3OnTheDiskAnd2ForABackup) {
    DiskRig disk;
    disk.rig.disks.failWrite(0, 1, statusWriteFault);
    EXPECT_FALSE(storeMbr(disk.rig.run, Drive{128}, diskMbr(), patternedMbr()));
    EXPECT_EQ(disk.rig.lines(), std::vector<std::string>{"-! Could not read/write selected disk (RC=CC)"});
    EXPECT_EQ(disk.rig.run.state.exitLevel, 3);
    EXPECT_EQ(disk.rig.disks.sector(0, 1), patternedMbr());

    // A second rig is needed because the first run already stands at level 3 and holds its own
    // error line.
    DiskRig spare;
    spare.rig.disks.failWrite(0, 5, statusWriteFault);
    EXPECT_FALSE(storeMbr(spare.rig.run, Drive{128}, spareSector5, patternedMbr()));
    EXPECT_EQ(spare.rig.lines().back(), "- Backup NOT written to sector 5");
    EXPECT_EQ(spare.rig.run.state.exitLevel, 2);
}

TEST(BackupPlace, NamesTheSectorOrTheFileOfTheDrive) {
    EXPECT_EQ(backupPlace(spareSector5, Drive{128}), "sector 5");
    // Only the file form depends on the drive: 130 becomes the extension, while a spare sector is
    // named by its number alone.
    EXPECT_EQ(backupPlace(backupFile, Drive{130}), "file MBR_BACK.130");
}

} // namespace
} // namespace vardock
