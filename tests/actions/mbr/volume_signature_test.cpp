/*
 * Runs restoreVolumeBytes and writeSignature, two actions that change part of the MBR, against a
 * fake disk whose sectors, write log and screen lines can be read back. A test fills sector 1,
 * places a backup if the action needs one, runs the action on disk 0 and compares the result.
 * Successful runs are compared over the whole sector, so a stray byte shows as well as a missing
 * one. Failures are armed on the fake before the action runs; the printed lines, the write log and
 * the exit level, 0 for success and 3 for failure, then show how far it got.
 */
#include <gtest/gtest.h>

#include "actions/mbr/mbr_actions.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using namespace testing;

// Starts with disk 0 and the sample image in its sector 1. Filling a sector with setSector does
// not count as a write, so writes() holds just what the action itself did.
struct VolumeRig {
    VolumeRig() {
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, sampleImage());
    }
    TestRig rig;
};

TEST(RestoreVolumeBytes, CopiesExactlyTheFourVolumeBytesFromEitherBackup) {
    struct Case {
        SourceKind target;
        std::string header;
        std::string closing;
    };
    const std::vector<Case> cases = {
        {SourceKind::spareSector, "Restore Volume Bytes for disk 128 (0), from sector 8 :", "Volume Bytes restored from sector 8"},
        {SourceKind::file, "Restore Volume Bytes for disk 128 (0), from file OLD.128 :", "Volume Bytes restored from file OLD.128"},
    };
    for (const Case& c : cases) {
        VolumeRig v;
        // The backup differs everywhere; only its bytes 440-443 may reach the disk.
        const SectorBuffer backup = randomImage(31);
        // Both backups hold the same bytes and the Source names both places, so c.target alone
        // decides which is used, and the header and closing lines show that choice. Disk 0 is
        // drive 128, hence the .128 extension of the file.
        putBackupSector(v.rig.disks, 0, 8, backup);
        putBackupFile(v.rig.files, "OLD.128", Drive{128}, backup);
        restoreVolumeBytes(v.rig.run, DiskSelector::disk(0), Source{c.target, 8, "OLD"});
        SectorBuffer expected = sampleImage();
        expected.replace(440, 4, backup.substr(440, 4));
        EXPECT_EQ(v.rig.disks.sector(0, 1), expected) << c.header;
        EXPECT_EQ(v.rig.lines(), (std::vector<std::string>{c.header, "Validating MBR backup...Ok", c.closing}));
        EXPECT_EQ(v.rig.run.state.exitLevel, 0);
    }
}

TEST(RestoreVolumeBytes, UndoesAZapByteForByte) {
    for (const SectorBuffer& mbr : {sampleImage(), randomImage(32), SectorBuffer(512, '\xFF')}) {
        TestRig rig;
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, mbr);
        // The backup holds the image as it was before the zap, so the restore has the original
        // four bytes to bring back.
        putBackupSector(rig.disks, 0, 2, mbr);
        applyMbrEdit(rig.run, MbrEdit::ZVB, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
        // The zap must have taken effect by now, or the final comparison could pass even if the
        // restore did nothing.
        ASSERT_EQ(rig.disks.sector(0, 1).substr(440, 4), std::string(4, '\0'));
        restoreVolumeBytes(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 2, ""});
        EXPECT_EQ(rig.disks.sector(0, 1), mbr);
        EXPECT_EQ(rig.run.state.exitLevel, 0);
    }
}

TEST(RestoreVolumeBytes, AnInvalidBackupLeavesTheDiskUntouched) {
    VolumeRig v;
    // A plain image put in with setSector, not with putBackupSector as in the passing cases, fails
    // validation, and the action stops before it writes anything.
    v.rig.disks.setSector(0, 5, randomImage(33));
    restoreVolumeBytes(v.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 5, ""});
    EXPECT_EQ(v.rig.lines(), (std::vector<std::string>{
                                 "Restore Volume Bytes for disk 128 (0), from sector 5 :",
                                 "Validating MBR backup...",
                                 "- Backup MBR validate failed;",
                                 "  Sector 5 does not contain valid MBR backup",
                                 "- Error reading backup. Volume Bytes NOT restored from sector 5",
                                 "- Error creating new MBR. Volume Bytes NOT restored from sector 5",
                             }));
    EXPECT_TRUE(v.rig.disks.writes().empty());
    EXPECT_EQ(v.rig.run.state.exitLevel, 3);
}

TEST(RestoreVolumeBytes, DiskFailures) {
    VolumeRig unreadable;
    putBackupFile(unreadable.rig.files, "MBR_BACK.128", Drive{128}, randomImage(34));
    // The backup is valid and is checked first, so its "Ok" comes before the failed read of sector
    // 1. The other 508 bytes must come from the current MBR, so without it there is nothing to
    // write.
    unreadable.rig.disks.failRead(0, 1, statusReadError);
    restoreVolumeBytes(unreadable.rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(unreadable.rig.lines(), (std::vector<std::string>{
                                          "Restore Volume Bytes for disk 128 (0), from file MBR_BACK.128 :",
                                          "Validating MBR backup...Ok",
                                          "-! Could not read/write selected disk (RC=10)",
                                          "- Error creating new MBR. Volume Bytes NOT restored from file MBR_BACK.128",
                                      }));
    EXPECT_TRUE(unreadable.rig.disks.writes().empty());
    EXPECT_EQ(unreadable.rig.run.state.exitLevel, 3);

    VolumeRig unwritable;
    putBackupSector(unwritable.rig.disks, 0, 2, randomImage(35));
    unwritable.rig.disks.failWrite(0, 1, statusWriteFault);
    restoreVolumeBytes(unwritable.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 2, ""});
    EXPECT_EQ(unwritable.rig.lines().back(), "-! Could not read/write selected disk (RC=CC)");
    // The three lines are the header, the validation and the disk error. Unlike a failed read, a
    // failed write adds no "NOT restored" line.
    EXPECT_EQ(unwritable.rig.lines().size(), 3u);
    EXPECT_EQ(unwritable.rig.run.state.exitLevel, 3);
}

TEST(WriteSignature, SetsOnlyTheLastTwoBytes) {
    // The cases are a zero ending, the right signature and a wrong one; even the right one is
    // written again, so the log shows one write for each. The first needs its explicit length of
    // 2, because a literal that starts with a NUL would otherwise give an empty string.
    for (const std::string& ending : {std::string("\0\0", 2), std::string("\x55\xAA"), std::string("\xBB\xBB")}) {
        VolumeRig v;
        SectorBuffer mbr = randomImage(36);
        mbr.replace(510, 2, ending);
        v.rig.disks.setSector(0, 1, mbr);
        writeSignature(v.rig.run, DiskSelector::disk(0));
        SectorBuffer expected = mbr;
        expected.replace(510, 2, "\x55\xAA");
        EXPECT_EQ(v.rig.disks.sector(0, 1), expected);
        EXPECT_EQ(v.rig.disks.writes().size(), 1u);
        EXPECT_EQ(v.rig.lines(), (std::vector<std::string>{"Write 55AA to MBR for disk 128 (0) :",
                                                           "55AA written to MBR for disk 128 (0)"}));
        EXPECT_EQ(v.rig.run.state.exitLevel, 0);
    }
}

TEST(WriteSignature, DiskFailures) {
    VolumeRig unreadable;
    // The status is printed in hexadecimal without prefix or padding: 0x80 gives RC=80 here, and
    // the write-protected status below gives RC=3.
    unreadable.rig.disks.failRead(0, 1, 0x80);
    writeSignature(unreadable.rig.run, DiskSelector::disk(0));
    EXPECT_EQ(unreadable.rig.lines(), (std::vector<std::string>{"Write 55AA to MBR for disk 128 (0) :",
                                                                "-! Could not read/write selected disk (RC=80)"}));
    EXPECT_TRUE(unreadable.rig.disks.writes().empty());
    EXPECT_EQ(unreadable.rig.run.state.exitLevel, 3);

    VolumeRig unwritable;
    unwritable.rig.disks.failWrite(0, 1, statusWriteProtected);
    writeSignature(unwritable.rig.run, DiskSelector::disk(0));
    EXPECT_EQ(unwritable.rig.lines().back(), "-! Could not read/write selected disk (RC=3)");
    EXPECT_EQ(unwritable.rig.run.state.exitLevel, 3);
}

} // namespace
} // namespace vardock
