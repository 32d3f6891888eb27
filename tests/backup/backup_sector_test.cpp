/*
 * Checks how an MBR is kept in a single disk sector: written with a two-byte marker in place of
 * its signature, accepted on reading only if that marker is there, and handed back with the
 * signature restored. writeBackupSector and readBackupSector work on the disks of a TestRig, where
 * Drive{128} is disk 0. A refusal or a disk error gives false or an empty image, and exit level 2.
 * The helpers that swap marker and signature are tested directly at the end.
 */
#include "backup/backup_sector.h"

#include <gtest/gtest.h>

#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::filledSector;
using testing::patternedMbr;
using testing::TestRig;
using testing::withLastTwo;

struct SectorFixture : ::testing::Test {
    TestRig rig;
    // Only the fixture's own rig gets its disk here; a test that builds a rig per case must add
    // disk 0 itself.
    SectorFixture() { rig.disks.addDisk(0); }
};

using WriteBackupSector = SectorFixture;
using ReadBackupSector = SectorFixture;

TEST_F(WriteBackupSector, StoresBytes0To509AndTheMarker) {
    EXPECT_TRUE(writeBackupSector(rig.run, patternedMbr(), Drive{128}, 7));
    EXPECT_EQ(rig.disks.sector(0, 7), withLastTwo(patternedMbr(), '\xBB', '\xBB'));
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Target is sector 7", "Backup written to sector 7"}));
    EXPECT_EQ(rig.run.state.exitLevel, 0);
    ASSERT_EQ(rig.disks.writes().size(), 1u);
    EXPECT_EQ(rig.disks.log().size(), 1u) << "the written sector is not read back";
}

TEST_F(WriteBackupSector, AFailedWriteSaysSoWithoutTheReturnCode) {
    rig.disks.failWrite(0, 4, statusWriteFault);
    EXPECT_FALSE(writeBackupSector(rig.run, patternedMbr(), Drive{128}, 4));
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Target is sector 4", "- Backup NOT written to sector 4"}));
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

TEST_F(ReadBackupSector, GivesTheImageBackWithTheSignature) {
    const std::string wiped(512, '\0');
    const std::string alreadyMarked = withLastTwo(patternedMbr(), '\xBB', '\xBB');
    // The third image already ends in BBh BBh and still comes back with 55 AA: the last two bytes
    // are replaced whatever they were.
    for (const std::string& image : {patternedMbr(), wiped, alreadyMarked}) {
        TestRig r;
        r.disks.addDisk(0);
        writeBackupSector(r.run, image, Drive{128}, 3);
        r.screen.clear();
        r.output.emitted.clear();
        EXPECT_EQ(readBackupSector(r.run, Drive{128}, 3), withLastTwo(image, '\x55', '\xAA'));
        EXPECT_EQ(r.lines(), std::vector<std::string>{"Validating MBR backup...Ok"});
        EXPECT_EQ(r.run.state.exitLevel, 0);
    }
}

TEST_F(ReadBackupSector, AcceptsAnySectorEndingInTheMarker) {
    rig.disks.setSector(0, 9, filledSector(0xBB));
    // Only the last two bytes decide, so a sector that was never written as a backup passes if
    // they match.
    EXPECT_EQ(readBackupSector(rig.run, Drive{128}, 9), withLastTwo(filledSector(0xBB), '\x55', '\xAA'));
}

TEST_F(ReadBackupSector, RefusesASectorWithoutTheMarker) {
    // The last two samples each hold one half of the marker, so a check of a single byte would let
    // one of them through.
    const std::string notBackups[] = {patternedMbr(), filledSector(0), withLastTwo(filledSector(0), '\xBB', '\x00'),
                                      withLastTwo(filledSector(0), '\x00', '\xBB')};
    for (const auto& sector : notBackups) {
        TestRig r;
        r.disks.addDisk(0);
        r.disks.setSector(0, 6, sector);
        EXPECT_EQ(readBackupSector(r.run, Drive{128}, 6), "");
        EXPECT_EQ(r.lines(), (std::vector<std::string>{"Validating MBR backup...", "- Backup MBR validate failed;",
                                                       "  Sector 6 does not contain valid MBR backup"}));
        EXPECT_EQ(r.run.state.exitLevel, 2);
    }
}

TEST_F(ReadBackupSector, AnUnreadableSectorPrintsOnlyTheDiskError) {
    // The sector holds a valid backup, so the empty result can come only from the failed read. The
    // validating message is absent too, which means the read has to come before it is printed.
    rig.disks.setSector(0, 5, withLastTwo(patternedMbr(), '\xBB', '\xBB'));
    rig.disks.failRead(0, 5, statusReadError);
    EXPECT_EQ(readBackupSector(rig.run, Drive{128}, 5), "");
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"-! Could not read/write selected disk (RC=10)"});
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

TEST(BackupForm, PutsTheMarkerInPlaceOfTheSignature) {
    EXPECT_EQ(backupForm(patternedMbr()), withLastTwo(patternedMbr(), '\xBB', '\xBB'));
    EXPECT_TRUE(endsInBackupMarker(backupForm(patternedMbr())));
    EXPECT_FALSE(endsInBackupMarker(patternedMbr()));
    // An empty image has no last two bytes, so the check has to answer false without reaching for
    // them.
    EXPECT_FALSE(endsInBackupMarker(""));
    EXPECT_EQ(withSignature(backupForm(std::string(512, '\0'))), withLastTwo(std::string(512, '\0'), '\x55', '\xAA'));
}

} // namespace
} // namespace vardock
