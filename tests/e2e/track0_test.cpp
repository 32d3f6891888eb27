// The track 0 actions on disk images: save, restore, verify, wipe, clean and dump, with images
// of awkward sizes and geometries, failing disks and image files of any length.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "e2e/harness.h"
#include "support/expected_lines.h"

namespace vardock::e2e {
namespace {

// Runs the track 0 commands on images whose sectors can be told apart and checks the screen lines,
// the exit code and the bytes left on disk and in files. patternSector is the base:
// makePatternImage puts its bytes on the disk, and patternTrack gives the same bytes as the
// expected or prepared backup file. The Track0 fixture adds the disk to each command, and
// actionLines and closingLines split the output at "End". Several tests save first and then verify
// or restore from that file, so the order of their runs matters.
const std::string& rulerTens = expected::track0RulerTens;
const std::string& rulerUnits = expected::track0RulerUnits;

std::string dots(std::size_t n) { return std::string(n, '.'); }

// 512 bytes that differ from sector to sector.
std::string patternSector(std::uint64_t lba, int salt = 0) {
    std::string bytes(512, '\0');
    // 131 is odd, so the first bytes of 256 neighbouring sectors are all different: sector 0
    // starts with 00, sector 1 with 83h. A salt shifts every byte by the same amount, so a salt
    // from 1 to 255 changes all 512 bytes.
    for (std::size_t i = 0; i < 512; ++i) bytes[i] = static_cast<char>((lba * 131 + i * 7 + static_cast<std::uint64_t>(salt)) & 0xFF);
    return bytes;
}

// An image whose first sectors each carry their own pattern.
void makePatternImage(const Workspace& ws, const std::string& name, std::uint64_t sectors, std::uint64_t patterned,
                      int salt = 0) {
    std::string bytes;
    for (std::uint64_t lba = 0; lba < patterned; ++lba) bytes += patternSector(lba, salt);
    ws.writeFile(name, bytes);
    // Stretches the file with zeros or cuts it. With 70 patterned sectors, an image of 2048 gets a
    // tail of zeros, while one of 64 loses the last six.
    std::filesystem::resize_file(ws.path(name), sectors * 512);
}

// What a saved track must hold when the disk was made with the same salt: the sectors one after
// another, with no header.
std::string patternTrack(std::uint64_t sectors, int salt = 0) {
    std::string bytes;
    for (std::uint64_t lba = 0; lba < sectors; ++lba) bytes += patternSector(lba, salt);
    return bytes;
}

// The lines of the action: after the empty line and the banner, up to "End".
std::vector<std::string> actionLines(const Outcome& o) {
    std::vector<std::string> lines = o.lines();
    if (lines.size() < 2) return lines;
    // Without an "End" line find returns the end of the list, and all lines after the banner come
    // back.
    auto end = std::find(lines.begin() + 2, lines.end(), "End");
    return std::vector<std::string>(lines.begin() + 2, end);
}

// The lines after "End": the errorlevel line when the level is above 0.
std::vector<std::string> closingLines(const Outcome& o) {
    std::vector<std::string> lines = o.lines();
    auto end = std::find(lines.begin(), lines.end(), "End");
    // A made-up line, so that a missing "End" does not look like the empty result expected for
    // level 0.
    if (end == lines.end()) return {"<no End line>"};
    return std::vector<std::string>(end + 1, lines.end());
}

// Level 0 prints no line after "End", so the expected list is empty.
std::vector<std::string> levelLines(int level) {
    if (level == 0) return {};
    return {"- Exit errorlevel is " + std::to_string(level)};
}

struct Track0 : ::testing::Test {
    Workspace ws;
    // Puts the disk option before the arguments of the test. A test that needs a second disk calls
    // ws.run itself.
    Outcome run(std::vector<std::string> args) {
        std::vector<std::string> all = {"--disk", "0=disk.img"};
        all.insert(all.end(), args.begin(), args.end());
        return ws.run(all);
    }
};

TEST_F(Track0, SaveThenVerifyAndTheMarksFollowTheChangedSectors) {
    makePatternImage(ws, "disk.img", 4096, 80);
    // No geometry is given, so the track has the default 63 sectors, and there is one dot for
    // each.
    Outcome save = run({"/ST0", "/DSK:0", "/FIL:TRACK0"});
    const std::vector<std::string> saved = {
        "Backup track 0 to file for disk 128 (0) :",
        "   Saving" + dots(63),
        "Verifying" + dots(63),
        "Track 0 written to file TRACK0.128 for disk 128 (0), verified",
    };
    EXPECT_EQ(actionLines(save), saved);
    EXPECT_EQ(save.exitCode, 0);
    EXPECT_EQ(closingLines(save), levelLines(0));
    // The file is the bare track, 63 x 512 = 32256 bytes.
    EXPECT_EQ(ws.readFile("TRACK0.128"), patternTrack(63));

    Outcome same = run({"/VT0", "/DSK:0", "/FIL:TRACK0"});
    const std::vector<std::string> verified = {
        "Verify track 0 from file for disk 128 (0) :",
        rulerTens,
        rulerUnits,
        "  Track 0 " + dots(63),
        "   Backup " + dots(63),
        "Verifying " + dots(63),
    };
    EXPECT_EQ(actionLines(same), verified);
    EXPECT_EQ(same.exitCode, 0);

    // Sector 64 lies beyond track 0 and changes nothing.
    for (std::uint64_t lba : {0, 9, 62, 63}) ws.writeSector("disk.img", lba, patternSector(lba, 1));
    Outcome changed = run({"/VT0", "/DSK:0", "/FIL:TRACK0"});
    // Counted from 0, sectors 0, 9 and 62 differ: an X, 8 dots, an X, 52 dots and an X make 63
    // places.
    EXPECT_EQ(actionLines(changed).back(), "Verifying X........X" + dots(52) + "X");
    // A difference is a result and not a failure, so the level stays 0; sectors that cannot be
    // read raise it to 3, as the tests on short images show.
    EXPECT_EQ(changed.exitCode, 0);
}

TEST_F(Track0, SaveOfAllDisksNamesTheAbsentDisksBetweenTheReports) {
    makePatternImage(ws, "disk.img", 2048, 63);
    // Salt 5 gives the second disk other bytes, so a file saved from the wrong disk would not
    // match.
    makePatternImage(ws, "other.img", 2048, 63, 5);
    // /DSK:A goes through ports 0 to 3 in order. An empty port gets a line of its own and does not
    // raise the exit code.
    Outcome o = ws.run({"--disk", "0=disk.img", "--disk", "2=other.img", "/ST0", "/DSK:A", "/FIL:T0"});
    const std::vector<std::string> expected = {
        "Backup track 0 to file for disk 128 (0) :",
        "   Saving" + dots(63),
        "Verifying" + dots(63),
        "Track 0 written to file T0.128 for disk 128 (0), verified",
        "  No disk at port 1",
        "Backup track 0 to file for disk 130 (2) :",
        "   Saving" + dots(63),
        "Verifying" + dots(63),
        "Track 0 written to file T0.130 for disk 130 (2), verified",
        "  No disk at port 3",
    };
    EXPECT_EQ(actionLines(o), expected);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(ws.readFile("T0.128"), patternTrack(63));
    EXPECT_EQ(ws.readFile("T0.130"), patternTrack(63, 5));
}

TEST_F(Track0, TheTrackFollowsTheSectorsPerTrackOfTheGeometry) {
    for (int sectors : {1, 17, 63}) {
        SCOPED_TRACE(sectors);
        // 4 cylinders, 16 heads and the sectors per track: 64, 1088 or 4032 sectors in all. The
        // pattern goes past the track in each case, so a clean or wipe that runs too far would be
        // seen.
        makePatternImage(ws, "disk.img", 4 * 16 * static_cast<std::uint64_t>(sectors), 70);
        const std::string geometry = "0=4/16/" + std::to_string(sectors);
        Outcome save = run({"--geometry", geometry, "/ST0", "/DSK:0", "/FIL:TRACK0"});
        EXPECT_EQ(save.exitCode, 0);
        EXPECT_EQ(ws.readFile("TRACK0.128"), patternTrack(static_cast<std::uint64_t>(sectors)));

        Outcome verify = run({"--geometry", geometry, "/VT0", "/DSK:0", "/FIL:TRACK0"});
        std::vector<std::string> lines = actionLines(verify);
        // The lines are read by index below, so their number is checked first.
        ASSERT_EQ(lines.size(), 6u);
        // The two ruler lines keep their full width even when the track has a single sector.
        EXPECT_EQ(lines[1], rulerTens);
        EXPECT_EQ(lines[2], rulerUnits);
        EXPECT_EQ(lines[5], "Verifying " + dots(static_cast<std::size_t>(sectors)));

        // CT0 spares the MBR, WT0 does not; neither goes past the track.
        const std::string before = ws.readFile("disk.img");
        Outcome clean = run({"--geometry", geometry, "/CT0", "/DSK:0"});
        EXPECT_EQ(actionLines(clean), std::vector<std::string>{"Clean track 0 for disk 128 (0) finished"});
        EXPECT_EQ(clean.exitCode, 0);
        std::string expected = before;
        // Starts after the MBR. With one sector per track the count is 0 x 512, so the clean
        // changes nothing and still reports that it finished.
        std::fill_n(expected.begin() + 512, (sectors - 1) * 512, '\0');
        EXPECT_EQ(ws.readFile("disk.img"), expected);

        Outcome wipe = run({"--geometry", geometry, "/WT0", "/DSK:0"});
        EXPECT_EQ(actionLines(wipe), std::vector<std::string>{"Wipe track 0 for disk 128 (0) finished"});
        // Builds on the state after the clean: the rest of the track is zero already, and the wipe
        // adds the first sector.
        std::fill_n(expected.begin(), 512, '\0');
        EXPECT_EQ(ws.readFile("disk.img"), expected);

        Outcome restore = run({"--geometry", geometry, "/RT0", "/DSK:0", "/FIL:TRACK0"});
        const std::vector<std::string> restored = {
            "Restore track 0 from file for disk 128 (0) :",
            "Restoring" + dots(static_cast<std::size_t>(sectors)),
            "Restore track 0 for disk 128 (0) from file TRACK0.128 finished",
        };
        EXPECT_EQ(actionLines(restore), restored);
        // The file was saved before the clean and the wipe, so the restore has to bring back the
        // whole image.
        EXPECT_EQ(ws.readFile("disk.img"), before);
    }
}

TEST_F(Track0, ImageFilesThatDoNotFitTheTrackNeverReachTheDisk) {
    makePatternImage(ws, "disk.img", 2048, 70);
    const std::string before = ws.readFile("disk.img");
    // 0, 1, 17 x 512, 63 x 512 + 1 bytes and a sparse file of a gigabyte.
    const std::uint64_t lengths[] = {0, 1, 17 * 512, 63 * 512 + 1, 64 * 512, std::uint64_t{1} << 30};
    for (std::uint64_t length : lengths) {
        SCOPED_TRACE(length);
        // At most 512 bytes are written, and resize_file makes up the rest, so the gigabyte is
        // never built in memory.
        ws.writeFile("TRACK0.128", std::string(std::min<std::uint64_t>(length, 512), '\x5A'));
        std::filesystem::resize_file(ws.path("TRACK0.128"), length);

        Outcome restore = run({"/RT0", "/DSK:0", "/FIL:TRACK0"});
        const std::vector<std::string> refused = {
            "Restore track 0 from file for disk 128 (0) :",
            "- File TRACK0.128 does not contain a valid track 0,",
            "  or disk geometry is different from the backup",
        };
        EXPECT_EQ(actionLines(restore), refused);
        EXPECT_EQ(restore.exitCode, 3);
        EXPECT_EQ(closingLines(restore), levelLines(3));
        // Checked in every round, since one accepted file would change the disk for the lengths
        // after it.
        EXPECT_EQ(ws.readFile("disk.img"), before);

        Outcome verify = run({"/VT0", "/DSK:0", "/FIL:TRACK0"});
        EXPECT_EQ(actionLines(verify), expected::track0UnverifiedLines());
        EXPECT_EQ(verify.exitCode, 3);
    }
}

TEST_F(Track0, DumpOfAnImageFileOfAnyLength) {
    ws.makeImage("disk.img", 2048);
    // The dump is less strict than the restore: 17 whole sectors are dumped though the track has
    // 63, while part of a sector or more than 63 sectors is refused. An empty file gets as far as
    // "Reading backup..." and then fails.
    const struct {
        std::uint64_t length;
        std::vector<std::string> screen;
        int sectors;  // dumped, -1 for no dump
    } cases[] = {
        {0,
         {"Dump track 0 backup to file for disk 128 (0) :", "Reading backup...",
          "- could not read source, no dump made"},
         -1},
        {1,
         {"Dump track 0 backup to file for disk 128 (0) :", "- File TRACK0.128 does not contain a valid track 0",
          "- could not read source, no dump made"},
         -1},
        {17 * 512,
         {"Dump track 0 backup to file for disk 128 (0) :", "Reading backup...", "Writing to new file...",
          "dumping sector 17", "Track0 dumped to file VARDOCK.DMP"},
         17},
        {63 * 512 + 1,
         {"Dump track 0 backup to file for disk 128 (0) :", "- File TRACK0.128 does not contain a valid track 0",
          "- could not read source, no dump made"},
         -1},
        {64 * 512,
         {"Dump track 0 backup to file for disk 128 (0) :", "- File TRACK0.128 does not contain a valid track 0",
          "- could not read source, no dump made"},
         -1},
        {std::uint64_t{1} << 30,
         {"Dump track 0 backup to file for disk 128 (0) :", "- File TRACK0.128 does not contain a valid track 0",
          "- could not read source, no dump made"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // A dump left by an earlier case would be added to, which changes the screen lines, and
        // would also break the check that no file was made.
        std::filesystem::remove(ws.path("vardock.dmp"));
        ws.writeFile("TRACK0.128", "");
        std::filesystem::resize_file(ws.path("TRACK0.128"), c.length);
        Outcome o = run({"/DT0", "/DSK:0", "/FIL:TRACK0"});
        EXPECT_EQ(actionLines(o), c.screen);
        if (c.sectors < 0) {
            EXPECT_EQ(o.exitCode, 2);
            EXPECT_FALSE(ws.exists("vardock.dmp"));
        } else {
            EXPECT_EQ(o.exitCode, 0);
            const std::string dump = ws.readFile("vardock.dmp");
            // Four lines for the title and 34 for each sector, 32 of them rows of 16 bytes: 17
            // sectors give 4 + 578 = 582 lines.
            EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 4 + 34 * c.sectors);
            // Compares the start of the file up to the date, whose value changes from run to run.
            EXPECT_EQ(dump.rfind("Dump track0 backup for disk 128 (0), from file TRACK0.128\r\n \r\nDate for track0 dump is ", 0),
                      0u);
        }
    }
}

TEST_F(Track0, DumpOfTheDiskAddsOneTitleAndSixtyThreeBlocks) {
    makePatternImage(ws, "disk.img", 2048, 63);
    // Three bytes that the text column treats differently: 0D becomes a dot, 80 stays as it is and
    // 41 is the letter A.
    ws.writeSector("disk.img", 0, std::string("\x0D\x80\x41") + std::string(509, '\0'));
    Outcome first = run({"/DT0", "/DSK:0"});
    const std::vector<std::string> screen = {
        "Dump track 0 to file for disk 128 (0) :",
        "Writing to new file...",
        "dumping sector 63",
        "Track0 dumped to file VARDOCK.DMP",
    };
    EXPECT_EQ(actionLines(first), screen);
    EXPECT_EQ(first.exitCode, 0);
    const std::string once = ws.readFile("vardock.dmp");
    EXPECT_EQ(std::count(once.begin(), once.end(), '\n'), 4 + 63 * 34);
    // As many CR as LF: a raw 0D or 0A from the sector data in the text column would upset one of
    // the counts.
    EXPECT_EQ(std::count(once.begin(), once.end(), '\r'), 4 + 63 * 34);
    // The literal is split after \x80 because the A that follows is a hexadecimal digit and would
    // be taken into the escape.
    EXPECT_NE(once.find("\r\nsector 1\r\n000   0D 80 41 00 00 00 00 00 00 00 00 00 00 00 00 00  \xB3  .\x80"
                        "A.............\r\n"),
              std::string::npos);
    EXPECT_NE(once.find("\r\nsector 63\r\n"), std::string::npos);
    EXPECT_EQ(once.find("\r\nsector 64\r\n"), std::string::npos);

    Outcome second = run({"/DT0", "/DSK:0"});
    EXPECT_EQ(actionLines(second).at(1), "Adding to file...");
    const std::string twice = ws.readFile("vardock.dmp");
    // The second dump goes behind the first and leaves it unchanged. It carries its own date, so
    // it is compared by size and not by content.
    EXPECT_EQ(twice.substr(0, once.size()), once);
    EXPECT_EQ(twice.size(), 2 * once.size());
}

TEST_F(Track0, AnEmptyImageFailsTheGeometryQueryForEveryAction) {
    ws.makeImage("disk.img", 0);
    ws.writeFile("TRACK0.128", patternTrack(63));
    // With an image of no sectors each action stops at the geometry and names what it did not do.
    // Saving and dumping end with level 2, the other single-disk actions with level 3. With /DSK:A
    // the same disk counts as absent, and the level is 0.
    const struct {
        std::vector<std::string> command;
        std::vector<std::string> lines;
        int level;
    } cases[] = {
        {{"/ST0", "/DSK:0", "/FIL:NEW"}, {"- Error retrieving disk geometry for disk 128, track 0 not saved"}, 2},
        {{"/RT0", "/DSK:0", "/FIL:TRACK0"}, {"- Error retrieving disk geometry for disk 128, track 0 not restored"}, 3},
        {{"/VT0", "/DSK:0", "/FIL:TRACK0"},
         {"- Error retrieving disk geometry for disk 128, track 0 not verified",
          "- Verify not complete; original or backup could not be read"},
         3},
        {{"/WT0", "/DSK:0"}, {"- Error retrieving disk geometry for disk 128, track 0 not wiped"}, 3},
        {{"/CT0", "/DSK:0"}, {"- Error retrieving disk geometry for disk 128, track 0 not cleaned"}, 3},
        {{"/DT0", "/DSK:0"},
         {"- Error retrieving disk geometry for disk 128, track 0 not saved", "- could not read source, no dump made"},
         2},
        {{"/ST0", "/DSK:A", "/FIL:NEW"},
         {"  No disk at port 0", "  No disk at port 1", "  No disk at port 2", "  No disk at port 3"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        Outcome o = run(c.command);
        EXPECT_EQ(actionLines(o), c.lines);
        EXPECT_EQ(o.exitCode, c.level);
        EXPECT_EQ(closingLines(o), levelLines(c.level));
        EXPECT_EQ(ws.readFile("disk.img"), "");
        // A failed save must not leave an empty or partial file behind, and a failed dump must not
        // start one.
        EXPECT_FALSE(ws.exists("NEW.128"));
        EXPECT_FALSE(ws.exists("vardock.dmp"));
    }
}

TEST_F(Track0, EveryFailedWriteIsReportedAndTheActionStillFinishes) {
    makePatternImage(ws, "disk.img", 64, 64);
    // The geometry below has three sectors per track, so a file of three sectors is accepted and
    // the restore gets as far as writing. Salt 9 makes its bytes differ from the disk, so a write
    // that got through would show.
    ws.writeFile("TRACK0.128", patternTrack(3, 9));
    const std::string before = ws.readFile("disk.img");
    const std::string geometry = "0=1/1/3";
    // Each failed sector has its own line, and the action goes on to the next one. The dots after
    // "Restoring" are one for each of the three sectors, and the clean starts at sector 2 because
    // it spares the MBR.
    const struct {
        std::vector<std::string> command;
        std::vector<std::string> lines;
    } cases[] = {
        {{"/RT0", "/DSK:0", "/FIL:TRACK0"},
         {"Restore track 0 from file for disk 128 (0) :", "Restoring...", "Error restoring sector 1 to disk 128 (0)",
          "Error restoring sector 2 to disk 128 (0)", "Error restoring sector 3 to disk 128 (0)",
          "Restore track 0 for disk 128 (0) from file TRACK0.128 finished"}},
        {{"/WT0", "/DSK:0"},
         {"Error wiping sector 1 on disk 128 (0)", "Error wiping sector 2 on disk 128 (0)",
          "Error wiping sector 3 on disk 128 (0)", "Wipe track 0 for disk 128 (0) finished"}},
        {{"/CT0", "/DSK:0"},
         {"Error wiping sector 2 on disk 128 (0)", "Error wiping sector 3 on disk 128 (0)",
          "Clean track 0 for disk 128 (0) finished"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        // --read-only makes each write fail while reads and the geometry still work.
        std::vector<std::string> args = {"--geometry", geometry, "--read-only"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        Outcome o = run(args);
        EXPECT_EQ(actionLines(o), c.lines);
        EXPECT_EQ(o.exitCode, 3);
        EXPECT_EQ(ws.readFile("disk.img"), before);
    }
}

TEST_F(Track0, SectorsPastTheEndOfAShortImageFailOneByOne) {
    // Ten sectors under a geometry of 17 sectors per track: sectors 11 to 17 do not exist.
    makePatternImage(ws, "disk.img", 10, 10);
    const std::string geometry = "0=1/1/17";
    Outcome save = run({"--geometry", geometry, "/ST0", "/DSK:0", "/FIL:SHORT"});
    EXPECT_EQ(save.exitCode, 2);  // saved as read, and reported
    EXPECT_EQ(actionLines(save).at(2), "- Sector 11 could not be read (RC=4), saved as read");
    // The seven sectors that could not be read are filled with 41h, the letter A, so the file
    // still has the full 17 sectors and is accepted by the verify and its length check.
    EXPECT_EQ(ws.readFile("SHORT.128"), patternTrack(10) + std::string(7 * 512, 'A'));

    // The file holds the fill of the failed reads, yet those sectors were never compared.
    Outcome verify = run({"--geometry", geometry, "/VT0", "/DSK:0", "/FIL:SHORT"});
    EXPECT_EQ(actionLines(verify).back(), "Verifying " + dots(10) + std::string(7, 'X'));
    EXPECT_EQ(verify.exitCode, 3);

    ws.writeFile("FULL.128", patternTrack(17, 4));
    Outcome restore = run({"--geometry", geometry, "/RT0", "/DSK:0", "/FIL:FULL"});
    // The progress line has a dot for each sector tried, the failed ones included; the errors
    // follow it for sectors 11 to 17.
    std::vector<std::string> expected = {"Restore track 0 from file for disk 128 (0) :", "Restoring" + dots(17)};
    for (int k = 11; k <= 17; ++k) expected.push_back("Error restoring sector " + std::to_string(k) + " to disk 128 (0)");
    expected.push_back("Restore track 0 for disk 128 (0) from file FULL.128 finished");
    EXPECT_EQ(actionLines(restore), expected);
    EXPECT_EQ(restore.exitCode, 3);
    // The ten sectors that exist were restored, and the image did not grow to hold the other
    // seven.
    EXPECT_EQ(ws.readFile("disk.img"), patternTrack(10, 4));
}

// A 10-sector image under the default geometry of 63 sectors per track, against a file of a
// whole track that holds the same 10 sectors and the 41h fill of failed reads after them.
TEST_F(Track0, VerifyOfSectorsTheDiskCannotGiveFails) {
    makePatternImage(ws, "disk.img", 10, 10);
    // 10 + 53 = 63 sectors, a full track: a file of another length would be refused before the
    // comparison starts.
    ws.writeFile("TRACK0.128", patternTrack(10) + std::string(53 * 512, 'A'));
    Outcome verify = run({"/VT0", "/DSK:0", "/FIL:TRACK0"});
    EXPECT_EQ(actionLines(verify).back(), "Verifying " + dots(10) + std::string(53, 'X'));
    EXPECT_EQ(verify.exitCode, 3);
}

TEST_F(Track0, AReadOnlyImageFileIsKeptAsItWas) {
    makePatternImage(ws, "disk.img", 2048, 63);
    ws.writeFile("TRACK0.128", "previous image");
    std::filesystem::permissions(ws.path("TRACK0.128"), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    // The save would replace an existing file of the same name, and the missing write permission
    // has to stop it.
    Outcome o = run({"/ST0", "/DSK:0", "/FIL:TRACK0"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.out.find("  (target)file is read-only\n"), std::string::npos);
    EXPECT_EQ(ws.readFile("TRACK0.128"), "previous image");
    // Looks through the whole directory, so a temporary file under any name would be found as
    // well.
    for (const auto& entry : std::filesystem::directory_iterator(ws.dir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "disk.img" || name == "TRACK0.128") << "left behind: " << name;
    }
}

TEST_F(Track0, AReadOnlyDumpFileStopsTheDumpWithLevelTwo) {
    makePatternImage(ws, "disk.img", 2048, 63);
    ws.writeFile("vardock.dmp", "earlier dumps\r\n");
    // 0444 is read permission for everyone and write permission for no one.
    chmod(ws.path("vardock.dmp").c_str(), 0444);
    Outcome o = run({"/DT0", "/DSK:0"});
    EXPECT_EQ(o.exitCode, 2);
    // Uses the raw lines, where 0 and 1 are the empty line and the banner, because an error block
    // follows the action here.
    std::vector<std::string> lines = o.lines();
    // Must hold before the lines up to index 5 are read.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[2], "Dump track 0 to file for disk 128 (0) :");
    EXPECT_EQ(lines[3], "Adding to file...");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "! Error");
    EXPECT_EQ(ws.readFile("vardock.dmp"), "earlier dumps\r\n");
}

} // namespace
} // namespace vardock::e2e
