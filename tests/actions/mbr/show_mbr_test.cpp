/*
 * Checks both ways in which showMbr presents an MBR image: drawn on a fifty-line page that waits
 * for a key, or written as a text block to vardock.dmp. The page is gone once showMbr returns, so
 * the display tests put a PageCamera in place of the keyboard; it copies the screen when the key
 * is asked for, and the tests inspect that copy. DisplayRig connects the camera to a run over the
 * fake disks, files and screen of a TestRig. The dump tests need no camera and compare the file's
 * content, taking their table rows from the same tableRows as the page tests.
 */
#include <gtest/gtest.h>

#include "actions/mbr/mbr_actions.h"
#include "core/exit.h"
#include "support/expected_lines.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using namespace testing;

// The page as it stands when the program waits for the key, and the order of page and mode
// switches.
class PageCamera : public Keyboard, public ScreenObserver {
public:
    // Registers its own address with the screen, so the camera must stay alive and in place for as
    // long as the screen may switch modes.
    explicit PageCamera(Screen& screen) : screen(screen) { screen.addObserver(this); }
    Key nextKey() override {
        ++keys;
        rows = screen.rows();
        // Only the last wait is kept. Tests therefore check that keys is 1 before they look at the
        // page; with no wait the page would be empty and text() would index past its end.
        page.clear();
        // Screen rows and columns count from 1, while the copy counts from 0; text() and
        // attribute() take screen numbers and subtract 1.
        for (int r = 1; r <= screen.rows(); ++r) {
            std::vector<Cell> row;
            for (int c = 1; c <= Screen::columns; ++c) row.push_back(screen.cell(r, c));
            page.push_back(row);
        }
        // Answers at once with Esc, so that the wait ends and showMbr can put the screen back.
        return std::string(1, keyEsc);
    }
    void modeSwitched(const Screen& s) override {
        // Notes the row count and whether the page is on show at the moment of the switch, for
        // example "50 page".
        switches.push_back(std::to_string(s.rows()) + (s.fullScreenPage() ? " page" : " lines"));
    }
    // Trailing blanks are cut off, so a row that ends in a space character comes out shorter than
    // it was printed. Tests that must tell such rows apart read the cells instead.
    std::string text(int row) const {
        std::string t;
        for (const Cell& c : page[static_cast<std::size_t>(row - 1)]) t.push_back(static_cast<char>(c.character));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    std::uint8_t attribute(int row, int column) const {
        return page[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].attribute;
    }

    Screen& screen;
    // How often a key was asked for; the display tests expect exactly one wait, on failures too.
    int keys = 0;
    int rows = 0;
    std::vector<std::vector<Cell>> page;
    std::vector<std::string> switches;
};

// A rig whose keyboard photographs the page.
struct DisplayRig {
    // The rig brings its own Run, but that one does not use the camera. Tests must pass d.run to
    // showMbr and read the exit level from it, not from d.rig.run.
    DisplayRig() : camera(rig.screen), run(Services{rig.disks, rig.files, rig.screen, camera, rig.clock, rig.shell}, "/DSP") {
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, sampleImage());
    }
    // Members are built in the order of declaration: the camera needs the rig's screen, and the
    // run needs both, so these three must keep their order.
    TestRig rig;
    PageCamera camera;
    Run run;
};

// Dump row r starts at byte 16 * (r - 3), so row 30 shows bytes 432-447: the volume bytes 12 34 56
// 78 from byte 440 and the first boot indicator, 80, at byte 446. Control characters appear as
// dots in the text part, while bytes from 80h up are shown as they are.
const std::string row30 =
    "432   B0 B1 B2 B3 B4 B5 B6 B7 12 34 56 78 9A BC 80 01  \xB3  \xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7.4Vx\x9A\xBC\x80.";

// The first group decodes the entries and the last four rows give their raw bytes. In entry 1 the
// length bytes C1 5F 9C 02 are low byte first, 029C5FC1h = 43802561. Its end bytes FE FF FF hold
// head 254, then sector 63 in the low six bits of the second byte, whose top two bits extend the
// third to cylinder 1023. The geometry row shows the highest cylinder and head, counted from 0.
std::vector<std::string> tableRows() {
    return {
        "Geometry values (from BIOS!) for this disk : (C/H/S) - 3/15/63",
        "Partition Table Information",
        "         ACT  TYPE START-C/H/S    END----C/H/S   LBA-start   LBA-length",
        "Entry 1: 128  07   0    1    1    1023 254  63   63          43802561",
        "Entry 2: 0    00   0    0    0    0    0    0    0           0",
        "Entry 3: 0    0C   1023 15   63   1023 254  63   4096        8192",
        "Entry 4: 0    EE   0    0    2    1023 255  63   1           4294967295",
        "         Partition table as shown in MBR :",
        "Entry 1: 80 01 01 00 07 FE FF FF 3F 00 00 00 C1 5F 9C 02",
        "Entry 2: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
        "Entry 3: 00 0F FF FF 0C FE FF FF 00 10 00 00 00 20 00 00",
        "Entry 4: 00 00 02 00 EE FF FF FF 01 00 00 00 FF FF FF FF",
    };
}

TEST(DisplayMbr, ShowsTheDiskMbrOnTheFiftyLinePage) {
    DisplayRig d;
    showMbr(d.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::display);
    ASSERT_EQ(d.camera.keys, 1);
    EXPECT_EQ(d.camera.rows, 50);
    EXPECT_EQ(d.camera.text(1), "Dump MBR for disk 128 (0) :");
    EXPECT_EQ(d.camera.text(2), "");
    EXPECT_EQ(d.camera.text(3), "000   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  \xB3  ................");
    EXPECT_EQ(d.camera.text(5), "032   20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F  \xB3   !\"#$%&'()*+,-./");
    EXPECT_EQ(d.camera.text(30), row30);
    EXPECT_EQ(d.camera.text(34), "496   02 00 EE FF FF FF 01 00 00 00 FF FF FF FF 55 AA  \xB3  ..\xEE\xFF\xFF\xFF....\xFF\xFF\xFF\xFFU\xAA");
    // Offset, hex bytes, bar and text add up to 74 characters. The trimmed length can be used here
    // because no dump row of the sample ends in a space.
    for (int r = 3; r <= 34; ++r) EXPECT_EQ(d.camera.text(r).size(), 74u) << r;
    EXPECT_EQ(d.camera.text(35), "");
    const auto rows = tableRows();
    // The twelve rows fill screen rows 36 to 47, between the blank rows 35 and 48.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(d.camera.text(36 + static_cast<int>(i)), rows[i]);
    EXPECT_EQ(d.camera.text(48), "");
    EXPECT_EQ(d.camera.text(49), "press a key");
    EXPECT_EQ(d.camera.text(50), "");
}

TEST(DisplayMbr, VolumeBytesAndBootIndicatorsAreRecolouredInPlace) {
    DisplayRig d;
    showMbr(d.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::display);
    ASSERT_EQ(d.camera.keys, 1);
    const std::uint8_t white = colorAttribute(15, 0);
    const std::uint8_t yellow = colorAttribute(14, 0);
    for (int r = 1; r <= 50; ++r) {
        for (int c = 1; c <= 80; ++c) {
            std::uint8_t expected = normalAttribute;
            // Byte j of a dump row has its hex digits at columns 7 + 3 * j and the next one. Bytes
            // 440-443 are j = 8 to 11 of row 30, hence columns 31 to 41 with the gaps between
            // them.
            if (r == 30 && c >= 31 && c <= 41) expected = white;
            // The boot indicators lie 16 bytes apart at 446, 462, 478 and 494, so they share one
            // column pair, 7 + 3 * 14 = 49 and 50, in rows 30 to 33.
            if (r >= 30 && r <= 33 && (c == 49 || c == 50)) expected = yellow;
            // Row 38 is the column heading of the partition table. Its first three columns differ
            // in colour from the rest, and the last column keeps the normal attribute.
            if (r == 38) expected = c <= 3 ? colorAttribute(11, 1) : c <= 79 ? colorAttribute(7, 1) : normalAttribute;
            ASSERT_EQ(d.camera.attribute(r, c), expected) << "row " << r << " column " << c;
        }
    }
    // Re-printed, not re-typed: the characters are still those of the dump.
    EXPECT_EQ(d.camera.text(30), row30);
    // Row 33 holds entry 4, whose indicator is 00; its recolouring must print the digits of that
    // entry and not those of entry 1.
    EXPECT_EQ(d.camera.text(33).substr(48, 2), "00");
}

TEST(DisplayMbr, PageIsOnlyOnShowWhileTheFiftyLinesAre) {
    DisplayRig d;
    d.rig.screen.printLine("before");
    showMbr(d.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::display);
    // The switch back to 25 lines happens while the page is still on show, hence "25 page"; the
    // page flag is down only afterwards, as the next check confirms.
    EXPECT_EQ(d.camera.switches, (std::vector<std::string>{"50 page", "25 page"}));
    EXPECT_FALSE(d.rig.screen.fullScreenPage());
    EXPECT_EQ(d.rig.screen.rows(), 25);
    EXPECT_EQ(d.rig.screen.attribute(), normalAttribute);
    // Through a pipe: what stood before, then the final page, row by row.
    const auto lines = d.rig.lines();
    // One line from before plus page rows 1 to 49; the empty last row adds nothing. As "before"
    // takes index 0, the index of a line equals its page row.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], "Dump MBR for disk 128 (0) :");
    EXPECT_EQ(lines[30], row30);
    EXPECT_EQ(lines[49], "press a key");
}

TEST(DisplayMbr, AnyImageKeepsThePageLayout) {
    // The image of spaces and the random ones can end a row in blanks, so this test looks at
    // single cells rather than at trimmed lengths.
    for (const SectorBuffer& image : {SectorBuffer(512, '\0'), SectorBuffer(512, '\xFF'), SectorBuffer(512, ' '),
                                      randomImage(13), storedForm(randomImage(14))}) {
        DisplayRig d;
        d.rig.disks.setSector(0, 1, image);
        showMbr(d.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::display);
        ASSERT_EQ(d.camera.keys, 1);
        for (int r = 3; r <= 34; ++r) {
            // The bar stands in column 56 of every dump line, and nothing follows column 74.
            EXPECT_EQ(d.camera.page[static_cast<std::size_t>(r - 1)][55].character, 0xB3) << r;
            EXPECT_EQ(d.camera.page[static_cast<std::size_t>(r - 1)][74].character, ' ') << r;
        }
        // Only the fixed beginning of the row is compared, without the geometry numbers.
        EXPECT_EQ(d.camera.text(36).substr(0, 44), "Geometry values (from BIOS!) for this disk :");
        EXPECT_EQ(d.camera.text(43), "         Partition table as shown in MBR :");
        EXPECT_EQ(d.camera.text(49), "press a key");
    }
}

TEST(DisplayMbr, BackupSectorShowsTheRestoredSignature) {
    DisplayRig d;
    putBackupSector(d.rig.disks, 0, 7, randomImage(3));
    showMbr(d.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 7, ""}, ShowMode::display);
    EXPECT_EQ(d.camera.text(1), "Dump MBR backup for disk 128 (0), from sector 7 :");
    // The validation line takes row 2, which is blank for a disk's own MBR, so the dump rows begin
    // at row 3 for either source.
    EXPECT_EQ(d.camera.text(2), "Validating MBR backup...Ok");
    // The stored sector ends in the marker BBh BBh; the page shows the image after the signature
    // has been put back.
    EXPECT_EQ(d.camera.text(34).substr(48, 5), "55 AA");
    EXPECT_EQ(d.run.state.exitLevel, 0);
}

TEST(DisplayMbr, BackupFileIsNamedInTheHeader) {
    DisplayRig d;
    d.rig.disks.addDisk(1);
    putBackupFile(d.rig.files, "SAVED.129", Drive{129}, sampleImage());
    showMbr(d.run, DiskSelector::disk(1), Source{SourceKind::file, 0, "SAVED"}, ShowMode::display);
    EXPECT_EQ(d.camera.text(1), "Dump MBR backup for disk 129 (1), from file SAVED.129 :");
    EXPECT_EQ(d.camera.text(2), "Validating MBR backup...Ok");
    EXPECT_EQ(d.camera.text(30), row30);
}

TEST(DisplayMbr, FailuresStillAskForAKeyAndReturnToTwentyFiveLines) {
    struct Case {
        SourceKind target;
        std::vector<std::string> page;
    };
    // Both cases fail for a different reason: the first because sector 1 cannot be read, the
    // second because sector 5 holds no backup. The prompt follows the last error line directly,
    // without the blank rows of a full page.
    const std::vector<Case> cases = {
        {SourceKind::original, {"Dump MBR for disk 128 (0) :", "-! Could not read/write selected disk (RC=10)", "press a key"}},
        {SourceKind::spareSector,
         {"Dump MBR backup for disk 128 (0), from sector 5 :", "Validating MBR backup...", "- Backup MBR validate failed;",
          "  Sector 5 does not contain valid MBR backup", "- Error reading backup sector", "press a key"}},
    };
    for (const Case& c : cases) {
        DisplayRig d;
        d.rig.disks.failRead(0, 1, statusReadError);
        showMbr(d.run, DiskSelector::disk(0), Source{c.target, 5, ""}, ShowMode::display);
        ASSERT_EQ(d.camera.keys, 1) << c.page.front();
        for (std::size_t i = 0; i < c.page.size(); ++i) EXPECT_EQ(d.camera.text(static_cast<int>(i) + 1), c.page[i]);
        EXPECT_EQ(d.camera.text(static_cast<int>(c.page.size()) + 1), "");
        // An unreadable disk gives level 2 when it is only shown, whereas an edit of the same disk
        // ends with level 3.
        EXPECT_EQ(d.run.state.exitLevel, 2);
        EXPECT_EQ(d.rig.screen.rows(), 25);
        EXPECT_FALSE(d.rig.screen.fullScreenPage());
        EXPECT_TRUE(d.rig.disks.writes().empty());
    }
}

TEST(DisplayMbr, AFileFailureLeavesThePageBeforeTheErrorTrapReportsIt) {
    DisplayRig d;
    d.rig.files.files["MBR_BACK.128"] = "Vardock\r\n";
    d.rig.files.failNext(FakeFiles::Operation::read, FileError::inputPastEnd);
    // The failure leaves showMbr as an exception, so the return to 25 lines has to happen while it
    // unwinds; the code after the key wait is not reached.
    EXPECT_THROW(showMbr(d.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"}, ShowMode::display),
                 RuntimeFailure);
    EXPECT_EQ(d.rig.screen.rows(), 25);
    EXPECT_FALSE(d.rig.screen.fullScreenPage());
    // The header printed on the page must survive the early exit and still reach the output.
    EXPECT_EQ(d.rig.lines().front(), "Dump MBR backup for disk 128 (0), from file MBR_BACK.128 :");
}

// The block of the sample MBR of disk 0 with the fixed date.
std::string sampleBlock(const std::string& header) {
    // The separating lines hold one space rather than nothing, and the header comes without the
    // colon it has on the screen.
    std::string block = header + "\r\n \r\nDate for MBR dump is 03-25-2003\r\n \r\n";
    const SectorBuffer image = sampleImage();
    for (int k = 0; k < 512; k += 16) block += expected::dumpLine(image, k, "\xB3") + "\r\n";
    auto rows = tableRows();
    // Rows 8 to 11 are the raw entry bytes, which carry a trailing space in the file; on the page
    // that space cannot be seen.
    for (std::size_t i = 0; i < rows.size(); ++i) block += rows[i] + (i >= 8 ? " \r\n" : "\r\n");
    block += std::string(80, '\xC4') + "\r\n";
    return block;
}

TEST(DumpMbr, CreatesTheDumpFileThenAppendsABlockPerDump) {
    TestRig rig("/DMP");
    rig.disks.addDisk(0);
    rig.disks.setSector(0, 1, sampleImage());
    showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::dump);
    EXPECT_EQ(rig.files.files["vardock.dmp"], sampleBlock("Dump MBR for disk 128 (0)"));
    // The block is built with a dump line helper, so this compares one row with a literal as well;
    // an error shared by the helper and the program would otherwise go unnoticed.
    EXPECT_NE(rig.files.files["vardock.dmp"].find(row30 + "\r\n"), std::string::npos);
    showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::dump);
    // The second dump must leave the first block as it was and add an equal one behind it.
    EXPECT_EQ(rig.files.files["vardock.dmp"],
              sampleBlock("Dump MBR for disk 128 (0)") + sampleBlock("Dump MBR for disk 128 (0)"));
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Dump MBR for disk 128 (0) :", "Writing to new file...",
                                                     "MBR dumped to file VARDOCK.DMP", "Dump MBR for disk 128 (0) :",
                                                     "Adding to file...", "MBR dumped to file VARDOCK.DMP"}));
    EXPECT_EQ(rig.screen.rows(), 25);
    // A dump asks for no key, so it can run unattended.
    EXPECT_EQ(rig.keyboard.taken, 0);
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

TEST(DumpMbr, BackupTargetsNameTheirSourceWithoutTheColon) {
    TestRig rig("/DMP");
    rig.disks.addDisk(0);
    putBackupSector(rig.disks, 0, 2, sampleImage());
    putBackupFile(rig.files, "MBR_BACK.128", Drive{128}, sampleImage());
    showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 2, ""}, ShowMode::dump);
    showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"}, ShowMode::dump);
    EXPECT_EQ(rig.files.files["vardock.dmp"],
              sampleBlock("Dump MBR backup for disk 128 (0), from sector 2") +
                  sampleBlock("Dump MBR backup for disk 128 (0), from file MBR_BACK.128"));
}

TEST(DumpMbr, EachDumpShowsTheGeometryOfItsOwnDiskAndAFailedQueryAsZeros) {
    TestRig rig("/DMP");
    rig.disks.addDisk(0, 4, 16, 63);
    rig.disks.addDisk(1, 1024, 255, 17);
    // The query fails on the disk that is dumped last, so numbers left over from the earlier disks
    // would show up in place of the zeros.
    rig.disks.addDisk(2, 9, 4, 32).geometryFails = true;
    for (int n = 0; n < 3; ++n) rig.disks.setSector(n, 1, sampleImage());
    // Disk 1 goes first, so a geometry that always came from the first disk, or was kept from the
    // previous dump, would not match.
    for (int disk : {1, 0, 2}) showMbr(rig.run, DiskSelector::disk(disk), Source{}, ShowMode::dump);
    const std::string& dump = rig.files.files["vardock.dmp"];
    const std::string line = "Geometry values (from BIOS!) for this disk : (C/H/S) - ";
    const std::size_t first = dump.find(line);
    const std::size_t second = dump.find(line, first + 1);
    const std::size_t third = dump.find(line, second + 1);
    ASSERT_NE(third, std::string::npos);
    // The 13 characters are the eleven of "1023/254/17" plus the line end; including it rules out
    // further digits behind the 17.
    EXPECT_EQ(dump.substr(first + line.size(), 13), "1023/254/17\r\n");
    EXPECT_EQ(dump.substr(second + line.size(), 9), "3/15/63\r\n");
    EXPECT_EQ(dump.substr(third + line.size(), 7), "0/0/0\r\n");
}

TEST(DumpMbr, NothingIsDumpedWithoutAnImage) {
    TestRig rig("/DMP");
    rig.disks.addDisk(0);
    rig.disks.failRead(0, 1, statusReadError);
    showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::dump);
    showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 3, ""}, ShowMode::dump);
    // count is used because operator[] on the map would itself create the entry whose absence is
    // checked.
    EXPECT_EQ(rig.files.files.count("vardock.dmp"), 0u);
    EXPECT_EQ(rig.run.state.exitLevel, 2);
    EXPECT_EQ(rig.lines().back(), "- Error reading backup sector");
}

TEST(DumpMbr, ReadOnlyDumpFileIsFailure70AndStaysUntouched) {
    TestRig rig("/DMP");
    rig.disks.addDisk(0);
    rig.files.files["vardock.dmp"] = "earlier dump\r\n";
    rig.files.readOnly.insert("vardock.dmp");
    // A try block instead of EXPECT_THROW, as the failure's number has to be checked too; FAIL
    // reports the case where nothing is thrown.
    try {
        showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::dump);
        FAIL() << "no run-time failure";
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, failureNumber(FileError::permissionDenied));
    }
    EXPECT_EQ(rig.files.files["vardock.dmp"], "earlier dump\r\n");
}

TEST(DumpMbr, AnyImageDumpsIntoSeventyFourCharacterLines) {
    for (const SectorBuffer& image : {SectorBuffer(512, '\0'), SectorBuffer(512, '\xFF'), randomImage(11),
                                      storedForm(randomImage(12))}) {
        TestRig rig("/DMP");
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, image);
        showMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, ShowMode::dump);
        const std::string& text = rig.files.files["vardock.dmp"];
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            // A last line without its line end is an error, and going on with npos would spoil the
            // position for the next pass.
            ASSERT_NE(end, std::string::npos);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        // Four heading lines (header, blank, date, blank), 32 dump rows of 16 bytes, the geometry
        // and title rows, ten table rows and the closing rule.
        ASSERT_EQ(lines.size(), 4u + 32u + 2u + 10u + 1u);
        // These lines come untrimmed from the file, so their full width can be checked even where
        // the text part ends in spaces.
        for (int i = 4; i < 36; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].size(), 74u);
        EXPECT_EQ(lines[35].substr(0, 3), "496");
    }
}

} // namespace
} // namespace vardock
