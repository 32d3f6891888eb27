/*
 * Runs saveTrack0 against fake disks and files and checks the printed lines, the resulting files
 * and the exit level. The image goes into a staged copy, which is read back, compared with the
 * track and only then committed under the final name, so several failure tests put an old image
 * there first and expect it unchanged. The extension is 128 plus the disk number: disk 2 saves to
 * TRACK0.130. Trouble with a disk or with the verify gives level 2, while a file service failure
 * leaves saveTrack0 as a runtime failure.
 */
#include <gtest/gtest.h>

#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_fixture.h"

namespace vardock::track0test {
namespace {

using Op = testing::FakeFiles::Operation;

struct SaveTrack0 : Track0Test {};

TEST_F(SaveTrack0, WritesTheWholeTrackAndReportsItVerified) {
    addDisk(63);
    saveTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Backup track 0 to file for disk 128 (0) :",
        "   Saving" + dots(63),
        "Verifying" + dots(63),
        "Track 0 written to file TRACK0.128 for disk 128 (0), verified",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(rig.files.files.at("TRACK0.128"), track(63));
    EXPECT_TRUE(rig.files.staged.empty());
    EXPECT_EQ(exitLevel(), 0);
}

TEST_F(SaveTrack0, TheFileIsAsLongAsTheTrackOfTheDiskAndReplacesAnOldOne) {
    for (int sectors : {1, 17, 63}) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, sectors);
        // One sector beyond the track gets a pattern too, so a save that read on past the last
        // sector would show as a longer file.
        for (int k = 1; k <= sectors + 1; ++k) fresh.disks.setSector(0, k, patternSector(k));
        // For 1 and 17 sectors the old image is the longer one, so bytes left over from it would
        // break the comparison below.
        fresh.files.files["TRACK0.128"] = patternImage(63, 9);  // replaced, not appended to
        saveTrack0(fresh.run, DiskSelector::disk(0), "TRACK0");
        EXPECT_EQ(fresh.files.files.at("TRACK0.128"), patternImage(sectors)) << sectors;
        EXPECT_EQ(fresh.files.files.size(), 1u);
        EXPECT_EQ(fresh.lines().at(1), "   Saving" + dots(sectors));
    }
}

// The image keeps the sector as the read left it, but the run says so and ends with level 2.
TEST_F(SaveTrack0, AnUnreadableSectorIsSavedAsReadSectorLeftItAndReported) {
    addDisk(17);
    rig.disks.failRead(0, 5, statusReadError);
    saveTrack0(rig.run, DiskSelector::disk(0), "T");
    std::string expected = patternImage(17);
    // Sector numbers start at 1, so sector 5 lies at byte 4 * 512 = 2048 of the image. The run of
    // 'A' is what the failed read leaves in its place.
    expected.replace(4 * 512, 512, std::string(512, 'A'));
    EXPECT_EQ(rig.files.files.at("T.128"), expected);
    EXPECT_EQ(lines().at(1), "   Saving" + dots(17));
    EXPECT_EQ(lines().at(2), "- Sector 5 could not be read (RC=10), saved as read");
    EXPECT_EQ(lines().at(3), "Verifying" + dots(17));
    EXPECT_EQ(exitLevel(), 2);
}

// The geometry has to be asked for before the heading is printed, since this failure gives a
// single line.
TEST_F(SaveTrack0, AFailedGeometryQueryPrintsOnlyItsLine) {
    addDisk();
    rig.disks.disk(0).geometryFails = true;
    rig.files.files["TRACK0.128"] = "old";
    saveTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    EXPECT_EQ(lines(), std::vector<std::string>{"- Error retrieving disk geometry for disk 128, track 0 not saved"});
    EXPECT_EQ(exitLevel(), 2);
    EXPECT_EQ(rig.files.files.at("TRACK0.128"), "old");
}

// Sector 1 is treated differently from sector 5 above: a failed read here ends the save of the
// disk before the Saving line and before anything is staged. The status is printed in hex, 0x80 as
// RC=80.
TEST_F(SaveTrack0, AnUnreadableMbrTouchesNoFile) {
    addDisk();
    rig.disks.failRead(0, 1, 0x80);
    saveTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Backup track 0 to file for disk 128 (0) :",
        "-! Could not read/write selected disk (RC=80)",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(exitLevel(), 2);
    EXPECT_TRUE(rig.files.files.empty());
    EXPECT_TRUE(rig.files.staged.empty());
}

TEST_F(SaveTrack0, AFailedVerifyKeepsThePreviousImage) {
    addDisk(17);
    rig.files.files["TRACK0.128"] = patternImage(17, 5);
    // Flips one bit at byte 9 * 512 + 3 = 4611, inside the tenth sector, so the length stays right
    // and only a comparison of the contents can notice.
    rig.files.corruptStaged = [](std::string& content) { content[9 * 512 + 3] ^= 1; };
    saveTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    const std::vector<std::string> expected = {
        "Backup track 0 to file for disk 128 (0) :",
        "   Saving" + dots(17),
        "Verifying" + dots(17),
        "- Verify failed; track 0 NOT written to file TRACK0.128 for disk 128 (0)",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(exitLevel(), 2);
    EXPECT_EQ(rig.files.files.at("TRACK0.128"), patternImage(17, 5));
    EXPECT_TRUE(rig.files.staged.empty());
}

TEST_F(SaveTrack0, AReadBackOfTheWrongLengthFailsTheVerify) {
    // An image of 17 sectors has 8704 bytes; the four damages make it 8192, 8703, 9216 and 0. In
    // the third case the first 8704 bytes still match, so comparing just those would let it pass.
    const std::function<void(std::string&)> damages[] = {
        [](std::string& c) { c.resize(c.size() - 512); },
        [](std::string& c) { c.resize(c.size() - 1); },
        [](std::string& c) { c += std::string(512, '\0'); },
        [](std::string& c) { c.clear(); },
    };
    for (const auto& damage : damages) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, 17);
        fresh.files.corruptStaged = damage;
        saveTrack0(fresh.run, DiskSelector::disk(0), "TRACK0");
        EXPECT_EQ(fresh.lines().back(), "- Verify failed; track 0 NOT written to file TRACK0.128 for disk 128 (0)");
        EXPECT_EQ(fresh.lines().at(2), "Verifying" + dots(17));
        EXPECT_FALSE(fresh.files.isNormalFile("TRACK0.128"));
        EXPECT_TRUE(fresh.files.staged.empty());
    }
}

TEST_F(SaveTrack0, AFileServiceFailureGoesToTheTrapAndKeepsThePreviousImage) {
    const struct {
        Op op;
        FileError failure;
    } cases[] = {
        {Op::stage, FileError::diskFull},          {Op::stage, FileError::badName},
        {Op::readStaged, FileError::ioError},      {Op::readStaged, FileError::inputPastEnd},
        {Op::commit, FileError::permissionDenied}, {Op::commit, FileError::ioError},
    };
    for (const auto& c : cases) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, 17);
        fresh.files.files["TRACK0.128"] = "previous";
        // The failure is armed for one operation, so the steps before it run normally: a failing
        // commit comes after a verify that held.
        fresh.files.failNext(c.op, c.failure);
        EXPECT_EQ(runtimeFailureOf([&] { saveTrack0(fresh.run, DiskSelector::disk(0), "TRACK0"); }),
                  failureNumber(c.failure))
            << int(c.op);
        EXPECT_EQ(fresh.files.files.at("TRACK0.128"), "previous");
        EXPECT_TRUE(fresh.files.staged.empty()) << int(c.op);
        // Level 2 belongs to failures the action reports itself; here it hands the failure on and
        // the level stays 0.
        EXPECT_EQ(fresh.run.state.exitLevel, 0);
    }
}

TEST_F(SaveTrack0, AReadOnlyImageIsNotReplaced) {
    addDisk(17);
    rig.files.files["TRACK0.128"] = "previous";
    rig.files.readOnly.insert("TRACK0.128");
    EXPECT_EQ(runtimeFailureOf([&] { saveTrack0(rig.run, DiskSelector::disk(0), "TRACK0"); }),
              failureNumber(FileError::permissionDenied));
    EXPECT_EQ(rig.files.files.at("TRACK0.128"), "previous");
}

TEST_F(SaveTrack0, AllDisksSaveEachPresentDiskAndNameTheAbsentOnesInOrder) {
    addDisk(63, 0);
    addDisk(17, 2);
    // One bit per disk, the lowest for disk 0: 0b0101 means disks 0 and 2 are present, so ports 1
    // and 3 get the absent line.
    rig.run.state.presentDisks = PresentDisks{0b0101};
    saveTrack0(rig.run, DiskSelector::all(), "TRACK0");
    const std::vector<std::string> expected = {
        "Backup track 0 to file for disk 128 (0) :",
        "   Saving" + dots(63),
        "Verifying" + dots(63),
        "Track 0 written to file TRACK0.128 for disk 128 (0), verified",
        "  No disk at port 1",
        "Backup track 0 to file for disk 130 (2) :",
        "   Saving" + dots(17),
        "Verifying" + dots(17),
        "Track 0 written to file TRACK0.130 for disk 130 (2), verified",
        "  No disk at port 3",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(rig.files.files.at("TRACK0.128"), track(63, 0));
    EXPECT_EQ(rig.files.files.at("TRACK0.130"), track(17, 2));
    EXPECT_EQ(rig.files.files.size(), 2u);
}

TEST_F(SaveTrack0, AllDisksGoOnAfterAFailingDisk) {
    addDisk(63, 0);
    addDisk(17, 1);
    rig.disks.disk(0).geometryFails = true;
    rig.run.state.presentDisks = PresentDisks{0b0011};
    saveTrack0(rig.run, DiskSelector::all(), "T");
    const std::vector<std::string> expected = {
        "- Error retrieving disk geometry for disk 128, track 0 not saved",
        "Backup track 0 to file for disk 129 (1) :",
        "   Saving" + dots(17),
        "Verifying" + dots(17),
        "Track 0 written to file T.129 for disk 129 (1), verified",
        "  No disk at port 2",
        "  No disk at port 3",
    };
    EXPECT_EQ(lines(), expected);
    // The good save of disk 1 must not reset the level that the failure of disk 0 set.
    EXPECT_EQ(exitLevel(), 2);
}

} // namespace
} // namespace vardock::track0test
