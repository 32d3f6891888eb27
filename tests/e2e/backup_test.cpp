// MBR backups on disk images through the built binary: BCK, RST, VFY, CHK, LST, CLR, NEW.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "e2e/harness.h"

namespace vardock::e2e {
namespace {

using Lines = std::vector<std::string>;

// 1 MiB, which leaves the whole first track, including backup sectors 2 to 10, inside the image.
constexpr std::uint64_t imageSectors = 2048;

// An MBR with a partition table and a disk signature.
std::string tableMbr(char filler = '\x33') {
    std::string mbr = fillerMbr(filler);
    // The identifier is the four bytes from 440, low byte first. The two above C0DE keep the
    // filler, so tableMbr() has 3333C0DE and tableMbr('\x44') has 4444C0DE: another filler also
    // makes another disk.
    mbr[440] = '\xDE';
    mbr[441] = '\xC0';
    // An active entry of type 0x83 that starts at sector 0x800 = 2048 and has 0x7800 = 30720
    // sectors, so the backup sectors lie outside it. The length of 16 is needed because the text
    // holds zero bytes.
    const std::string entry = std::string("\x80\x20\x21\x00\x83\x65\x24\x01\x00\x08\x00\x00\x00\x78\x00\x00", 16);
    mbr.replace(446, 16, entry);
    return mbr;
}

// A backup kept in a sector ends in BB BB instead of 55 AA. That mark tells it from a plain MBR,
// which /CLR leaves alone in a later test.
std::string backupForm(std::string mbr) {
    mbr[510] = '\xBB';
    mbr[511] = '\xBB';
    return mbr;
}

// The lines after the empty line and the banner.
Lines actionLines(const Outcome& o) {
    // Output of fewer than two lines is returned whole, so that a failed comparison shows it.
    // Tests that index the result rely on the action having printed its lines.
    Lines all = o.lines();
    if (all.size() < 2) return all;
    return Lines(all.begin() + 2, all.end());
}

// GoogleTest builds a new fixture for each test, so each one starts with its own workspace and an
// unchanged disk0.img.
struct Backups : ::testing::Test {
    Workspace ws;
    Backups() { ws.makeImage("disk0.img", imageSectors, tableMbr()); }
    Outcome run(std::vector<std::string> command) const {
        // The disk option goes in front of the command. Tests that need a second disk or
        // --read-only put their own argument list together.
        std::vector<std::string> args = {"--disk", "0=disk0.img"};
        args.insert(args.end(), command.begin(), command.end());
        return ws.run(args);
    }
    // Takes sector numbers from 1, as the program prints them, and passes them on counted from 0:
    // sector 10 is index 9 in the image.
    std::string sector(int s, const std::string& image = "disk0.img") const {
        return ws.readSector(image, static_cast<std::uint64_t>(s - 1));
    }
    void setSector(int s, const std::string& bytes, const std::string& image = "disk0.img") const {
        ws.writeSector(image, static_cast<std::uint64_t>(s - 1), bytes);
    }
};

TEST_F(Backups, AutomaticBackupsTakeTheHighestBlankSectorFirst) {
    Outcome first = run({"/BCK", "/DSK:0", "/SEC"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(actionLines(first), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target is sector 10",
                                         "Backup written to sector 10", "End"}));
    // The same command in lower case: switches are read in either case, and sector 10 now being
    // taken moves the choice down to 9.
    Outcome second = run({"/bck", "/dsk:0", "/sec"});
    EXPECT_EQ(actionLines(second), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target is sector 9",
                                          "Backup written to sector 9", "End"}));
    EXPECT_EQ(sector(10), backupForm(tableMbr()));
    EXPECT_EQ(sector(9), backupForm(tableMbr()));
    // The sector below the two backups has not been touched.
    EXPECT_EQ(sector(8), std::string(512, '\0'));

    Outcome list = run({"/LST", "/DSK:0"});
    EXPECT_EQ(list.exitCode, 0);
    // Listing goes upwards from the lowest sector, although the backups were written from the
    // highest down.
    EXPECT_EQ(actionLines(list), (Lines{"List MBR backups on sectors for disk 128 (0) :",
                                        "Backup found at sector 9, on disk 128 (0)",
                                        "Backup found at sector 10, on disk 128 (0)",
                                        "2 MBR backup(s) found on disk 128 (0)", "End"}));
}

TEST_F(Backups, ASectorOfUniformBlocksIsBlankAndAFullTrackTakesNoBackup) {
    for (int s = 2; s <= 10; ++s) setSector(s, tableMbr('\x01'));
    std::string uniform;
    // Eight blocks of 64 bytes make up one sector. Each block holds a single value, but the values
    // differ between blocks, so a test for one value over the whole sector would not call it
    // blank.
    for (char v : {'\x00', '\xFF', '\xF6', '\xFF', '\x00', '\x01', '\x02', '\xE5'}) uniform += std::string(64, v);
    // Sectors 2 to 10 were filled just before, which leaves sector 4 as the only one that can be
    // chosen.
    setSector(4, uniform);
    Outcome o = run({"/BCK", "/DSK:0", "/SEC"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(sector(4), backupForm(tableMbr()));

    const std::string before = ws.readFile("disk0.img");
    // The backup now in sector 4 is not blank, so no target is left. The run ends with exit code 2
    // and the image has to stay the same byte for byte.
    Outcome full = run({"/BCK", "/DSK:0", "/SEC"});
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_EQ(actionLines(full), (Lines{"Backup MBR to sector for disk 128 (0) :",
                                        "- No free target sector found. No backup written", "End",
                                        "- Exit errorlevel is 2"}));
    EXPECT_EQ(ws.readFile("disk0.img"), before);
}

TEST_F(Backups, RestoreOfAWipedMbrsBackupGivesZerosAndTheSignature) {
    setSector(1, std::string(512, '\0'));
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/SEC:5"}).exitCode, 0);
    for (const char* source : {"/FIL:MBR_BACK", "/SEC:5"}) {
        // Puts a real MBR back before each restore, so that the zero bytes found afterwards must
        // come from the backup and not from the previous round.
        setSector(1, tableMbr());
        Outcome o = run({"/RST", "/DSK:0", source});
        EXPECT_EQ(o.exitCode, 0) << source;
        // The wiped MBR had no 55 AA, yet it is there after the restore: the last two bytes are
        // set by the restore and not taken from what the disk once held.
        EXPECT_EQ(sector(1), std::string(510, '\0') + "\x55\xAA") << source;
    }
    Outcome o = run({"/RST", "/DSK:0", "/FIL:MBR_BACK"});
    EXPECT_EQ(actionLines(o), (Lines{"Restore MBR for disk 128 (0), from file MBR_BACK.128 :",
                                     "Validating MBR backup...Ok", "MBR restored from file MBR_BACK.128", "End"}));
}

TEST_F(Backups, BackupThenDamageThenRestoreGivesTheMbrBack) {
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/FIL:SAVED"}).exitCode, 0);
    // Three header lines take 9 + 9 + 8 = 26 bytes. Sixteen data lines of 64 digits, a 4-digit
    // checksum and a line end take 16 * 70 = 1120, which makes 1146.
    EXPECT_EQ(ws.readFile("SAVED.128").size(), 1146u);
    setSector(1, std::string(512, '\0'));
    Outcome differs = run({"/VFY", "/DSK:0", "/FIL:SAVED"});
    EXPECT_EQ(differs.exitCode, 2);
    EXPECT_EQ(actionLines(differs), (Lines{"Verify MBR for disk 128 (0), from file SAVED.128 :",
                                           "Validating MBR backup...Ok", "- MBR and Backup are NOT identical", "End",
                                           "- Exit errorlevel is 2"}));
    EXPECT_EQ(run({"/RST", "/DSK:0", "/FIL:SAVED"}).exitCode, 0);
    EXPECT_EQ(sector(1), tableMbr());
    // The name in lower case must reach the same SAVED.128.
    Outcome same = run({"/VFY", "/DSK:0", "/FIL:saved"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(actionLines(same)[2], "MBR and Backup are identical");
}

// A backup file follows the drive number, not the disk it was made from: RST and VFY from a
// file whose disk identifier is not the disk's own say so once on standard error, naming both;
// standard output and the exit code are those of a disk without an identifier.
TEST_F(Backups, ABackupFileFromAnotherDiskIsNamedOnStandardError) {
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/FIL:SAVED"}).exitCode, 0);  // identifier 3333C0DE
    // The other filler makes this MBR differ from the saved one in both runs, so the identifier is
    // the only thing that changes between them.
    const auto withIdentifier = [](const std::string& identifier) {
        std::string mbr = tableMbr('\x55');
        mbr.replace(440, 4, identifier);
        return mbr;
    };
    for (const char* action : {"/VFY", "/RST"}) {
        SCOPED_TRACE(action);
        // Four zero bytes mean that the disk has no identifier, so there is nothing to compare and
        // standard error stays empty. This run is the measure for the next one.
        setSector(1, withIdentifier(std::string(4, '\0')));
        const Outcome plain = run({action, "/DSK:0", "/FIL:SAVED"});
        EXPECT_EQ(plain.err, "");
        // Stored low byte first, so these bytes are printed as 12345678. Sector 1 is set anew here
        // because /RST has just overwritten it.
        setSector(1, withIdentifier("\x78\x56\x34\x12"));
        const Outcome other = run({action, "/DSK:0", "/FIL:SAVED"});
        EXPECT_EQ(other.err, "vardock: SAVED.128: a backup of another disk: its disk identifier is 3333C0DE, disk 128 (0) has "
                             "12345678\n");
        EXPECT_EQ(other.out, plain.out);
        EXPECT_EQ(other.exitCode, plain.exitCode);
    }
    EXPECT_EQ(sector(1), tableMbr()) << "the restore goes on";
}

TEST_F(Backups, AFileOfAnotherDiskOrVersionIsRefusedAndTheMbrStays) {
    ws.makeImage("disk1.img", imageSectors, tableMbr('\x44'));
    auto both = [&](std::vector<std::string> command) {
        std::vector<std::string> args = {"--disk", "0=disk0.img", "--disk", "1=disk1.img"};
        args.insert(args.end(), command.begin(), command.end());
        return ws.run(args);
    };
    ASSERT_EQ(both({"/BCK", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    const std::string written = ws.readFile("MBR_BACK.128");
    // The file has the name expected for drive 129, but its third line still reads MBR128. The
    // line inside must match the drive, not just the ending of the name.
    ws.writeFile("MBR_BACK.129", written);
    const std::string disk1 = ws.readFile("disk1.img");
    Outcome wrongDrive = both({"/RST", "/DSK:1", "/FIL:MBR_BACK"});
    EXPECT_EQ(wrongDrive.exitCode, 3);
    EXPECT_EQ(actionLines(wrongDrive),
              (Lines{"Restore MBR for disk 129 (1), from file MBR_BACK.129 :", "Validating MBR backup...",
                     "- Backup MBR validate failed;",
                     "  MBR_BACK.129 does not contain valid MBR backup / wrong drive selected",
                     "- Error reading backup. MBR NOT restored from file MBR_BACK.129", "End", "- Exit errorlevel is 3"}));
    EXPECT_EQ(ws.readFile("disk1.img"), disk1);

    std::string otherVersion = written;
    // Both version texts are 7 characters long, so everything after them stays where it was and
    // the data lines keep their right checksums. The version alone causes the refusal.
    otherVersion.replace(otherVersion.find("2.2.100"), 7, "2.1.000");
    ws.writeFile("MBR_BACK.128", otherVersion);
    // With the MBR wiped, a restore that went ahead in spite of the refusal would show up in the
    // last check.
    setSector(1, std::string(512, '\0'));
    Outcome refused = both({"/RST", "/DSK:0", "/FIL:MBR_BACK"});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(actionLines(refused)[3], "  MBR_BACK.128 does not contain valid MBR backup / wrong drive selected");
    EXPECT_EQ(sector(1), std::string(512, '\0'));
}

TEST_F(Backups, AFileWithLowerCaseDigitsAndLfLineEndsIsRead) {
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    // The data lines in lower case, every line ended by LF alone.
    std::string text;
    int lineEnds = 0;
    for (char c : ws.readFile("MBR_BACK.128")) {
        // Dropping each CR leaves lines that end in LF alone.
        if (c == '\r') continue;
        if (c == '\n') ++lineEnds;
        // Three line ends have passed once the data lines begin. Until then letters are kept, so
        // the B in MBR128, also a hexadecimal digit, is not turned into lower case.
        text += (lineEnds >= 3 && c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    ws.writeFile("MBR_BACK.128", text);
    setSector(1, std::string(512, '\0'));
    Outcome o = run({"/RST", "/DSK:0", "/FIL:MBR_BACK"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(sector(1), tableMbr());
}

TEST_F(Backups, DamagedFilesAreRefusedWithTheirLines) {
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    const std::string good = ws.readFile("MBR_BACK.128");
    setSector(1, std::string(512, '\0'));

    std::string digit = good;
    digit[100] = digit[100] == '0' ? '1' : '0';
    ws.writeFile("MBR_BACK.128", digit);
    Outcome corrupt = run({"/RST", "/DSK:0", "/FIL:MBR_BACK"});
    EXPECT_EQ(corrupt.exitCode, 3);
    EXPECT_EQ(actionLines(corrupt)[3], "  Contents of MBR_BACK.128 possibly corrupted");

    // An empty file, one cut off in the ninth data line (26 + 8 * 70 = 586), and three raw bytes.
    // Such files end in the error block with exit code 1, while a complete file with wrong
    // contents ends with 3.
    const std::string shortFiles[] = {"", good.substr(0, 600), std::string("\x00\x01\xFF", 3)};
    for (const auto& text : shortFiles) {
        ws.writeFile("MBR_BACK.128", text);
        Outcome o = run({"/RST", "/DSK:0", "/FIL:MBR_BACK"});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(actionLines(o), (Lines{"Restore MBR for disk 128 (0), from file MBR_BACK.128 :",
                                         "Validating MBR backup...", "! Error", "  (target)file is corrupt",
                                         "  Type 'Vardock.exe /?' for help", "", "  abort", "- Exit errorlevel is 1"}));
    }
    // Checked once after the loop: the MBR was wiped before the first of the refused restores, so
    // a write by one of them would still be seen.
    EXPECT_EQ(sector(1), std::string(512, '\0'));
}

// Only the 19 lines are read: a backup file grown to 4 GiB (sparse) is judged at once, by
// what its lines hold.
TEST_F(Backups, AHugeBackupFileIsJudgedByItsLinesAtOnce) {
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    const std::string good = ws.readFile("MBR_BACK.128");
    // 2^32 bytes, one more than an unsigned 32-bit size can hold.
    const std::uintmax_t huge = std::uintmax_t{4} << 30;
    struct Case {
        const char* what;
        std::string head;  // the file's text before its sparse zero bytes
        int exitCode;
        std::string lastLine;
    };
    std::size_t tenLines = 0;  // up to the start of line 11
    // Each round finds the next line end and steps over its two characters. Ten lines come to 26 +
    // 7 * 70 = 516 bytes.
    for (int line = 0; line < 10; ++line) tenLines = good.find("\r\n", tenLines) + 2;
    const Case cases[] = {
        {"zero bytes after line 19", good, 0, "End"},
        {"line 11 runs on in zero bytes", good.substr(0, tenLines), 3, "- Exit errorlevel is 3"},
    };
    for (const auto& c : cases) {
        setSector(1, std::string(512, '\0'));
        ws.writeFile("MBR_BACK.128", c.head);
        // Growing a file this way adds zero bytes, which take up no disk space where the file
        // system supports sparse files.
        std::filesystem::resize_file(ws.path("MBR_BACK.128"), huge);
        const auto start = std::chrono::steady_clock::now();
        Outcome o = run({"/RST", "/DSK:0", "/FIL:MBR_BACK"});
        // The limit is there to catch a program that reads the whole file. The steady clock keeps
        // changes of the system time out of the measurement.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(o.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(actionLines(o).back(), c.lastLine) << c.what;
        EXPECT_EQ(sector(1), c.exitCode == 0 ? tableMbr() : std::string(512, '\0')) << c.what;
    }
}

// A name with bytes outside printable ASCII is failure 64 before anything is written; it
// neither makes a file of another spelling nor falls back to the default name.
TEST_F(Backups, FileNamesOutsidePrintableAsciiAreFailure64) {
    // Already has the default name, so a fallback to that name would be noticed by its changed
    // text.
    ws.writeFile("MBR_BACK.128", "an older backup");
    // One letter and then five letters in UTF-8, a control character between ASCII letters, and a
    // lone byte that is not valid UTF-8.
    const std::string names[] = {"\xC3\xA4", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA9\xC3\xB1", "A\tB", "\x84"};
    for (const auto& name : names) {
        Outcome o = run({"/BCK", "/DSK:0", "/FIL:" + name});
        EXPECT_EQ(o.exitCode, 1) << name;
        const Lines lines = o.lines();
        // Searches the whole output, as only the presence of the message matters here and not its
        // place.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  Bad filename (invalid characters)"), lines.end()) << o.out;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ws.dir())) {
        files.push_back(entry.path().filename().string());
    }
    // A directory is read in no fixed order. After sorting by byte value the capital M comes
    // before the small d.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"MBR_BACK.128", "disk0.img"}));
    EXPECT_EQ(ws.readFile("MBR_BACK.128"), "an older backup");
}

TEST_F(Backups, AReplacedBackupFileLeavesNoTemporaryFile) {
    ws.writeFile("MBR_BACK.128", "an older backup");
    Outcome o = run({"/BCK", "/DSK:0", "/FIL:MBR_BACK"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(actionLines(o), (Lines{"Backup MBR to file for disk 128 (0) :",
                                     "Backup written to file MBR_BACK.128, verified", "End"}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ws.dir())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The image and the backup are the only files left, so whatever was used on the way to
    // replacing the old one is gone.
    EXPECT_EQ(names, (std::vector<std::string>{"MBR_BACK.128", "disk0.img"}));
}

TEST_F(Backups, AReadOnlyBackupFileIsFailure70AndStays) {
    ws.writeFile("MBR_BACK.128", "an older backup");
    // A rename over a file needs write permission for the directory and not for the file, so the
    // mode of the old backup has to be respected by the program itself.
    ASSERT_EQ(chmod(ws.path("MBR_BACK.128").c_str(), 0444), 0);
    Outcome o = run({"/BCK", "/DSK:0", "/FIL:MBR_BACK"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(actionLines(o), (Lines{"Backup MBR to file for disk 128 (0) :", "", "! Error",
                                     "  (target)file is read-only",
                                     "  Check the attributes of the target file or the VARDOCK.DMP file",
                                     "  Type 'Vardock.exe /?' for help", "", "  abort", "- Exit errorlevel is 2"}));
    EXPECT_EQ(ws.readFile("MBR_BACK.128"), "an older backup");
    // Two entries, the image and the old backup: the refusal leaves no partly written file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ws.dir()), std::filesystem::directory_iterator()), 2);
}

TEST_F(Backups, ClearThenCheckFindsTheFormerBackupSectorsFree) {
    // The automatic choice takes sector 10 and the next command asks for 3, so /CLR has to find
    // backups that do not lie side by side.
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/SEC"}).exitCode, 0);
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/SEC:3"}).exitCode, 0);
    // A full MBR with 55 AA at its end is not a backup. /CLR has to leave it, and /CHK then has to
    // call the sector not blank.
    setSector(6, tableMbr());
    Outcome clear = run({"/CLR", "/DSK:0"});
    EXPECT_EQ(clear.exitCode, 0);
    EXPECT_EQ(actionLines(clear), (Lines{"Clear MBR backups from sectors for disk 128 (0) :",
                                         "Backup found at sector 3, on disk 128 (0), wiped",
                                         "Backup found at sector 10, on disk 128 (0), wiped", "End"}));
    Outcome check = run({"/CHK", "/DSK:0"});
    EXPECT_EQ(check.exitCode, 0);
    Lines expected{"Check sectors for MBR backup auto-select for disk 128 (0) :"};
    // Sectors 3 and 10 are expected to be free like those never used, which shows that wiping
    // leaves them blank.
    for (int s = 2; s <= 10; ++s) {
        expected.push_back(s == 6 ? "Sector 6 is not blank, will not be auto-selected for MBR backup"
                                  : "Sector " + std::to_string(s) + " free for MBR backup use");
    }
    expected.push_back("End");
    EXPECT_EQ(actionLines(check), expected);
    EXPECT_EQ(sector(6), tableMbr());
}

TEST_F(Backups, AllDisksSkipThePortsWithoutADisk) {
    ws.makeImage("disk1.img", imageSectors, tableMbr('\x44'));
    const std::vector<std::string> disks = {"--disk", "0=disk0.img", "--disk", "1=disk1.img"};
    for (const char* action : {"/CHK", "/LST", "/CLR"}) {
        std::vector<std::string> args = disks;
        args.insert(args.end(), {action, "/DSK:A"});
        Outcome o = ws.run(args);
        EXPECT_EQ(o.exitCode, 0) << action;
        Lines lines = actionLines(o);
        // Without three lines the subtractions below would wrap around, since size() is unsigned.
        // The last three are port 2, port 3 and End.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "  No disk at port 2") << action;
        EXPECT_EQ(lines[lines.size() - 2], "  No disk at port 3") << action;
    }
    std::vector<std::string> args = disks;
    // Each disk gets its own choice of target, so both use sector 10, and the missing ports do not
    // turn the exit code into a failure.
    args.insert(args.end(), {"/BCK", "/DSK:A", "/SEC"});
    Outcome o = ws.run(args);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(actionLines(o), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target is sector 10",
                                     "Backup written to sector 10", "Backup MBR to sector for disk 129 (1) :",
                                     "Target is sector 10", "Backup written to sector 10", "  No disk at port 2",
                                     "  No disk at port 3", "End"}));
    EXPECT_EQ(ws.readSector("disk1.img", 9), backupForm(tableMbr('\x44')));
}

TEST_F(Backups, AnAbsentDiskGetsTheDiskErrorAndNoFile) {
    // Only disk 0 is attached. Drive 2 is numbered 128 + 2 = 130, which would also have been the
    // ending of the file name.
    Outcome o = run({"/BCK", "/DSK:2", "/FIL:MBR_BACK"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(actionLines(o), (Lines{"Backup MBR to file for disk 130 (2) :",
                                     "-! Could not read/write selected disk (RC=1)", "End", "- Exit errorlevel is 2"}));
    EXPECT_FALSE(ws.exists("MBR_BACK.130"));
}

TEST_F(Backups, AReadOnlyDiskKeepsEverySectorAndSaysSo) {
    ASSERT_EQ(run({"/BCK", "/DSK:0", "/SEC:5"}).exitCode, 0);
    // Wipes the MBR in the image directly, after the backup was made. The restore below therefore
    // has something to change, and the copy taken next shows whether it did.
    ws.writeSector("disk0.img", 0, std::string(512, '\0'));
    const std::string before = ws.readFile("disk0.img");
    auto readOnly = [&](std::vector<std::string> command) {
        std::vector<std::string> args = {"--read-only", "--disk", "0=disk0.img"};
        args.insert(args.end(), command.begin(), command.end());
        return ws.run(args);
    };
    Outcome backup = readOnly({"/BCK", "/DSK:0", "/SEC"});
    EXPECT_EQ(backup.exitCode, 2);
    // The target is still chosen, and only the write fails.
    EXPECT_EQ(actionLines(backup)[2], "- Backup NOT written to sector 10");
    Outcome restore = readOnly({"/RST", "/DSK:0", "/SEC:5"});
    EXPECT_EQ(restore.exitCode, 3);
    // The backup is read and found valid before the write is refused, so a read-only run still
    // checks it. The exit code is 3 for the restore but 2 for /BCK and /CLR.
    EXPECT_EQ(actionLines(restore), (Lines{"Restore MBR for disk 128 (0), from sector 5 :", "Validating MBR backup...Ok",
                                           "-! Could not read/write selected disk (RC=3)", "End",
                                           "- Exit errorlevel is 3"}));
    Outcome clear = readOnly({"/CLR", "/DSK:0"});
    EXPECT_EQ(clear.exitCode, 2);
    // The line lacks the ending ", wiped" that a successful /CLR prints.
    EXPECT_EQ(actionLines(clear)[1], "Backup found at sector 5, on disk 128 (0)");
    EXPECT_EQ(actionLines(clear)[2], "-! Could not read/write selected disk (RC=3)");
    EXPECT_EQ(ws.readFile("disk0.img"), before);
}

TEST_F(Backups, NewWritesABlankBackupFileForAnAbsentDisk) {
    // Drive 3 is not attached, and the command succeeds all the same, since a blank backup needs
    // nothing from a disk.
    Outcome o = run({"/NEW", "/DSK:3", "/FIL:BLANK"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(actionLines(o), (Lines{"Write blank MBR backup file for disk 131 (3) :",
                                     "Backup written to file BLANK.131, verified", "End"}));
    std::string expected = "Vardock\r\n2.2.100\r\nMBR131\r\n";
    // Fifteen lines of 32 zero bytes, each with its 4-digit checksum; with the last line they make
    // 16 * 32 = 512 bytes.
    for (int k = 1; k < 16; ++k) expected += std::string(64, '0') + "0210\r\n";
    // The final two bytes are BB BB, as in a backup kept in a sector. They add 2 * 0xBB = 0x176 to
    // the checksum of a zero line: 0x210 + 0x176 = 0x386.
    expected += std::string(60, '0') + "BBBB0386\r\n";
    EXPECT_EQ(ws.readFile("BLANK.131"), expected);
}

} // namespace
} // namespace vardock::e2e
