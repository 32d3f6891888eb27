/*
 * Runs the partition table editor against simulated disks, files and a scripted keyboard, and
 * checks what it shows and what it writes. A test queues its keys first and then calls start(),
 * which runs the editor to its end; when the script runs out, the keyboard delivers Esc, so a test
 * without a closing key leaves unsaved. The screen is photographed at each wait for a key, so shot
 * 0 is the state before the first key and shot i shows the effect of the i keys before it.
 * Afterwards the tests compare whole sectors or files with an expected image, which also catches
 * stray changes outside the table.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <random>

#include "backup/backup_file.h"
#include "backup/backup_sector.h"
#include "core/exit.h"
#include "core/numeric_value.h"
#include "editor_rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::EditorRig;
using testing::enterKey;
using testing::escKey;
using testing::byteString;

const std::string keyLine = "[Esc] quit / [S] save / [R] reset / [B] blank / [G] cust.Geo / [1-8] edit entry";

// An MBR with boot code, volume bytes, two entries and the given last two bytes.
SectorBuffer twoEntryMbr(int signature0 = 0x55, int signature1 = 0xAA) {
    SectorBuffer image(512, '\0');
    // A varying pattern (3, 10, 17 and so on) fills the bytes before the table, so that a save
    // which cleared or shifted them would show up in the comparisons.
    for (std::size_t i = 0; i < 446; ++i) image[i] = static_cast<char>((i * 7 + 3) % 256);
    // The last eight bytes are two little-endian numbers: 3F 00 00 00 is the LBA start 63, and C1
    // 2E 00 00 is the length 2EC1h, or 11969 sectors.
    image.replace(446, 16, byteString({0x80, 0x01, 0x01, 0x00, 0x07, 0x0F, 0x3F, 0x02, 0x3F, 0x00, 0x00, 0x00,
                                       0xC1, 0x2E, 0x00, 0x00}));
    image.replace(462, 16, byteString({0x00, 0x00, 0x01, 0x03, 0x0C, 0x0F, 0x3F, 0x03, 0x00, 0x2F, 0x00, 0x00,
                                       0x00, 0x0F, 0x00, 0x00}));
    image[510] = static_cast<char>(signature0);
    image[511] = static_cast<char>(signature1);
    return image;
}

// Disk 0 (and 1) of 4 cylinders, 16 heads and 63 sectors: BIOS geometry 3/15/63.
struct Editor : EditorRig {
    explicit Editor(const SectorBuffer& mbr = twoEntryMbr()) {
        rig.disks.addDisk(0, 4, 16, 63);
        rig.disks.addDisk(1, 4, 16, 63);
        rig.disks.setSector(0, 1, mbr);
        rig.disks.setSector(1, 1, mbr);
        // The log is emptied after the disks are set up, so that the tests can count the editor's
        // own writes from zero.
        rig.disks.clearLog();
    }
    void start(const std::string& disk = "0", SourceKind target = SourceKind::original, std::uint8_t sector = 0) {
        // The text "0" selects the disk shown as 128 (0), and "1" the one shown as 129 (1). The
        // name MBR_BACK matters for a file source, where the drive number becomes the extension,
        // as in MBR_BACK.129.
        editPartitionTable(run, *DiskSelector::fromText(disk), Source{target, sector, "MBR_BACK"});
    }
    std::vector<std::string> lines() const { return rig.lines(); }
    std::string lastLine() const { return lines().back(); }
    // Starts the editor once more on the same run, left at once with Esc, and returns its
    // geometry line as it stood at the first key.
    std::string geometryLineOfTheNextStart() {
        // A run that ended early, for example by an exception, can leave keys in the script. They
        // are dropped so that the next start meets the end of the input at its first wait.
        rig.keyboard.keys.clear();
        start();
        // Shots pile up over several starts on the same rig. The new start adds just one, because
        // it is left at its first key, so the last shot is the one wanted.
        return testing::trimmed(shots().back().rowText(3));
    }
};

const std::string biosGeometryLine = "Geometry values used for LBA calculations : Heads - 15, Sectors - 63 (BIOS)";

TEST(EditorScreen, RowsColumnsAndColoursWhileWaitingForTheFirstKey) {
    Editor e;
    // The screen begins in 50-row mode, so the check for 25 rows below proves that the editor
    // changes the mode itself.
    e.rig.screen.setMode(50);
    e.start();
    ASSERT_EQ(e.shots().size(), 1u);
    const Screen& shot = e.shots()[0];
    EXPECT_TRUE(shot.fullScreenPage());
    EXPECT_EQ(shot.rows(), 25);
    EXPECT_EQ(e.shotRow(0, 1), "Edit MBR Partition Table for disk 128 (0) :");
    EXPECT_EQ(e.shotRow(0, 2), "");
    EXPECT_EQ(e.shotRow(0, 3), "Geometry values used for LBA calculations : Heads - 15, Sectors - 63 (BIOS)");
    EXPECT_EQ(e.shotRow(0, 4).substr(0, 3), "cur");
    EXPECT_EQ(shot.cell(4, 1).attribute, colorAttribute(11, 1));
    EXPECT_EQ(e.shotRow(0, 5).substr(0, 8), "Entry 1:");
    EXPECT_EQ(e.shotRow(0, 9), "         Partition table as shown in MBR :");
    EXPECT_EQ(e.shotRow(0, 10), "Entry 1: 80 01 01 00 07 0F 3F 02 3F 00 00 00 C1 2E 00 00");
    ASSERT_EQ(keyLine.size(), 79u);
    EXPECT_EQ(e.shotRow(0, 14), keyLine);
    // The key line is 79 characters wide, so its colour must stop at column 79 and leave column 80
    // in the normal attribute.
    for (int c = 1; c <= 79; ++c) EXPECT_EQ(shot.cell(14, c).attribute, colorAttribute(14, 1)) << c;
    EXPECT_EQ(shot.cell(14, 80).attribute, normalAttribute);
    EXPECT_EQ(e.shotRow(0, 15).substr(0, 3), "new");
    EXPECT_EQ(e.shotRow(0, 16), e.shotRow(0, 5)) << "entry 1 of the new table on row 16";
    // The new table repeats the upper one 11 rows further down: decoded entries on rows 5 to 8 and
    // 16 to 19, raw bytes on rows 10 to 13 and 21 to 24. Before the first key both halves must
    // agree.
    EXPECT_EQ(e.shotRow(0, 21), e.shotRow(0, 10));
    EXPECT_EQ(e.shotRow(0, 24), e.shotRow(0, 13));
    EXPECT_EQ(e.shotRow(0, 25), "");
    EXPECT_EQ(shot.cursorRow(), 25);
    EXPECT_EQ(shot.cursorColumn(), 1);
    EXPECT_EQ(shot.attribute(), normalAttribute);
}

TEST(Editor, EscAsFirstKeyWritesNothing) {
    Editor e;
    e.start();
    EXPECT_TRUE(e.rig.disks.writes().empty());
    EXPECT_EQ(e.rig.disks.sector(0, 1), twoEntryMbr());
    EXPECT_EQ(e.lastLine(), "Changes NOT saved to MBR for disk 128 (0)");
    EXPECT_EQ(e.row(24), "Changes NOT saved to MBR for disk 128 (0)") << "printed at row 25, then scrolled";
    EXPECT_EQ(e.row(25), "");
    EXPECT_FALSE(e.rig.screen.fullScreenPage());
    EXPECT_EQ(e.run.state.exitLevel, 0);
}

TEST(Editor, AFullScreenCallerKeepsItsPage) {
    Editor e;
    e.rig.screen.setFullScreenPage(true);
    e.start();
    EXPECT_TRUE(e.rig.screen.fullScreenPage());
}

// Bytes of the image that differ from the original.
std::vector<int> changedBytes(const std::string& before, const std::string& after) {
    std::vector<int> changed;
    // Walks one whole sector, so both strings must hold at least 512 bytes. The offsets come out
    // in ascending order, which lets a caller take front() as the lowest changed byte.
    for (std::size_t i = 0; i < 512; ++i) {
        if (before[i] != after[i]) changed.push_back(static_cast<int>(i));
    }
    return changed;
}

TEST(Editor, SaveWritesTheTableIntoBytes446To509Only) {
    const SectorBuffer mbr = twoEntryMbr(0x12, 0x34);  // no signature: written back as it is
    Editor e(mbr);
    e.press("5");
    e.press("S");
    e.start();
    ASSERT_EQ(e.rig.disks.writes().size(), 1u);
    EXPECT_EQ(e.rig.disks.writes()[0].lba, 0);
    SectorBuffer expected = mbr;
    expected.replace(446, 16, std::string(16, '\0'));
    EXPECT_EQ(e.rig.disks.sector(0, 1), expected);
    EXPECT_EQ(e.lastLine(), "Changes saved to MBR for disk 128 (0)");
    // No key is left over, so S ends the editor without a further question.
    EXPECT_EQ(e.rig.keyboard.keys.size(), 0u);
}

TEST(Editor, SaveWithoutChangesWritesTheSameBytes) {
    Editor e;
    e.press("s");
    e.start();
    ASSERT_EQ(e.rig.disks.writes().size(), 1u);
    EXPECT_EQ(e.rig.disks.sector(0, 1), twoEntryMbr());
}

TEST(Editor, EachBlankingKeyClearsItsEntryAndSaysSo) {
    for (int n = 1; n <= 4; ++n) {
        Editor e;
        // Keys 5 to 8 blank entries 1 to 4: for n = 2 the key is 6, the message names entry 2, and
        // the new table shows it on row 17.
        e.press(std::to_string(n + 4));
        e.press("S");
        e.start();
        ASSERT_EQ(e.shots().size(), 2u);
        EXPECT_EQ(e.shotRow(1, 25), "Partition Table entry " + std::to_string(n) + " blanked");
        EXPECT_EQ(e.shotRow(1, 15 + n), "Entry " + std::to_string(n) + ": 0    00   0    0    0    0    0    0    0           0");
        EXPECT_EQ(e.shotRow(1, 4 + n), e.shotRow(0, 4 + n)) << "the table as read stays above";
        const std::vector<int> changed = changedBytes(twoEntryMbr(), e.rig.disks.sector(0, 1));
        // Only the range is checked, because bytes that were zero before do not count as changed.
        // For n = 2 the range is 462 to 477.
        for (int at : changed) {
            EXPECT_GE(at, 446 + 16 * (n - 1));
            EXPECT_LT(at, 446 + 16 * n);
        }
        EXPECT_EQ(changed.empty(), n > 2) << "entries 3 and 4 were blank already";
    }
}

TEST(Editor, ResetAfterBlankBringsBackTheValuesAsRead) {
    Editor e;
    e.press("b");
    e.press("r");
    e.press("S");
    e.start();
    const auto rows = e.messageRows();
    // One shot before each of the three keys: rows[1] is the message left by b, rows[2] the one
    // left by r.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "Partition Table Blanked");
    EXPECT_EQ(e.shotRow(1, 16).substr(0, 16), "Entry 1: 0    00");
    EXPECT_EQ(rows[2], "Partition Table Reset to original values");
    EXPECT_EQ(e.shotRow(2, 16), e.shotRow(0, 16));
    EXPECT_EQ(e.rig.disks.sector(0, 1), twoEntryMbr());
}

TEST(Editor, TheResultLineStandsAloneAfterAMessage) {
    Editor e;
    e.press("G");
    e.press(enterKey);
    e.press(enterKey);
    e.start();
    EXPECT_EQ(e.lastLine(), "Changes NOT saved to MBR for disk 128 (0)");
    Editor saved;
    saved.press("r");
    saved.press("s");
    saved.start();
    EXPECT_EQ(saved.lastLine(), "Changes saved to MBR for disk 128 (0)");
}

TEST(Editor, BlankThenSaveClearsTheWholeTable) {
    Editor e;
    e.press("B");
    e.press("S");
    e.start();
    SectorBuffer expected = twoEntryMbr();
    expected.replace(446, 64, std::string(64, '\0'));
    EXPECT_EQ(e.rig.disks.sector(0, 1), expected);
}

TEST(Editor, OtherKeysAreIgnored) {
    Editor e;
    // Built by count, because a plain "\0" literal converted to a string would end at its zero
    // byte and be empty. An extended key is this zero byte followed by a second one.
    const std::string extended(1, '\0');
    for (const std::string& key : {extended + "H", extended + "P", extended + ";", extended + "\x86", std::string("x"),
                                   std::string("9"), std::string("0"), enterKey, std::string("\t"),
                                   std::string("\x7F"), std::string("\xE9"), std::string(" ")}) {
        e.press(key);
    }
    e.start();
    // Twelve ignored keys give twelve waits, and the Esc at the end of the input is read at the
    // thirteenth.
    EXPECT_EQ(e.shots().size(), 13u);
    for (const auto& row : e.messageRows()) EXPECT_EQ(row, "");
    EXPECT_TRUE(e.rig.disks.writes().empty());
    EXPECT_EQ(e.lastLine(), "Changes NOT saved to MBR for disk 128 (0)");
}

TEST(Editor, InputEndingInTheMiddleOfAnEntryWritesNothing) {
    Editor e;
    e.press("1");
    // Typed without Enter, so the input ends inside the first answer. The Esc that follows must
    // lead out of the entry and then out of the editor, without a save.
    e.type("128");
    e.start();
    EXPECT_TRUE(e.rig.disks.writes().empty());
    EXPECT_EQ(e.lastLine(), "Changes NOT saved to MBR for disk 128 (0)");
}

// Any keys at all: the editor always ends (the end of the input is Esc), writes at most once,
// only when an S was among the keys, and never outside bytes 446 to 509.
TEST(Editor, RandomKeysNeverWriteWithoutSOrOutsideTheTable) {
    const std::string extended(1, '\0');
    // S is left out of the pool on purpose and mixed in separately below. Enter stands in it three
    // times, so that prompts are completed more often and the runs get deeper into the editor.
    const std::vector<std::string> pool = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "b", "B", "r", "R", "g", "G", "x", "&", "h", ".", "-",
        " ", "e", enterKey, enterKey, enterKey, escKey, std::string(1, keyBackspace), "\t", "\x01", "\x7F",
        "\xE9", extended + "H", extended + ";", extended + "\x86"};
    // The fixed seed makes a failing run repeatable with the same standard library; how the
    // distributions map the generator's numbers is up to the library.
    std::mt19937 random(20240601);
    for (int run = 0; run < 200; ++run) {
        Editor e;
        bool anyS = false;
        const int count = std::uniform_int_distribution<int>(1, 120)(random);
        for (int i = 0; i < count; ++i) {
            std::string key = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
            // One chance in 61 per key, so that many runs contain no S at all and really test the
            // rule that nothing is written without it.
            if (std::uniform_int_distribution<int>(0, 60)(random) == 0) key = random() % 2 ? "s" : "S";
            anyS = anyS || key == "s" || key == "S";
            e.press(key);
        }
        try {
            e.start();
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, failureOverflow) << "run " << run;  // a geometry like 9E9
        }
        const auto writes = e.rig.disks.writes();
        EXPECT_LE(writes.size(), 1u) << "run " << run;
        // The rule holds in one direction only: an S may be swallowed as part of an answer, so a
        // run with S and no write is fine.
        EXPECT_TRUE(anyS || writes.empty()) << "run " << run;
        for (int at : changedBytes(twoEntryMbr(), e.rig.disks.sector(0, 1))) {
            EXPECT_TRUE(at >= 446 && at <= 509) << "run " << run << " byte " << at;
        }
        EXPECT_FALSE(e.rig.screen.fullScreenPage());
        // Comes last because it runs the editor again on the same rig. It also covers the runs
        // that ended in an overflow: the custom geometry must not survive the exception.
        EXPECT_EQ(e.geometryLineOfTheNextStart(), biosGeometryLine) << "run " << run;
    }
}

TEST(Editor, AnEditedEntryIsSaved) {
    Editor e;
    e.press("2");
    // The answers follow the order of the prompts: boot indicator, type in hex, start cylinder,
    // head and sector, then end cylinder, head and sector. The two Esc keys after them leave the
    // LBA start and length as calculated.
    for (const char* a : {"128", "0b", "0", "1", "1", "2", "15", "63"}) e.answer(a);
    e.press(escKey);
    e.press(escKey);
    e.press("S");
    e.start();
    const PartitionEntry entry = decodePartitionTable(e.rig.disks.sector(0, 1))[1];
    EXPECT_EQ(entry.bootIndicator, 128u);
    EXPECT_EQ(entry.partitionType, 0x0Bu);
    EXPECT_EQ(entry.lbaStart, 63u);
    // The end 2/15/63 with 16 heads and 63 sectors is LBA (2 * 16 + 15) * 63 + 62 = 3023. Counting
    // both ends from 63, that makes 2961 sectors.
    EXPECT_EQ(entry.lbaLength, (2u * 16 + 15) * 63 + 62 - 63 + 1);
    EXPECT_EQ(changedBytes(twoEntryMbr(), e.rig.disks.sector(0, 1)).front(), 462);
}

TEST(Editor, CustomGeometryThenBackToBios) {
    Editor e;
    e.press("g");
    e.type("1234");  // three characters at most
    e.press(enterKey);
    e.answer("63");
    e.press("G");
    e.start();
    const auto rows = e.messageRows();
    // One wait for g, five for the head prompt (four digits and Enter), three for the sector
    // prompt, one for the second G and one for the closing Esc.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[1], "Enter custom Head value \x10_");
    // The literal is split because a hex escape takes in all hex digits that follow; written in
    // one piece, \x10123 would be read as a single character code.
    EXPECT_EQ(rows[4], "Enter custom Head value \x10" "123_");
    EXPECT_EQ(rows[6], "Enter custom Sector value \x10_");
    EXPECT_EQ(rows[9], "Now using custom Head/Cyl values for LBA calculations");
    EXPECT_EQ(e.shotRow(9, 3), "Geometry values used for LBA calculations : Heads - 123, Sectors - 63 (CUST)");
    EXPECT_EQ(rows[10], "Now using BIOS Head/Cyl values for LBA calculations");
    EXPECT_EQ(e.shotRow(10, 3), biosGeometryLine);
}

TEST(Editor, EmptyGeometryAnswersMeanOneHeadAndNoSectors) {
    Editor e;
    e.press("G");
    e.press(enterKey);
    // Esc on an empty prompt counts as 0 just like Enter does; it does not cancel the change of
    // geometry.
    e.press(escKey);
    e.start();
    ASSERT_GE(e.shots().size(), 4u);
    EXPECT_EQ(e.shotRow(3, 3), "Geometry values used for LBA calculations : Heads - 0, Sectors - 0 (CUST)");
    EXPECT_EQ(e.geometryLineOfTheNextStart(), biosGeometryLine) << "the editor's end gives the BIOS geometry back";
}

TEST(Editor, CustomGeometryDrivesTheLbaCalculationAndTheBiosCylinderLimitStays) {
    Editor e;
    e.press("G");
    e.answer("254");
    e.answer("63");
    e.press("1");
    // Ten answers, where an empty one keeps the value offered. Both LBA prompts are left empty so
    // that the calculated start and length are taken over.
    for (const char* a : {"", "", "0", "1", "1", "1023", "254", "63", "", ""}) e.answer(a);
    e.press("S");
    e.start();
    const PartitionEntry entry = decodePartitionTable(e.rig.disks.sector(0, 1))[0];
    EXPECT_EQ(entry.lbaStart, 63u);
    // The end 1023/254/63 with 255 heads is LBA 1024 * 255 * 63 - 1, and the start is 63. The
    // length therefore rests on the cylinder as typed, although the stored cylinder is cut to 3.
    EXPECT_EQ(entry.lbaLength, 1024u * 255 * 63 - 63);
    EXPECT_EQ(entry.endCylinder, 3u) << "cut back to the BIOS's highest cylinder";
    EXPECT_EQ(entry.endHead, 254u);
}

TEST(Editor, TheEditorStartsOnTheBiosGeometryWhateverTheLastEditorUsed) {
    Editor e;
    e.press("G");
    e.answer("99");
    e.answer("9");
    e.start();
    EXPECT_EQ(e.shotRow(e.shots().size() - 1, 3),
              "Geometry values used for LBA calculations : Heads - 99, Sectors - 9 (CUST)");
    EXPECT_EQ(e.geometryLineOfTheNextStart(), biosGeometryLine);
}

TEST(Editor, AnOverflowingGeometryValueGoesToTheErrorTrapAndWritesNothing) {
    // The test needs a three-character text whose value exceeds 32767. Read with an exponent, 9E9
    // is nine thousand million; if numericValue reads it otherwise, there is nothing to test.
    if (numericValue("9E9") < 32768) GTEST_SKIP() << "no three-character value overflows";
    Editor e;
    e.press("G");
    e.answer("9E9");
    try {
        e.start();
        FAIL();
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, failureOverflow);
    }
    // The exception passes through the editor, and the page setting must still be given back on
    // the way out.
    EXPECT_FALSE(e.rig.screen.fullScreenPage());
    EXPECT_TRUE(e.rig.disks.writes().empty());
}

TEST(Editor, AnUnreadableMbrShowsNoEditor) {
    Editor e;
    e.rig.disks.failRead(0, 1, 0x10);
    e.start();
    // The heading is printed before the read, but no key may be asked for once the read has
    // failed.
    EXPECT_TRUE(e.shots().empty());
    EXPECT_EQ(e.lines(), (std::vector<std::string>{"Edit MBR Partition Table for disk 128 (0) :",
                                                   "-! Could not read/write selected disk (RC=10)"}));
    EXPECT_EQ(e.run.state.exitLevel, 3);
    EXPECT_TRUE(e.rig.disks.writes().empty());
}

TEST(Editor, AFailedMbrWriteIsReported) {
    Editor e;
    e.rig.disks.failWrite(0, 1, 0xCC);
    e.press("S");
    e.start();
    EXPECT_EQ(e.lastLine(), "-! Could not read/write selected disk (RC=CC)");
    EXPECT_EQ(e.run.state.exitLevel, 3);
}

TEST(Editor, BackupSectorSaveWritesOnlyThatSector) {
    Editor e;
    e.rig.disks.setSector(0, 5, backupForm(twoEntryMbr()));
    e.press("5");
    e.press("S");
    e.start("0", SourceKind::spareSector, 5);
    EXPECT_EQ(e.shotRow(0, 1), "Edit MBR Partition Table from backup for disk 128 (0), from sector 5 :");
    EXPECT_EQ(e.shotRow(0, 2), "Validating MBR backup...Ok");
    ASSERT_EQ(e.rig.disks.writes().size(), 1u);
    // Sectors count from 1 and LBAs from 0, so sector 5 is LBA 4.
    EXPECT_EQ(e.rig.disks.writes()[0].lba, 4);
    SectorBuffer expected = backupForm(twoEntryMbr());
    expected.replace(446, 16, std::string(16, '\0'));
    EXPECT_EQ(e.rig.disks.sector(0, 5), expected) << "bytes 446-461 new, the marker BBh BBh kept";
    EXPECT_EQ(e.rig.disks.sector(0, 1), twoEntryMbr());
    const auto lines = e.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Changes saved to MBR backup for disk 128 (0), to sector 5",
                                        "Target is sector 5", "Backup written to sector 5"}));
}

TEST(Editor, BackupSectorEscWritesNothing) {
    Editor e;
    e.rig.disks.setSector(0, 7, backupForm(twoEntryMbr()));
    // The table is blanked first, so that there is a pending change for the closing Esc to
    // discard.
    e.press("B");
    e.start("0", SourceKind::spareSector, 7);
    EXPECT_TRUE(e.rig.disks.writes().empty());
    EXPECT_EQ(e.lastLine(), "Changes NOT saved to MBR backup for disk 128 (0), to sector 7");
}

TEST(Editor, AnInvalidBackupSectorShowsNoEditor) {
    Editor e;
    // Sector 5 was never given a backup here. A sector that can be read but holds no valid backup
    // ends with exit level 2, while a disk error gives 3.
    e.start("0", SourceKind::spareSector, 5);
    EXPECT_TRUE(e.shots().empty());
    EXPECT_EQ(e.lastLine(), "- Error reading backup sector");
    EXPECT_EQ(e.run.state.exitLevel, 2);
    EXPECT_TRUE(e.rig.disks.writes().empty());
}

TEST(Editor, BackupFileOfDiskOneIsReadAndWritten) {
    Editor e;
    const std::string original = backupFileText(backupFormatIdentity, backupForm(twoEntryMbr()), Drive{129});
    e.rig.files.files["MBR_BACK.129"] = original;
    // A decoy for the other disk: reading or writing under the wrong drive number would show in
    // this file.
    e.rig.files.files["MBR_BACK.128"] = "untouched";
    e.press("6");
    e.press("S");
    e.start("1", SourceKind::file);
    EXPECT_EQ(e.shotRow(0, 1), "Edit MBR Part. Table from backup for disk 129 (1), from file MBR_BACK.129 :");
    EXPECT_EQ(e.shotRow(0, 2), "Validating MBR backup...Ok");
    SectorBuffer expected = backupForm(twoEntryMbr());
    expected.replace(462, 16, std::string(16, '\0'));
    // The whole file text is compared, so it must be built anew from the changed sector and still
    // carry drive 129.
    EXPECT_EQ(e.rig.files.files["MBR_BACK.129"], backupFileText(backupFormatIdentity, expected, Drive{129}));
    EXPECT_EQ(e.rig.files.files["MBR_BACK.128"], "untouched");
    EXPECT_TRUE(e.rig.disks.writes().empty());
    const auto lines = e.lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Changes saved to MBR backup for disk 129 (1), to file MBR_BACK.129",
                                        "Backup written to file MBR_BACK.129, verified"}));
}

TEST(Editor, BackupFileEscWritesNothing) {
    Editor e;
    const std::string original = backupFileText(backupFormatIdentity, backupForm(twoEntryMbr()), Drive{129});
    e.rig.files.files["MBR_BACK.129"] = original;
    e.press("7");
    e.start("1", SourceKind::file);
    EXPECT_EQ(e.rig.files.files["MBR_BACK.129"], original);
    EXPECT_TRUE(e.rig.files.staged.empty());
    EXPECT_EQ(e.lastLine(), "Changes NOT saved to MBR backup for disk 129 (1), to file MBR_BACK.129");
}

TEST(Editor, ABackupFileOfAnotherDiskShowsNoEditor) {
    Editor e;
    // The file name fits disk 129 but the content was made for drive 128. The content decides, so
    // the backup is refused.
    e.rig.files.files["MBR_BACK.129"] = backupFileText(backupFormatIdentity, backupForm(twoEntryMbr()), Drive{128});
    e.start("1", SourceKind::file);
    EXPECT_TRUE(e.shots().empty());
    EXPECT_EQ(e.lastLine(), "- Error reading backup sector");
    EXPECT_EQ(e.run.state.exitLevel, 2);
}

TEST(Editor, AMissingBackupFileGoesToTheErrorTrapWithThePageGivenBack) {
    Editor e;
    // Unlike an invalid backup, which is reported with exit level 2, a file that does not exist
    // leaves the editor as an exception.
    EXPECT_THROW(e.start("1", SourceKind::file), RuntimeFailure);
    EXPECT_FALSE(e.rig.screen.fullScreenPage());
}

} // namespace
} // namespace vardock
