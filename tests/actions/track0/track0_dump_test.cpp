/*
 * Runs dumpTrack0 with a disk or a track image file as its source and checks both the screen lines
 * and the text file it produces. The dump is split into lines and addressed by position: four
 * heading lines, then a fixed block of 34 lines for each sector. The source is read before the
 * dump file is opened, so a source that can't be read leaves no dump behind and ends with level 2.
 * A failure of the dump file itself leaves the action as a runtime failure instead.
 */
#include <gtest/gtest.h>

#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_fixture.h"

namespace vardock::track0test {
namespace {

using Op = testing::FakeFiles::Operation;

// Splits on CR LF and marks a last piece that lacks it, so a missing line end makes a comparison
// fail: "a\r\nb" gives "a" and "b<no line end>". Text that ends in CR LF adds no empty last line,
// because the position then equals the size and the loop stops.
std::vector<std::string> fileLines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            result.push_back(text.substr(at) + "<no line end>");
            break;
        }
        result.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return result;
}

struct DumpTrack0 : Track0Test {
    // The at() call throws when no dump was made, which fails the test instead of handing back an
    // empty list.
    std::vector<std::string> dumpLines() { return fileLines(rig.files.files.at("vardock.dmp")); }
};

TEST_F(DumpTrack0, DumpsEverySectorOfTheDiskInBlocksOf34Lines) {
    addDisk(63);
    rig.clock.date = {3, 15, 2003};
    dumpTrack0(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    const std::vector<std::string> screen = {
        "Dump track 0 to file for disk 128 (0) :",
        "Writing to new file...",
        "dumping sector 63",
        "Track0 dumped to file VARDOCK.DMP",
    };
    EXPECT_EQ(lines(), screen);
    EXPECT_EQ(exitLevel(), 0);

    const std::vector<std::string> dump = dumpLines();
    // A block is the sector title, 32 rows of 16 bytes and a rule of 80 characters, 34 lines in
    // all. With 63 sectors that makes 4 + 2142 = 2146 lines. This has to be an ASSERT, since the
    // indexes below would otherwise run past the end of a shorter dump.
    ASSERT_EQ(dump.size(), 4u + 63u * 34u);
    EXPECT_EQ(dump[0], "Dump track0 for disk 128 (0)");
    EXPECT_EQ(dump[1], " ");
    EXPECT_EQ(dump[2], "Date for track0 dump is 03-15-2003");
    EXPECT_EQ(dump[3], " ");
    for (int k = 1; k <= 63; ++k) {
        const std::size_t block = 4 + static_cast<std::size_t>(k - 1) * 34;
        EXPECT_EQ(dump[block], "sector " + std::to_string(k));
        EXPECT_EQ(dump[block + 1].substr(0, 5), "000  ");
        EXPECT_EQ(dump[block + 32].substr(0, 5), "496  ");
        EXPECT_EQ(dump[block + 33], std::string(80, '\xC4'));
    }
}

TEST_F(DumpTrack0, ContentLinesShowHexAndCharacters) {
    addDisk(2);
    std::string sector(512, '\0');
    sector[0] = '\x0D';
    sector[1] = '\x80';
    sector[2] = 'A';
    sector[3] = '\xB3';
    sector[15] = '\x1F';
    rig.disks.setSector(0, 2, sector);
    dumpTrack0(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    const std::vector<std::string> dump = dumpLines();
    ASSERT_EQ(dump.size(), 4u + 2u * 34u);
    // Index 39 skips the heading, the block of sector 1 and the title of sector 2. In the
    // character column 00, 0D and 1F become dots, while 80 and B3 appear as they are. The literal
    // is split after \x80 because the A that follows would be taken as another hex digit.
    EXPECT_EQ(dump[4 + 34 + 1],
              "000   0D 80 41 B3 00 00 00 00 00 00 00 00 00 00 00 1F  \xB3  .\x80"
              "A\xB3............");
    // The 29th row of the same block starts at byte 28 * 16 = 448.
    EXPECT_EQ(dump[4 + 34 + 29],
              "448   00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  \xB3  ................");
}

TEST_F(DumpTrack0, ASecondDumpIsAppended) {
    addDisk(1);
    dumpTrack0(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    const std::string first = rig.files.files.at("vardock.dmp");
    // Changing the sector between the runs makes the second half differ from the first, so a dump
    // that was merely copied would show. Both halves still have the same size, as the layout does
    // not depend on the byte values.
    rig.disks.setSector(0, 1, testing::filledSector(0x41));
    dumpTrack0(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    EXPECT_EQ(lines().at(5), "Adding to file...");
    const std::string both = rig.files.files.at("vardock.dmp");
    ASSERT_EQ(both.size(), 2 * first.size());
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_NE(both.substr(first.size()), first);
}

TEST_F(DumpTrack0, AnImageFileDumpsItsOwnSectorCountWhateverTheDisk) {
    for (int sectors : {1, 17, 63}) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0, 4, 16, 63);
        // The disk has 63 sectors per track throughout, so the shorter images show that the file's
        // length sets the number of blocks.
        fresh.files.files["TRACK0.128"] = patternImage(sectors);
        dumpTrack0(fresh.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "TRACK0"});
        const std::vector<std::string> screen = {
            "Dump track 0 backup to file for disk 128 (0) :",
            "Reading backup...",
            "Writing to new file...",
            "dumping sector " + std::to_string(sectors),
            "Track0 dumped to file VARDOCK.DMP",
        };
        EXPECT_EQ(fresh.lines(), screen);
        const std::vector<std::string> dump = fileLines(fresh.files.files.at("vardock.dmp"));
        ASSERT_EQ(dump.size(), 4u + static_cast<std::size_t>(sectors) * 34u);
        EXPECT_EQ(dump[0], "Dump track0 backup for disk 128 (0), from file TRACK0.128");
        EXPECT_EQ(dump.back(), std::string(80, '\xC4'));
        EXPECT_EQ(fresh.run.state.exitLevel, 0);
    }
}

TEST_F(DumpTrack0, ImageFilesOfABrokenOrOverlongLengthAreRefusedUnread) {
    // Four lengths are not a multiple of 512; the last two are whole sectors but more than the 63
    // a track can have. The armed read failure would surface if the action tried to read such a
    // file.
    for (std::uint64_t length : {std::uint64_t{1}, std::uint64_t{511}, std::uint64_t{17 * 512 + 7},
                                 std::uint64_t{63 * 512 + 1}, std::uint64_t{64 * 512}, std::uint64_t{4000 * 512}}) {
        testing::TestRig fresh;
        fresh.disks.addDisk(0);
        fresh.files.files["TRACK0.128"] = std::string(length, '\x20');
        fresh.files.failNext(Op::read, FileError::ioError);
        dumpTrack0(fresh.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "TRACK0"});
        const std::vector<std::string> screen = {
            "Dump track 0 backup to file for disk 128 (0) :",
            "- File TRACK0.128 does not contain a valid track 0",
            "- could not read source, no dump made",
        };
        EXPECT_EQ(fresh.lines(), screen) << length;
        EXPECT_FALSE(fresh.files.isNormalFile("vardock.dmp"));
        EXPECT_EQ(fresh.run.state.exitLevel, 2);
    }
}

TEST_F(DumpTrack0, AnEmptyImageFileMakesNoDump) {
    addDisk();
    // Length 0 passes the length check, so "Reading backup..." is printed, and the dump is given
    // up only after that.
    rig.files.files["TRACK0.128"] = "";
    dumpTrack0(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "TRACK0"});
    const std::vector<std::string> screen = {
        "Dump track 0 backup to file for disk 128 (0) :",
        "Reading backup...",
        "- could not read source, no dump made",
    };
    EXPECT_EQ(lines(), screen);
    EXPECT_FALSE(rig.files.isNormalFile("vardock.dmp"));
    EXPECT_EQ(exitLevel(), 2);
}

TEST_F(DumpTrack0, AnUnreadableDiskMakesNoDump) {
    addDisk();
    rig.disks.failRead(0, 1, statusReadError);
    dumpTrack0(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    const std::vector<std::string> screen = {
        "Dump track 0 to file for disk 128 (0) :",
        "-! Could not read/write selected disk (RC=10)",
        "- could not read source, no dump made",
    };
    EXPECT_EQ(lines(), screen);
    EXPECT_FALSE(rig.files.isNormalFile("vardock.dmp"));
    EXPECT_EQ(exitLevel(), 2);

    testing::TestRig noGeometry;
    // Without a geometry the sector count is unknown. The query comes before the header, so the
    // error is the first line here, whereas the failed read above comes after it.
    noGeometry.disks.addDisk(0).geometryFails = true;
    dumpTrack0(noGeometry.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    const std::vector<std::string> geometry = {
        "- Error retrieving disk geometry for disk 128, track 0 not saved",
        "- could not read source, no dump made",
    };
    EXPECT_EQ(noGeometry.lines(), geometry);
    EXPECT_FALSE(noGeometry.files.isNormalFile("vardock.dmp"));
    EXPECT_EQ(noGeometry.run.state.exitLevel, 2);
}

TEST_F(DumpTrack0, AReadOnlyDumpFileStopsRightAfterTheAppendLine) {
    addDisk(17);
    rig.files.files["VARDOCK.DMP"] = "earlier";
    rig.files.readOnly.insert("VARDOCK.DMP");
    // The append line is printed before the file is opened, so it is the last one on the screen
    // when the open is refused. The old content must survive.
    EXPECT_EQ(runtimeFailureOf([&] { dumpTrack0(rig.run, DiskSelector::disk(0), Source{}); }),
              failureNumber(FileError::permissionDenied));
    EXPECT_EQ(lines().back(), "Adding to file...");
    EXPECT_EQ(rig.files.files.at("VARDOCK.DMP"), "earlier");
}

} // namespace
} // namespace vardock::track0test
