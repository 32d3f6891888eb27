/*
 * Runs restoreTrack0, which writes a track image file to a disk, and verifyTrack0, which compares
 * the two without writing. Both ask for the disk geometry first and accept a file only if its
 * length is exactly one track of that disk. Failures armed on the fake disk and file service show
 * the order of the steps: an armed failure that does not surface proves that its step was not
 * reached. Restore carries on past sectors that fail to write, and verify past unreadable sectors
 * after the first, and both then end with level 3.
 */
#include <gtest/gtest.h>

#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_fixture.h"
#include "support/expected_lines.h"

namespace vardock::track0test {
namespace {

using Op = testing::FakeFiles::Operation;

const std::string& rulerTens = expected::track0RulerTens;
const std::string& rulerUnits = expected::track0RulerUnits;

// Image lengths that no track of 17 or 63 sectors accepts.
const std::uint64_t refusedLengths[] = {0, 1, 511, 17 * 512, 62 * 512, 63 * 512 + 1, 64 * 512, 4000 * 512};

// An empty type, because TEST_F takes the name of the test suite from its fixture; the state and
// helpers come from Track0Test.
struct RestoreTrack0 : Track0Test {};

TEST_F(RestoreTrack0, WritesEverySectorOfTheFile) {
    addDisk(63);
    // The salt of 7 makes the image differ from what addDisk put on the disk: the first byte of
    // sector 1 is 37 there and 44 in the file. A restore that wrote nothing would therefore be
    // noticed.
    rig.files.files["TRACK0.128"] = patternImage(63, 7);
    restoreTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Restore track 0 from file for disk 128 (0) :",
        "Restoring" + dots(63),
        "Restore track 0 for disk 128 (0) from file TRACK0.128 finished",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(track(63), patternImage(63, 7));
    // Sector 64 lies just past the track and must keep its mark, which shows that the loop stops
    // at 63.
    EXPECT_EQ(rig.disks.sector(0, 64), testing::filledSector(0xEE));
    EXPECT_EQ(exitLevel(), 0);
}

TEST_F(RestoreTrack0, RefusesAFileThatIsNotExactlyOneTrackAndLeavesTheDiskAlone) {
    for (int sectors : {17, 63}) {
        for (std::uint64_t length : refusedLengths) {
            // 17 * 512 is in the list but is a full track for the 17-sector disk, so that pair is
            // left out. On the 63-sector disk the same length is refused.
            if (length == static_cast<std::uint64_t>(sectors) * 512) continue;
            testing::TestRig fresh;
            fresh.disks.addDisk(0, 4, 16, sectors);
            fresh.files.files["TRACK0.128"] = std::string(length, '\x5A');
            // A refused file is never read.
            fresh.files.failNext(Op::read, FileError::ioError);
            fresh.disks.clearLog();
            restoreTrack0(fresh.run, DiskSelector::disk(0), "TRACK0");
            const std::vector<std::string> expected = {
                "Restore track 0 from file for disk 128 (0) :",
                "- File TRACK0.128 does not contain a valid track 0,",
                "  or disk geometry is different from the backup",
            };
            EXPECT_EQ(fresh.lines(), expected) << sectors << " " << length;
            EXPECT_TRUE(fresh.disks.writes().empty()) << sectors << " " << length;
            EXPECT_EQ(fresh.run.state.exitLevel, 3);
        }
    }
}

TEST_F(RestoreTrack0, AcceptsAFileOfTheSameTrackLengthFromAnyDisk) {
    for (int sectors : {1, 17}) {
        // The image comes from no disk in particular; its length is the only thing that has to
        // fit. With one sector per track, the first and the last sector are the same one.
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, sectors);
        fresh.files.files["X.128"] = patternImage(sectors, 3);
        restoreTrack0(fresh.run, DiskSelector::disk(0), "X");
        EXPECT_EQ(fresh.disks.sector(0, 1), patternSector(1, 3));
        EXPECT_EQ(fresh.disks.sector(0, sectors), patternSector(sectors, 3));
        EXPECT_EQ(fresh.disks.writes().size(), static_cast<std::size_t>(sectors));
        EXPECT_EQ(fresh.run.state.exitLevel, 0);
    }
}

TEST_F(RestoreTrack0, AFailedSectorIsReportedAndTheOthersAreStillWritten) {
    for (int failing : {1, 2, 32, 63}) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, 63);
        fresh.files.files["TRACK0.128"] = patternImage(63, 1);
        // The failing sectors cover both ends of the track, the second sector and one in the
        // middle, so stopping early or skipping a neighbour would show.
        fresh.disks.failWrite(0, failing, statusWriteFault);
        restoreTrack0(fresh.run, DiskSelector::disk(0), "TRACK0");
        const std::vector<std::string> expected = {
            "Restore track 0 from file for disk 128 (0) :",
            "Restoring" + dots(63),
            "Error restoring sector " + std::to_string(failing) + " to disk 128 (0)",
            "Restore track 0 for disk 128 (0) from file TRACK0.128 finished",
        };
        EXPECT_EQ(fresh.lines(), expected);
        EXPECT_EQ(fresh.run.state.exitLevel, 3);
        for (int k = 1; k <= 63; ++k) {
            // The disk was not filled beforehand, so the sector that refused the write still holds
            // zeros, while the other 62 hold the image.
            const std::string want = k == failing ? std::string(512, '\0') : patternSector(k, 1);
            EXPECT_EQ(fresh.disks.sector(0, k), want) << failing << " " << k;
        }
    }
}

TEST_F(RestoreTrack0, EveryWriteFailingStillEndsWithTheFinishedLine) {
    // Disk 2 is drive 130, so the action looks for TRACK0.130. With three sectors the complete
    // list of errors can be checked, in sector order.
    rig.disks.addDisk(2, 4, 16, 3);
    rig.files.files["TRACK0.130"] = patternImage(3);
    for (int k = 1; k <= 3; ++k) rig.disks.failWrite(2, k, statusWriteProtected);
    restoreTrack0(rig.run, DiskSelector::disk(2), "TRACK0");
    const std::vector<std::string> expected = {
        "Restore track 0 from file for disk 130 (2) :",
        "Restoring...",
        "Error restoring sector 1 to disk 130 (2)",
        "Error restoring sector 2 to disk 130 (2)",
        "Error restoring sector 3 to disk 130 (2)",
        "Restore track 0 for disk 130 (2) from file TRACK0.130 finished",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(exitLevel(), 3);
}

TEST_F(RestoreTrack0, AFailedGeometryQueryWritesNothing) {
    addDisk();
    rig.disks.disk(0).geometryFails = true;
    rig.files.files["TRACK0.128"] = patternImage(63);
    // Armed to show that the file is not even measured when the geometry is missing. Nothing
    // follows the error line, not even the header.
    rig.files.failNext(Op::length, FileError::ioError);
    restoreTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    EXPECT_EQ(lines(), std::vector<std::string>{"- Error retrieving disk geometry for disk 128, track 0 not restored"});
    EXPECT_EQ(exitLevel(), 3);
    EXPECT_TRUE(rig.disks.writes().empty());
}

TEST_F(RestoreTrack0, AFileServiceFailureGoesToTheTrapBeforeAnyWrite) {
    // The length is asked for first and the content read next, both before the first sector is
    // written, so a failure in either leaves the disk as it was. The error is not turned into a
    // screen message here but leaves the action as a runtime failure.
    for (Op op : {Op::length, Op::read}) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, 63);
        fresh.files.files["TRACK0.128"] = patternImage(63);
        fresh.files.failNext(op, FileError::ioError);
        EXPECT_EQ(runtimeFailureOf([&] { restoreTrack0(fresh.run, DiskSelector::disk(0), "TRACK0"); }),
                  failureNumber(FileError::ioError));
        EXPECT_TRUE(fresh.disks.writes().empty());
    }
}

struct VerifyTrack0 : Track0Test {};

TEST_F(VerifyTrack0, AnIdenticalTrackGivesThreeRowsOfDots) {
    addDisk(63);
    // The image is read back from the fake disk, so both sides are equal by construction.
    rig.files.files["TRACK0.128"] = track(63);
    verifyTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Verify track 0 from file for disk 128 (0) :",
        rulerTens,
        rulerUnits,
        "  Track 0 " + dots(63),
        "   Backup " + dots(63),
        "Verifying " + dots(63),
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(exitLevel(), 0);
    EXPECT_TRUE(rig.disks.writes().empty());
}

TEST_F(VerifyTrack0, AnXStandsUnderTheRulerPositionOfEachDifferingSector) {
    addDisk(63);
    std::string image = track(63);
    // Flips one bit in the last byte of each chosen sector, for sector 10 at 9 * 512 + 511 = 5119.
    // A comparison that stopped short of the full 512 bytes would miss it.
    for (int k : {1, 10, 33, 63}) image[static_cast<std::size_t>((k - 1) * 512 + 511)] ^= 0x40;
    rig.files.files["TRACK0.128"] = image;
    verifyTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::string marks = lines().back();
    // The label "Verifying " takes 10 characters and the marks 63. Sector k therefore stands at
    // index 9 + k: sector 1 at 10, sector 63 at 72.
    ASSERT_EQ(marks.size(), 73u);
    for (int k = 1; k <= 63; ++k) {
        const bool differs = k == 1 || k == 10 || k == 33 || k == 63;
        EXPECT_EQ(marks[static_cast<std::size_t>(9 + k)], differs ? 'X' : '.') << k;
    }
    // The ruler uses the same offset, so the units digit above sector 10 is 0 and the one above
    // sector 63 is 3.
    EXPECT_EQ(rulerUnits[9 + 10], '0');
    EXPECT_EQ(rulerUnits[9 + 63], '3');
    // Differences are a result, not a failure, so the level stays 0.
    EXPECT_EQ(exitLevel(), 0);
}

TEST_F(VerifyTrack0, TheRulerIsSixtyThreeWideOnAShortTrack) {
    addDisk(17);
    std::string image = track(17);
    // Changes the first byte of sector 17, the last one of the track, so the X must come right at
    // the end of the shorter row.
    image[16 * 512] ^= 1;
    rig.files.files["TRACK0.128"] = image;
    verifyTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Verify track 0 from file for disk 128 (0) :",
        rulerTens,
        rulerUnits,
        "  Track 0 " + dots(17),
        "   Backup " + dots(17),
        "Verifying " + dots(16) + "X",
    };
    EXPECT_EQ(lines(), expected);
}

// A sector the disk did not give was never compared: it differs, even from a file that holds
// the 41h fill a failed read leaves, and the verify fails.
TEST_F(VerifyTrack0, AnUnreadableSectorIsADifferenceAndFailsTheVerify) {
    addDisk(17);
    rig.disks.failRead(0, 4, statusReadError);
    rig.disks.failRead(0, 9, statusSectorNotFound);
    std::string image = track(17);
    // Sectors 4 and 9 of the image start at 3 * 512 and 8 * 512. Filling them with 41h makes them
    // equal to the buffer of a failed read, so only the read status can tell them apart.
    image.replace(3 * 512, 512, std::string(512, 'A'));
    image.replace(8 * 512, 512, std::string(512, 'A'));
    rig.files.files["TRACK0.128"] = image;
    verifyTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    // Three dots, X, four dots, X and eight dots make 17 marks, with the two X under sectors 4 and
    // 9.
    EXPECT_EQ(lines().back(), "Verifying ...X....X" + dots(8));
    EXPECT_EQ(exitLevel(), 3);
}

TEST_F(VerifyTrack0, AFailedGeometryQueryPrintsNoRuler) {
    addDisk();
    rig.disks.disk(0).geometryFails = true;
    rig.files.files["TRACK0.128"] = patternImage(63);
    verifyTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "- Error retrieving disk geometry for disk 128, track 0 not verified",
        "- Verify not complete; original or backup could not be read",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(exitLevel(), 3);
}

TEST_F(VerifyTrack0, AnUnreadableMbrLeavesTheFileUnopened) {
    addDisk();
    // An unreadable sector 1 ends the verify at once, unlike sectors 4 and 9 in the test above,
    // which are marked and passed over. The header and ruler are already on the screen by then.
    rig.disks.failRead(0, 1, statusReadError);
    rig.files.files["TRACK0.128"] = patternImage(63);
    // Both file operations are armed, so even asking for the length would surface as a runtime
    // failure.
    rig.files.failNext(Op::length, FileError::ioError);
    rig.files.failNext(Op::read, FileError::ioError);
    verifyTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Verify track 0 from file for disk 128 (0) :",
        rulerTens,
        rulerUnits,
        "-! Could not read/write selected disk (RC=10)",
        "- Verify not complete; original or backup could not be read",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(exitLevel(), 3);
}

TEST_F(VerifyTrack0, AFileOfAnotherLengthIsRefusedUnread) {
    // None of these lengths is 63 * 512, so no exception is needed as in the restore test. Even
    // the 17-sector image is refused, because the disk has 63 sectors per track.
    for (std::uint64_t length : refusedLengths) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, 63);
        fresh.files.files["TRACK0.128"] = std::string(length, '\0');
        fresh.files.failNext(Op::read, FileError::ioError);
        verifyTrack0(fresh.run, DiskSelector::disk(0), "TRACK0");
        EXPECT_EQ(fresh.lines(), expected::track0UnverifiedLines()) << length;
        EXPECT_EQ(fresh.run.state.exitLevel, 3);
    }
}

} // namespace
} // namespace vardock::track0test
