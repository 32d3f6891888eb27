// DSP and DMP on the built binary: the page as a pipe receives it, and the vardock.dmp block
// byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "e2e/harness.h"
#include "support/expected_lines.h"

namespace vardock::e2e {
namespace {

// Each test puts the sector from textMbr into an image, starts the program through Workspace::run,
// and compares the exit code and output, and in the Dump tests the files left behind, with text
// written out here. The page and the dump file share their expected content: dumpLine gives the
// byte rows and tableLines the partition table. What differs is added by the tests, namely the
// encoding of the vertical line, the line ends and the trailing blanks. A change to a table byte
// in textMbr therefore needs the same change in tableLines.
const std::string verticalLineUtf8 = "\xE2\x94\x82";  // code page 437 B3h

// Boot code of printable text, volume bytes 12h 34h 56h 78h, one active FAT32 entry, 55h AAh.
std::string textMbr() {
    std::string mbr;
    const std::string words = "Vardock test boot code. ";
    while (mbr.size() < 440) mbr += words;
    // The 24-character phrase is appended 19 times, giving 456 bytes, and is cut back here so that
    // the volume bytes start at offset 440.
    mbr.resize(440);
    // The explicit lengths here and in the next append keep the zero bytes, which would otherwise
    // end the literal early. The parts add up to 440 + 6 + 16 + 48 + 2 = 512.
    mbr += std::string("\x12\x34\x56\x78\x00\x00", 6);
    mbr += std::string("\x80\x01\x01\x00\x0B\xFE\x3F\x01\x3F\x00\x00\x00\xC1\x07\x00\x00", 16);
    mbr += std::string(48, '\0');
    mbr += "\x55\xAA";
    return mbr;
}

using expected::dumpLine;

// Order matters: expectedBlock treats index 8 and up as raw byte rows. Entry 1 is the table entry
// of textMbr decoded: 80h prints as 128, the end bytes FE 3F 01 are head 254, sector 63, cylinder
// 1 and print cylinder first, and C1 07 00 00 read low byte first is 07C1h = 1985. Start 63 plus
// 1985 reaches 2048, the size of the test images.
const std::vector<std::string> tableLines = {
    "Geometry values (from BIOS!) for this disk : (C/H/S) - 1/15/63",
    "Partition Table Information",
    "         ACT  TYPE START-C/H/S    END----C/H/S   LBA-start   LBA-length",
    "Entry 1: 128  0B   0    1    1    1    254  63   63          1985",
    "Entry 2: 0    00   0    0    0    0    0    0    0           0",
    "Entry 3: 0    00   0    0    0    0    0    0    0           0",
    "Entry 4: 0    00   0    0    0    0    0    0    0           0",
    "         Partition table as shown in MBR :",
    "Entry 1: 80 01 01 00 0B FE 3F 01 3F 00 00 00 C1 07 00 00",
    "Entry 2: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "Entry 3: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "Entry 4: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
};

TEST(Display, APipeReceivesTheFinalPageRowByRow) {
    Workspace ws;
    const std::string mbr = textMbr();
    ws.makeImage("disk.img", 2048, mbr);
    Outcome o = ws.run({"--disk", "0=disk.img", "/DSP", "/DSK:0"});
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
    const std::vector<std::string> lines = o.lines();
    // Two opening lines, 49 page lines and the closing "End" make 52. The check is an ASSERT
    // because the fixed indexes below would otherwise read past the vector.
    ASSERT_EQ(lines.size(), 2u + 49u + 1u) << o.out;
    EXPECT_EQ(lines[2], "Dump MBR for disk 128 (0) :");
    EXPECT_EQ(lines[3], "");
    // A pipe receives each row without its trailing blanks.
    for (int k = 0; k < 432; k += 16) {
        std::string row = dumpLine(mbr, k, verticalLineUtf8);
        while (row.back() == ' ') row.pop_back();
        EXPECT_EQ(lines[4 + static_cast<std::size_t>(k / 16)], row);
    }
    EXPECT_EQ(lines[36], "");
    for (std::size_t i = 0; i < tableLines.size(); ++i) EXPECT_EQ(lines[37 + i], tableLines[i]);
    EXPECT_EQ(lines[49], "");
    EXPECT_EQ(lines[50], "press a key");
    EXPECT_EQ(lines[51], "End");
}

TEST(Display, ABackupThatIsNoBackupStillEndsThePage) {
    Workspace ws;
    ws.makeImage("disk.img", 2048, textMbr());
    // Sector numbers on the command line start at 1, so /SEC:2 is LBA 1, which makeImage left
    // zero-filled and thus without a 55h AAh signature.
    Outcome o = ws.run({"--disk", "0=disk.img", "/DSP", "/DSK:0", "/SEC:2"});
    EXPECT_EQ(o.exitCode, 2);
    const std::vector<std::string> lines = o.lines();
    const std::vector<std::string> tail(lines.begin() + 2, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Dump MBR backup for disk 128 (0), from sector 2 :",
                                              "Validating MBR backup...", "- Backup MBR validate failed;",
                                              "  Sector 2 does not contain valid MBR backup",
                                              "- Error reading backup sector", "press a key", "End",
                                              "- Exit errorlevel is 2"}));
}

std::string localDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The format yields ten characters, as in 01-31-2024, plus the terminator.
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

std::string expectedBlock(const std::string& header, const std::string& mbr, const std::string& date) {
    // The header comes without the colon that the screen shows after it. The separator lines hold
    // one blank each.
    std::string block = header + "\r\n \r\nDate for MBR dump is " + date + "\r\n \r\n";
    // All 512 bytes appear here, as 32 rows, and the vertical line is the single byte B3h instead
    // of the three UTF-8 bytes used on the page.
    for (int k = 0; k < 512; k += 16) block += dumpLine(mbr, k, "\xB3") + "\r\n";
    // The four raw rows, index 8 to 11, keep a trailing blank in the file; the page test sees them
    // without it because a pipe gets its rows trimmed.
    for (std::size_t i = 0; i < tableLines.size(); ++i) block += tableLines[i] + (i >= 8 ? " \r\n" : "\r\n");
    return block + std::string(80, '\xC4') + "\r\n";
}

TEST(Dump, AppendsOneBlockPerDumpInCodePage437WithCrLf) {
    Workspace ws;
    const std::string mbr = textMbr();
    ws.makeImage("disk.img", 2048, mbr);
    // LBA 9 is what /SEC:10 addresses. The copy ends in BBh BBh, yet the second block below is
    // expected to equal the dump of the MBR itself, with 55h AAh at the end.
    ws.writeSector("disk.img", 9, mbr.substr(0, 510) + "\xBB\xBB");
    const std::string before = localDate();
    Outcome first = ws.run({"--disk", "0=disk.img", "/DMP", "/DSK:0"});
    Outcome second = ws.run({"--disk", "0=disk.img", "/DMP", "/DSK:0", "/SEC:10"});
    const std::string after = localDate();
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    const std::vector<std::string> firstLines = first.lines();
    EXPECT_EQ(std::vector<std::string>(firstLines.begin() + 2, firstLines.end()),
              (std::vector<std::string>{"Dump MBR for disk 128 (0) :", "Writing to new file...",
                                        "MBR dumped to file VARDOCK.DMP", "End"}));
    // The first run created the file, so the second has to report that it appends.
    EXPECT_NE(second.out.find("\nAdding to file...\n"), std::string::npos) << second.out;
    const std::string dump = ws.readFile("vardock.dmp");
    bool matched = false;
    // The date is taken before and after the runs, and either may match, so midnight falling
    // between a reading and the runs does not fail the test.
    for (const std::string& date : {before, after}) {
        matched = matched || dump == expectedBlock("Dump MBR for disk 128 (0)", mbr, date) +
                                         expectedBlock("Dump MBR backup for disk 128 (0), from sector 10", mbr, date);
    }
    EXPECT_TRUE(matched) << dump;
}

TEST(Dump, AReadOnlyDumpFileIsFailure70AndStaysUntouched) {
    Workspace ws;
    ws.makeImage("disk.img", 2048, textMbr());
    ws.writeFile("vardock.dmp", "earlier\r\n");
    // Without the changed mode the run would be an ordinary append, so the test stops here if
    // chmod fails.
    ASSERT_EQ(chmod(ws.path("vardock.dmp").c_str(), 0444), 0);
    Outcome o = ws.run({"--disk", "0=disk.img", "/DMP", "/DSK:0"});
    EXPECT_EQ(o.exitCode, 2);
    const std::vector<std::string> lines = o.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Dump MBR for disk 128 (0) :", "Adding to file...", "", "! Error",
                                        "  (target)file is read-only",
                                        "  Check the attributes of the target file or the VARDOCK.DMP file",
                                        "  Type 'Vardock.exe /?' for help", "", "  abort", "- Exit errorlevel is 2"}));
    // The append message is already on the screen when the error comes, so the content shows that
    // nothing was written.
    EXPECT_EQ(ws.readFile("vardock.dmp"), "earlier\r\n");
}

// A link planted under the dump file's name is refused; what it points at stays as it was.
TEST(Dump, ALinkPlantedAsTheDumpFileIsNeverFollowed) {
    Workspace ws;
    ws.makeImage("disk.img", 2048, textMbr());
    ws.writeFile("elsewhere", "not yours\r\n");
    // The relative target resolves from the link's own directory, so it names the file written
    // above.
    std::filesystem::create_symlink("elsewhere", ws.path("vardock.dmp"));
    Outcome o = ws.run({"--disk", "0=disk.img", "/DMP", "/DSK:0"});
    EXPECT_EQ(o.exitCode, 4);  // path/file access error 75
    EXPECT_NE(o.out.find("Errorcode  : 75"), std::string::npos) << o.out;
    EXPECT_EQ(ws.readFile("elsewhere"), "not yours\r\n");
    // This looks at the link itself and would catch a run that replaced it with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(ws.path("vardock.dmp")));
}

} // namespace
} // namespace vardock::e2e
