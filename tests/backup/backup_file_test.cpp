/*
 * Checks that a 512-byte MBR image written to a text file comes back as expected, and that damage,
 * wrong headers and file errors are reported the right way. The image goes out through backupForm
 * and backupFileText and comes in through readBackupFile, with the fake files of a TestRig in
 * between. Writing makes a staged copy that is read back before it replaces the named file. A
 * refusal gives false or an empty image and exit level 2, while a file error surfaces as a
 * numbered runtime failure. Loops build a new TestRig per case, so no output, file or exit level
 * carries over.
 */
#include "backup/backup_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "backup/backup_sector.h"
#include "core/exit.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::FakeFiles;
using testing::runtimeFailureOf;
using testing::patternedMbr;
using testing::TestRig;
using testing::withLastTwo;

// Splits only at CR LF, so a lone CR or LF stays inside its line. A text that ends in CR LF yields
// no empty last entry, which is why a whole backup file counts as 19 lines; a rest without a line
// end is kept as the last entry.
std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(text.substr(at, end - at));
    }
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// Undoes splitCrLf for a text that ends in CR LF. The last line gets its end too, so a file
// changed line by line keeps the layout the writer gives it.
std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

TEST(BackupFileName, IsTheBaseNameAndTheDriveNumber) {
    EXPECT_EQ(backupFileName("MBR_BACK", Drive{128}), "MBR_BACK.128");
    EXPECT_EQ(backupFileName("X", Drive{131}), "X.131");
}

TEST(BackupFileText, HasNineteenCrLfLinesWithHexAndChecksums) {
    const std::string text = backupFileText("2.2.100", backupForm(std::string(512, '\0')), Drive{128});
    EXPECT_EQ(text.size(), 1146u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines = splitCrLf(text);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "Vardock");
    EXPECT_EQ(lines[1], "2.2.100");
    EXPECT_EQ(lines[2], "MBR128");
    // A data line holds 32 bytes as hex pairs, then their sum plus 528 in four hex digits. Zeros
    // give 528 = 0210h; the last line adds the two marker bytes, 2 x 187 + 528 = 902 = 0386h.
    for (int k = 3; k < 18; ++k) EXPECT_EQ(lines[static_cast<std::size_t>(k)], std::string(64, '0') + "0210");
    EXPECT_EQ(lines[18], std::string(60, '0') + "BBBB0386");
}

TEST(BackupFileText, WritesUpperCaseDigitsAndTheLargestChecksum) {
    // The image goes in without backupForm, so its last two bytes stay FFh. The 0Ah shows that a
    // byte below 16 keeps its leading zero.
    std::string image(512, '\xFF');
    image[0] = '\x0a';
    std::vector<std::string> lines = splitCrLf(backupFileText("2.2.100", image, Drive{131}));
    EXPECT_EQ(lines[2], "MBR131");
    EXPECT_EQ(lines[3], "0A" + std::string(62, 'F') + "20FB");  // 10 + 31 x 255 + 528
    EXPECT_EQ(lines[4], std::string(64, 'F') + "21F0");         // 32 x 255 + 528
}

struct BackupFile : ::testing::Test {
    TestRig rig;
    // Refers into rig, which must stay declared above it: members are built in the order of their
    // declaration.
    FakeFiles& files = rig.files;

    // Drops what was printed so far, so that rig.lines() shows only the next call. The files and
    // the exit level stay as they are.
    void restartOutput() {
        rig.screen.clear();
        rig.output.emitted.clear();
    }
    // Applies backupForm itself, so tests pass the plain MBR and not its stored form.
    std::string validFile(const std::string& image = patternedMbr(), Drive drive = Drive{128}) {
        return backupFileText("2.2.100", backupForm(image), drive);
    }
    // Puts the text in MBR_BACK.128 and reads it for the drive.
    SectorBuffer readText(const std::string& text, Drive drive = Drive{128}) {
        files.files["MBR_BACK.128"] = text;
        return readBackupFile(rig.run, drive, "MBR_BACK.128");
    }
};

using WriteBackupFile = BackupFile;
using ReadBackupFile = BackupFile;

TEST_F(WriteBackupFile, WritesTheFileAndVerifiesIt) {
    EXPECT_TRUE(writeBackupFile(rig.run, patternedMbr(), "MBR_BACK.128", Drive{128}));
    EXPECT_EQ(files.files.at("MBR_BACK.128"), validFile());
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"Backup written to file MBR_BACK.128, verified"});
    // Nothing may stay staged after success: the checked copy has become the named file.
    EXPECT_TRUE(files.staged.empty());
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

TEST_F(WriteBackupFile, ReplacesAnExistingFile) {
    files.files["MBR_BACK.129"] = "old";
    EXPECT_TRUE(writeBackupFile(rig.run, patternedMbr(), "MBR_BACK.129", Drive{129}));
    EXPECT_EQ(files.files.at("MBR_BACK.129"), validFile(patternedMbr(), Drive{129}));
    // A single entry shows that the new text took the place of the old one, with no second file
    // left over.
    EXPECT_EQ(files.files.size(), 1u);
}

// The stored form has the marker where the image had its last two bytes, so their old value is
// gone: a wiped image ending in 00 00 comes back ending in 55 AA.
TEST_F(WriteBackupFile, AnImageWithoutSignatureComesBackWithIt) {
    const std::string wiped(512, '\0');
    writeBackupFile(rig.run, wiped, "MBR_BACK.128", Drive{128});
    restartOutput();
    EXPECT_EQ(readBackupFile(rig.run, Drive{128}, "MBR_BACK.128"), withLastTwo(wiped, '\x55', '\xAA'));
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"Validating MBR backup...Ok"});
}

// Damage of the file as read back: anything that keeps it from reading back as the image.
TEST_F(WriteBackupFile, AFailedVerifyKeepsThePreviousFile) {
    // Offsets follow from 26 header bytes and 70 bytes per data line: 100 is digit 4 of the second
    // data line, which starts at 96, and 26 + 66 is the third checksum digit of the first.
    // Choosing between 0 and 1 by the digit found makes sure that the text really changes.
    const std::vector<std::function<void(std::string&)>> damages = {
        [](std::string& t) { t[100] = t[100] == '0' ? '1' : '0'; },           // a data digit
        [](std::string& t) { t[26 + 66] = t[26 + 66] == '0' ? '1' : '0'; },  // a checksum digit
        [](std::string& t) { t[0] = 'v'; },                                   // the header
        [](std::string& t) { t.resize(500); },                                // a short file
        [](std::string& t) { t.clear(); },
    };
    for (const auto& damage : damages) {
        TestRig r;
        r.files.files["MBR_BACK.128"] = "previous backup";
        // The damage hits the staged copy, so the read-back differs from the image. That is an
        // ordinary false result with a message, and the previous file has not been touched yet.
        r.files.corruptStaged = damage;
        EXPECT_FALSE(writeBackupFile(r.run, patternedMbr(), "MBR_BACK.128", Drive{128}));
        EXPECT_EQ(r.lines(), std::vector<std::string>{"- Verify failed; backup NOT written to file MBR_BACK.128"});
        EXPECT_EQ(r.files.files.at("MBR_BACK.128"), "previous backup");
        EXPECT_TRUE(r.files.staged.empty());
        EXPECT_EQ(r.run.state.exitLevel, 2);
    }
}

TEST_F(WriteBackupFile, AFailedVerifyOfANewFileLeavesNoFile) {
    // Offset 60 is column 34 of the first data line, among its data digits, and X is no hex digit.
    // With no earlier file to keep, the name must not appear at all.
    files.corruptStaged = [](std::string& t) { t[60] = 'X'; };
    EXPECT_FALSE(writeBackupFile(rig.run, patternedMbr(), "MBR_BACK.128", Drive{128}));
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(files.staged.empty());
}

TEST_F(WriteBackupFile, AReadOnlyFileIsFailure70AndStaysAsItWas) {
    files.files["MBR_BACK.128"] = "previous backup";
    files.readOnly.insert("MBR_BACK.128");
    EXPECT_EQ(runtimeFailureOf([&] { writeBackupFile(rig.run, patternedMbr(), "MBR_BACK.128", Drive{128}); }), 70);
    EXPECT_EQ(files.files.at("MBR_BACK.128"), "previous backup");
    EXPECT_TRUE(files.staged.empty());
    EXPECT_TRUE(rig.lines().empty());
}

// Lets each step of the write fail: making the staged copy, reading it back, putting it in place.
// A copy that reads back differently gives false and a message, but a failed file operation raises
// its own failure number and prints nothing. In both cases the staged copy is removed and the old
// backup survives.
TEST_F(WriteBackupFile, FileFailuresGoToTheTrapAndKeepThePreviousFile) {
    const std::pair<FakeFiles::Operation, FileError> cases[] = {
        {FakeFiles::Operation::stage, FileError::badName},
        {FakeFiles::Operation::stage, FileError::pathNotFound},
        {FakeFiles::Operation::stage, FileError::diskFull},
        {FakeFiles::Operation::readStaged, FileError::ioError},
        {FakeFiles::Operation::commit, FileError::permissionDenied},
        {FakeFiles::Operation::commit, FileError::other},
    };
    for (const auto& [operation, failure] : cases) {
        TestRig r;
        r.files.files["MBR_BACK.128"] = "previous backup";
        r.files.failNext(operation, failure);
        EXPECT_EQ(runtimeFailureOf([&] { writeBackupFile(r.run, patternedMbr(), "MBR_BACK.128", Drive{128}); }),
                  failureNumber(failure));
        EXPECT_EQ(r.files.files.at("MBR_BACK.128"), "previous backup");
        EXPECT_TRUE(r.files.staged.empty()) << "no temporary file behind";
        EXPECT_TRUE(r.lines().empty());
    }
}

TEST_F(ReadBackupFile, GivesTheImageWithTheSignature) {
    EXPECT_EQ(readText(validFile()), patternedMbr());
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"Validating MBR backup...Ok"});
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

// Line 2 names the file format, not the program that wrote it: every backup file that users
// hold says "2.2.100", and the reader accepts only that. Were line 2 to follow a version bump,
// every backup written before it would be refused as "wrong drive selected". It may change only
// together with a reader that still accepts the files of the older identity.
TEST(BackupFormatIdentity, StaysTheTextOfTheFilesAlreadyWritten) {
    EXPECT_STREQ(backupFormatIdentity, "2.2.100");
}

TEST_F(BackupFile, AnotherProgramVersionWritesAndReadsTheSameFormat) {
    ASSERT_TRUE(writeBackupFile(rig.run, patternedMbr(), "MBR_BACK.128", Drive{128}));
    EXPECT_EQ(splitCrLf(files.files.at("MBR_BACK.128"))[1], "2.2.100");
    restartOutput();
    EXPECT_EQ(readText(backupFileText("2.2.100", backupForm(patternedMbr()), Drive{128})), patternedMbr());
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"Validating MBR backup...Ok"});
}

TEST_F(ReadBackupFile, FindsTheFileWhateverTheCaseOfItsName) {
    files.files["mbr_back.128"] = validFile();
    EXPECT_EQ(readBackupFile(rig.run, Drive{128}, "MBR_BACK.128"), patternedMbr());
}

// Forms of the same backup that a lenient reader takes as it is.
TEST_F(ReadBackupFile, ReadsLowerCaseDigitsOtherLineEndsAndLongLines) {
    const std::string crLf = validFile();
    std::vector<std::string> lines = splitCrLf(crLf);
    auto joined = [&](const std::string& end, std::vector<std::string> ls) {
        std::string text;
        for (auto& l : ls) text += l + end;
        return text;
    };
    std::vector<std::string> lower = lines, longer = lines, extra = lines;
    // Starts at 3 because only the data lines may vary in this way; a header in another case, such
    // as VARDOCK, is refused.
    for (std::size_t k = 3; k < 19; ++k) {
        for (char& c : lower[k]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        longer[k] += "  trailing text 1234";
    }
    extra.push_back("a line after the backup");
    const std::pair<const char*, std::string> forms[] = {
        {"LF", joined("\n", lines)},
        {"CR", joined("\r", lines)},
        {"no end on the last line", crLf.substr(0, crLf.size() - 2)},
        {"end-of-file character", crLf + "\x1A"},
        {"lower-case digits", joinCrLf(lower)},
        {"lines longer than 68", joinCrLf(longer)},
        {"a twentieth line", joinCrLf(extra)},
    };
    for (const auto& [what, text] : forms) {
        TestRig r;
        r.files.files["MBR_BACK.128"] = text;
        EXPECT_EQ(readBackupFile(r.run, Drive{128}, "MBR_BACK.128"), patternedMbr()) << what;
        EXPECT_EQ(r.lines(), std::vector<std::string>{"Validating MBR backup...Ok"}) << what;
    }
}

TEST_F(ReadBackupFile, AShortDataLineCountsItsMissingPairsAsZero) {
    std::vector<std::string> lines = splitCrLf(validFile(std::string(512, '\0')));
    // 62 characters: pairs 1 to 31, of which 30 and 31 are also the checksum 0300h; pair 32
    // is missing. 237 + 3 + 0 + 528 = 768.
    lines[5] = "ED" + std::string(56, '0') + "03" + "00";
    std::string expected = withLastTwo(std::string(512, '\0'), '\x55', '\xAA');
    // lines[5] is the third data line, so it starts at image byte 2 x 32 = 64, and its pair 30 is
    // byte 64 + 29. The 03 is both that data byte and the first half of the checksum, because a
    // short line has its checksum in its last four characters.
    expected[64] = '\xED';
    expected[64 + 29] = '\x03';
    EXPECT_EQ(readText(joinCrLf(lines)), expected);
}

struct RefusalCase {
    const char* what;
    std::function<void(std::vector<std::string>&)> change;
    // The drive to read for; the file itself is written for drive 128 in all cases.
    std::uint8_t drive;
    bool corruptLine;  // failure B, else failure A
};

TEST_F(ReadBackupFile, RefusesWrongHeadersDamagedLinesAndAMissingMarker) {
    auto setDigit = [](std::vector<std::string>& ls, std::size_t line, std::size_t at, char digit) {
        ls[line][at] = digit;
    };
    // A data line that fails its checksum or is far too long counts as corrupted; a wrong header
    // or a missing marker counts as no valid backup. With a zero image the sums are easy to
    // follow: digit 10 of lines[7] set to 1 makes a byte of 16, so 16 + 528 = 544 no longer
    // matches 0210h = 528.
    const RefusalCase cases[] = {
        {"written for another disk", [](auto&) {}, 129, false},
        {"another version", [](auto& ls) { ls[1] = "2.2.99"; }, 128, false},
        {"another program", [](auto& ls) { ls[0] = "VARDOCK"; }, 128, false},
        {"line 3 without MBR", [](auto& ls) { ls[2] = "XBR128"; }, 128, false},
        {"line 3 too short", [](auto& ls) { ls[2] = "28"; }, 128, false},
        {"one digit changed", [&](auto& ls) { setDigit(ls, 7, 10, ls[7][10] == '0' ? '1' : '0'); }, 128, true},
        {"a checksum digit changed", [&](auto& ls) { setDigit(ls, 18, 67, ls[18][67] == '0' ? '1' : '0'); }, 128, true},
        {"a pair ended by a non-hex digit", [&](auto& ls) { setDigit(ls, 4, 2, '1');
                                                            // 1G must not pass for 00: with 0 the sum would
                                                            // still be 528 and match, while a value of 1 gives
                                                            // 529 and the line is refused.
                                                            setDigit(ls, 4, 3, 'G'); }, 128, true},
        {"an empty data line", [](auto& ls) { ls[9].clear(); }, 128, true},
        {"a truncated data line", [](auto& ls) { ls[9].resize(40); }, 128, true},
        // A valid line with more after its checksum, far past any line the format writes.
        {"an overlong data line", [](auto& ls) { ls[9] += std::string(1000, '0'); }, 128, true},
        {"an overlong last line", [](auto& ls) { ls[18] += std::string(100000, ' '); }, 128, true},
        {"an overlong data line of megabytes", [](auto& ls) { ls[4] += std::string(4 << 20, 'F'); }, 128, true},
        {"an overlong line 3", [](auto& ls) { ls[2] = "MBR" + std::string(2000, ' ') + "128"; }, 128, false},
        {"marker changed with its checksum",
         [](auto& ls) {
             // 187 + 186 + 528 = 901 = 0385h, so the line passes its checksum and only the marker
             // check can refuse it. That is why the expected detail is not the one for corruption.
             ls[18] = ls[18].substr(0, 60) + "BBBA" + "0385";  // checksum of the line minus 1
         },
         128, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = splitCrLf(validFile(std::string(512, '\0')));
        c.change(lines);
        TestRig r;
        r.files.files["MBR_BACK.128"] = joinCrLf(lines);
        EXPECT_EQ(readBackupFile(r.run, Drive{c.drive}, "MBR_BACK.128"), "") << c.what;
        const std::string detail = c.corruptLine ? "  Contents of MBR_BACK.128 possibly corrupted"
                                                 : "  MBR_BACK.128 does not contain valid MBR backup / wrong drive selected";
        EXPECT_EQ(r.lines(), (std::vector<std::string>{"Validating MBR backup...", "- Backup MBR validate failed;", detail}))
            << c.what;
        EXPECT_EQ(r.run.state.exitLevel, 2) << c.what;
    }
}

TEST_F(ReadBackupFile, ADigitChangedWithItsChecksumIsTaken) {
    std::vector<std::string> lines = splitCrLf(validFile(std::string(512, '\0')));
    // 1 + 528 = 529 = 0211h: data and checksum agree, so the changed byte goes into the image.
    lines[3] = "01" + std::string(62, '0') + "0211";
    std::string expected = withLastTwo(std::string(512, '\0'), '\x55', '\xAA');
    expected[0] = '\x01';
    EXPECT_EQ(readText(joinCrLf(lines)), expected);
}

TEST_F(ReadBackupFile, AFileShorterThan19LinesIsFailure62) {
    const std::string text = validFile();
    const std::string shortTexts[] = {"", "Vardock\r\n", "Vardock\r\n2.2.100\r\n", text.substr(0, 26),
                                      text.substr(0, text.size() - 70)};
    for (const auto& shortText : shortTexts) {
        TestRig r;
        r.files.files["MBR_BACK.128"] = shortText;
        EXPECT_EQ(runtimeFailureOf([&] { readBackupFile(r.run, Drive{128}, "MBR_BACK.128"); }), 62) << shortText.size();
        EXPECT_EQ(r.lines(), std::vector<std::string>{"Validating MBR backup..."});
    }
}

// Whatever follows line 19 is never read: the reading costs the same for any file size.
TEST_F(ReadBackupFile, ReadsNoFurtherThanItsNineteenLines) {
    // Both tails are 64 MiB: the zeros form one line without an end, the line feeds millions of
    // empty lines.
    const std::string tails[] = {"", std::string(64 << 20, '\0'), std::string(64 << 20, '\n')};
    for (const auto& tail : tails) {
        TestRig r;
        r.files.files["MBR_BACK.128"] = validFile() + tail;
        EXPECT_EQ(readBackupFile(r.run, Drive{128}, "MBR_BACK.128"), patternedMbr()) << tail.size();
        // The ceiling is 19 x 1026 = 19494 bytes, so loading the whole file before splitting it
        // would fail here.
        EXPECT_LE(r.files.bytesRead, 19u * 1026u) << tail.size();
    }
}

// A file that is not there raises a failure; the empty image is kept for a file that was read and
// refused.
TEST_F(ReadBackupFile, AMissingFileIsFailure53) {
    EXPECT_EQ(runtimeFailureOf([&] { readBackupFile(rig.run, Drive{128}, "MBR_BACK.128"); }), 53);
}

} // namespace
} // namespace vardock
