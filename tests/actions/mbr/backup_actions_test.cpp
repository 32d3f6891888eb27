/*
 * Runs the MBR backup, restore, verify, check, list, clear and blank-file actions against a test
 * rig and checks what they leave behind. A test prepares sectors or files, calls an action with
 * the rig's run, then compares the printed lines, the exit level, the disk contents and the logged
 * writes. The expected lines are compared whole and in order, so a changed wording or an extra
 * message fails a test. Several tests repeat one action on a new bench while a different disk call
 * fails each time, which pins down the order of the calls as well as the handling of errors.
 */
#include <gtest/gtest.h>

#include <functional>

#include "actions/mbr/mbr_actions.h"
#include "backup/backup_file.h"
#include "backup/backup_sector.h"
#include "core/exit.h"
#include "support/rig.h"

namespace vardock {
namespace {

using testing::filledSector;
using testing::runtimeFailureOf;
using testing::TestRig;
using Lines = std::vector<std::string>;

// The tests inject the code 0x10 and the message prints it in hexadecimal without a prefix, hence
// RC=10. The tests with an absent disk get RC=1 instead and spell that line out.
const std::string diskError = "-! Could not read/write selected disk (RC=10)";

// Boot code of one filler byte, entry 1 active with type 83h, 55h AAh.
std::string activeLinuxMbr(char filler = '\x33') {
    // The parts add up to one sector: 446 bytes of boot code, 64 of partition table and 2 of
    // signature make 512.
    std::string mbr(446, filler);
    mbr += std::string(64, '\0');
    // The first table entry starts at offset 446 with its active flag, and its type byte lies 4
    // bytes further on, at 450. The other three entries stay zero, which marks them as empty.
    mbr[446] = '\x80';
    mbr[450] = '\x83';
    mbr += "\x55\xAA";
    return mbr;
}

// One disk (or more) with an MBR and blank spare sectors; the run in command-line mode.
struct Bench {
    // Disks, files, screen and run state all belong to this one rig, so two benches share nothing.
    // The tests that fail each call in turn rely on that and build a new bench for each call.
    TestRig rig;
    Bench() {
        // Disk 0 has to exist before a sector can be put on it. Sectors count from 1 here, so the
        // MBR is sector 1 and the spare sectors that the actions use are 2 to 10.
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, activeLinuxMbr());
        // Bit n stands for disk n: 0b0001 is disk 0 alone, and 0b0101 would be disks 0 and 2.
        // Actions on all disks go by this set when they report a port without a disk.
        rig.run.state.presentDisks = PresentDisks{0b0001};
    }
    // Keeps the disk and its presence bit in step. A filler other than the default makes this
    // disk's MBR differ from that of disk 0, so a backup taken from the wrong disk shows up in a
    // comparison.
    void addDisk(int n, char filler) {
        rig.disks.addDisk(n);
        rig.disks.setSector(n, 1, activeLinuxMbr(filler));
        rig.run.state.presentDisks.set(static_cast<std::size_t>(n));
    }
    Lines lines() const { return rig.lines(); }
    std::uint8_t level() const { return rig.run.state.exitLevel; }
    // Forgets the output so far, and the exit level and disk log with it.
    void startOver() {
        // Sector contents, files and the set of present disks stay as they are. A test can
        // therefore prepare with one action, start over, and check the output, level and writes of
        // the next action alone.
        rig.screen.clear();
        rig.output.emitted.clear();
        rig.run.state.exitLevel = 0;
        rig.disks.clearLog();
    }
};

// GoogleTest constructs the fixture anew for each test, so each starts with one disk, blank spare
// sectors and level 0, whatever ran before.
struct BackupActions : ::testing::Test, Bench {};

// ---- BCK

TEST_F(BackupActions, BackupToSectorsTakesTheHighestBlankOneEachTime) {
    // Sector 0 in the Source asks for automatic selection, while a number such as 5 names the
    // sector to use. The third member is the file name, which counts only for a file source.
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target is sector 10", "Backup written to sector 10"}));
    startOver();
    // Sector 10 now holds a backup and is no longer blank, so the same request has to move down to
    // 9.
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target is sector 9", "Backup written to sector 9"}));
    // Checked only after the second backup, so this also shows that the second one did not
    // overwrite the first.
    EXPECT_EQ(rig.disks.sector(0, 10), backupForm(activeLinuxMbr()));
    EXPECT_EQ(rig.disks.sector(0, 9), backupForm(activeLinuxMbr()));
    EXPECT_EQ(level(), 0);
}

TEST_F(BackupActions, BackupToANamedSector) {
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 5, ""});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target sector is user specified at sector 5",
                              "Target is sector 5", "Backup written to sector 5"}));
    // A named sector is used as given, although the higher sector 10 is blank and would have been
    // the automatic choice.
    EXPECT_EQ(rig.disks.sector(0, 5), backupForm(activeLinuxMbr()));
}

TEST_F(BackupActions, BackupWithNoFreeSectorWritesNothing) {
    // Fills all nine spare sectors, 2 to 10, so that the search runs out of candidates. The filler
    // differs from the MBR on the disk.
    for (int s = 2; s <= 10; ++s) rig.disks.setSector(0, s, backupForm(activeLinuxMbr('\x01')));
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to sector for disk 128 (0) :", "- No free target sector found. No backup written"}));
    EXPECT_TRUE(rig.disks.writes().empty());
    // Finding no free sector raises the level to 2, the same level that a failed read or write
    // gives a backup.
    EXPECT_EQ(level(), 2);
}

TEST_F(BackupActions, BackupToFileReplacesTheFormerFile) {
    rig.files.files["MBR_BACK.128"] = "former";
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to file for disk 128 (0) :", "Backup written to file MBR_BACK.128, verified"}));
    // The extension is the drive number, 128 plus the disk number, so disk 0 gets .128 and disk 2
    // gets .130. The same number goes into the text of the file, where a restore checks it.
    EXPECT_EQ(rig.files.files.at("MBR_BACK.128"), backupFileText("2.2.100", backupForm(activeLinuxMbr()), Drive{128}));
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_EQ(level(), 0);
}

TEST_F(BackupActions, AFailedFileVerifyKeepsTheFormerFile) {
    rig.files.files["MBR_BACK.128"] = "former";
    // Changes one character of the staged text before it is verified. The replacement depends on
    // the old character, F becoming E and anything else F, so the text is sure to differ.
    rig.files.corruptStaged = [](std::string& text) { text[40] = text[40] == 'F' ? 'E' : 'F'; };
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to file for disk 128 (0) :",
                              "- Verify failed; backup NOT written to file MBR_BACK.128"}));
    // The new text is staged and verified before it takes the place of the old file, so a failed
    // verify costs nothing: the former backup is intact and no staged text is left over.
    EXPECT_EQ(rig.files.files.at("MBR_BACK.128"), "former");
    EXPECT_TRUE(rig.files.staged.empty());
    EXPECT_EQ(level(), 2);
}

TEST_F(BackupActions, BackupToAReadOnlyFileIsFailure70) {
    rig.files.files["MBR_BACK.128"] = "former";
    rig.files.readOnly.insert("MBR_BACK.128");
    const Source file{SourceKind::file, 0, "MBR_BACK"};
    // A file that cannot be written ends the action with runtime failure 70 instead of a printed
    // line and an exit level, unlike the failed verify above. The call therefore has to be wrapped
    // to catch the code.
    EXPECT_EQ(runtimeFailureOf([&] { backupMbr(rig.run, DiskSelector::disk(0), file); }), 70);
    EXPECT_EQ(rig.files.files.at("MBR_BACK.128"), "former");
}

TEST_F(BackupActions, BackupOfAllDisksSkipsAbsentOnes) {
    addDisk(1, '\x44');
    rig.run.state.presentDisks = PresentDisks{0b0011};
    // Each present disk gets its own search for a free sector, so both disks end up with sector
    // 10. Ports 2 and 3 get a line each and leave the level at 0.
    backupMbr(rig.run, DiskSelector::all(), Source{SourceKind::spareSector, 0, ""});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to sector for disk 128 (0) :", "Target is sector 10", "Backup written to sector 10",
                              "Backup MBR to sector for disk 129 (1) :", "Target is sector 10", "Backup written to sector 10",
                              "  No disk at port 2", "  No disk at port 3"}));
    EXPECT_EQ(rig.disks.sector(1, 10), backupForm(activeLinuxMbr('\x44')));
    EXPECT_EQ(level(), 0);
}

TEST_F(BackupActions, BackupOfAllDisksGoesOnAfterAFailedDrive) {
    addDisk(2, '\x44');
    rig.run.state.presentDisks = PresentDisks{0b0101};
    // Fails reads of sector 1 on disk 0 only, so disk 2 can still be backed up.
    rig.disks.failRead(0, 1, 0x10);
    backupMbr(rig.run, DiskSelector::all(), Source{SourceKind::file, 0, "X"});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to file for disk 128 (0) :", diskError, "  No disk at port 1",
                              "Backup MBR to file for disk 130 (2) :", "Backup written to file X.130, verified",
                              "  No disk at port 3"}));
    EXPECT_EQ(rig.files.files.count("X.128"), 0u);
    // The level keeps the 2 of the failed disk 0 even though disk 2 succeeded afterwards. A later
    // success must not hide an earlier failure.
    EXPECT_EQ(level(), 2);
}

TEST_F(BackupActions, BackupOfAnAbsentSingleDiskWritesNoFile) {
    // A disk that is selected by number is tried even if it is absent, so the failed read reports
    // it. The line about a port without a disk belongs to runs over all disks.
    backupMbr(rig.run, DiskSelector::disk(2), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Backup MBR to file for disk 130 (2) :", "-! Could not read/write selected disk (RC=1)"}));
    EXPECT_TRUE(rig.files.files.empty());
    EXPECT_EQ(level(), 2);
}

// Every disk call of an automatic backup failing in turn: 1 reads the MBR, 2 looks for a GUID
// partition table header in sector 2, then come the reads that look for partitions and volume
// signatures in track 0 (a failed one tells nothing), then 9 reads classify sectors 2 to 10,
// and the last call writes sector 10.
TEST_F(BackupActions, BackupToSectorWithEachDiskCallFailing) {
    Bench clean;
    backupMbr(clean.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    // The number of partition and signature reads depends on what those looks find, so it is
    // measured on a clean run. The 12 is the fixed part: MBR read, header look, nine classifying
    // reads and one write.
    const int probes = clean.rig.disks.callCount() - 12;
    // Without at least one probe the ranges below would not describe the calls as they are, so the
    // test stops here.
    ASSERT_GE(probes, 1);
    for (int call = 1; call <= 12 + probes; ++call) {
        Bench fresh;
        fresh.rig.disks.failCall(call, 0x10);
        backupMbr(fresh.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
        Lines expected{"Backup MBR to sector for disk 128 (0) :"};
        int level = 2;
        // Takes the probes out of the numbering. If there were 3 probes, a clean run would make 15
        // calls: call 6 becomes 3 and classifies sector 2, call 14 becomes 11 and classifies
        // sector 10, and call 15 becomes 12, the write.
        const int classified = call - probes;  // 3 to 11 classify, 12 writes
        if (call == 1) {
            // Without the MBR there is nothing to back up, so no target line follows.
            expected.push_back(diskError);
        } else if (call <= 2 + probes) {
            // No header or signature could be read: nothing of that kind stands in the way.
            expected.insert(expected.end(), {"Target is sector 10", "Backup written to sector 10"});
            level = 0;
        } else if (classified <= 11) {
            // A sector that cannot be read is not eligible. That matters only for sector 10,
            // classified at 11, where the choice falls back to 9; for a lower sector 10 is still
            // the highest blank one. The level is 2 although the backup does get written.
            const int target = classified == 11 ? 9 : 10;
            expected.insert(expected.end(), {"- Could not read disk/sector", "Target is sector " + std::to_string(target),
                                             "Backup written to sector " + std::to_string(target)});
        } else {
            // The target was already chosen and announced when the write fails. No second sector
            // is tried.
            expected.insert(expected.end(), {"Target is sector 10", "- Backup NOT written to sector 10"});
        }
        EXPECT_EQ(fresh.lines(), expected) << "call " << call;
        EXPECT_EQ(fresh.level(), level) << "call " << call;
        if (call == 1) {
            EXPECT_TRUE(fresh.rig.disks.writes().empty());
        }
    }
}

// Call 1 reads the MBR, call 2 writes the named sector; a backup to a file reads the MBR only.
TEST_F(BackupActions, BackupToANamedSectorOrFileWithEachDiskCallFailing) {
    const std::string header = "Backup MBR to sector for disk 128 (0) :";
    const std::string named = "Target sector is user specified at sector 5";
    // Naming the sector leaves only two disk calls, since the looks and the classifying reads
    // serve the automatic choice.
    const std::pair<int, Lines> cases[] = {
        {1, {header, diskError}},
        {2, {header, named, "Target is sector 5", "- Backup NOT written to sector 5"}},
    };
    for (const auto& [call, expected] : cases) {
        Bench fresh;
        fresh.rig.disks.failCall(call, 0x10);
        backupMbr(fresh.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 5, ""});
        EXPECT_EQ(fresh.lines(), expected) << "call " << call;
        EXPECT_EQ(fresh.level(), 2) << "call " << call;
        // For call 1 this proves that nothing is written after a failed read of the MBR. For call
        // 2 it proves that a failed write is not repeated.
        EXPECT_EQ(fresh.rig.disks.callCount(), call);
    }
    Bench toFile;
    toFile.rig.disks.failCall(1, 0x10);
    backupMbr(toFile.rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(toFile.lines(), (Lines{"Backup MBR to file for disk 128 (0) :", diskError}));
    EXPECT_TRUE(toFile.rig.files.files.empty());
    // The MBR is read before a file is staged or put in place, so a failed read leaves neither
    // behind.
    EXPECT_TRUE(toFile.rig.files.staged.empty());
    EXPECT_EQ(toFile.level(), 2);
}

// ---- RST

TEST_F(BackupActions, RestoreFromSectorWritesTheBackupBack) {
    rig.disks.setSector(0, 5, backupForm(activeLinuxMbr()));
    // Wipes the MBR so that a match afterwards can only come from the restore.
    rig.disks.setSector(0, 1, std::string(512, '\0'));
    restoreMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 5, ""});
    EXPECT_EQ(lines(), (Lines{"Restore MBR for disk 128 (0), from sector 5 :", "Validating MBR backup...Ok",
                              "MBR restored from sector 5"}));
    EXPECT_EQ(rig.disks.sector(0, 1), activeLinuxMbr());
    EXPECT_EQ(level(), 0);
}

TEST_F(BackupActions, RestoreOfAWipedMbrsBackupWritesZerosAndTheSignature) {
    // This MBR has no 55h AAh, yet the restored one below does: the backup does not record that
    // the signature was missing, and the restore writes it in any case.
    rig.disks.setSector(0, 1, std::string(512, '\0'));
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "WIPED"});
    // Puts a non-blank MBR back first, otherwise the zeros found at the end would prove nothing.
    rig.disks.setSector(0, 1, activeLinuxMbr());
    startOver();
    restoreMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "WIPED"});
    EXPECT_EQ(lines(), (Lines{"Restore MBR for disk 128 (0), from file WIPED.128 :", "Validating MBR backup...Ok",
                              "MBR restored from file WIPED.128"}));
    EXPECT_EQ(rig.disks.sector(0, 1), std::string(510, '\0') + "\x55\xAA");
}

TEST_F(BackupActions, RestoreFromASectorWithoutBackupLeavesTheMbr) {
    restoreMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 5, ""});
    // A blank sector is not taken for a backup of a blank MBR; the contents must identify
    // themselves as a backup. The Ok is missing because validation ends before it is printed.
    EXPECT_EQ(lines(), (Lines{"Restore MBR for disk 128 (0), from sector 5 :", "Validating MBR backup...",
                              "- Backup MBR validate failed;", "  Sector 5 does not contain valid MBR backup",
                              "- Error reading backup. MBR NOT restored from sector 5"}));
    EXPECT_TRUE(rig.disks.writes().empty());
    // A failed restore gives level 3, where a failed backup gives 2.
    EXPECT_EQ(level(), 3);
}

TEST_F(BackupActions, RestoreFromAnotherDisksFileIsRefused) {
    // The file has the name expected for drive 129, but its text was made for drive 128. The name
    // alone would let it through, so the refusal has to come from the number inside.
    rig.files.files["MBR_BACK.129"] = backupFileText("2.2.100", backupForm(std::string(512, '\0')), Drive{128});
    addDisk(1, '\x44');
    restoreMbr(rig.run, DiskSelector::disk(1), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Restore MBR for disk 129 (1), from file MBR_BACK.129 :", "Validating MBR backup...",
                              "- Backup MBR validate failed;",
                              "  MBR_BACK.129 does not contain valid MBR backup / wrong drive selected",
                              "- Error reading backup. MBR NOT restored from file MBR_BACK.129"}));
    EXPECT_EQ(rig.disks.sector(1, 1), activeLinuxMbr('\x44'));
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_EQ(level(), 3);
}

TEST_F(BackupActions, RestoreFromACorruptOrShortFileLeavesTheMbr) {
    std::string text = backupFileText("2.2.100", backupForm(std::string(512, '\0')), Drive{128});
    // One changed character, with the length and the header left alone, is reported as possible
    // corruption and not as a file that is no backup.
    text[200] = '7';
    rig.files.files["MBR_BACK.128"] = text;
    restoreMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Restore MBR for disk 128 (0), from file MBR_BACK.128 :", "Validating MBR backup...",
                              "- Backup MBR validate failed;", "  Contents of MBR_BACK.128 possibly corrupted",
                              "- Error reading backup. MBR NOT restored from file MBR_BACK.128"}));
    // A file that ends too early takes another path than a corrupt one: it ends the action with
    // runtime failure 62 and not with a validation message and level 3.
    rig.files.files["MBR_BACK.128"] = text.substr(0, 600);
    const Source file{SourceKind::file, 0, "MBR_BACK"};
    EXPECT_EQ(runtimeFailureOf([&] { restoreMbr(rig.run, DiskSelector::disk(0), file); }), 62);
    // Covers both restores above, since the log was not cleared between them.
    EXPECT_TRUE(rig.disks.writes().empty());
}

// Call 1 reads the backup sector, call 2 writes the MBR.
TEST_F(BackupActions, RestoreWithEachDiskCallFailing) {
    const std::pair<int, Lines> cases[] = {
        {1, {"Restore MBR for disk 128 (0), from sector 5 :", diskError,
             "- Error reading backup. MBR NOT restored from sector 5"}},
        {2, {"Restore MBR for disk 128 (0), from sector 5 :", "Validating MBR backup...Ok", diskError}},
    };
    for (const auto& [call, expected] : cases) {
        Bench fresh;
        // The backup's filler 77h differs from the 33h of the MBR on disk, so the comparison below
        // can tell an untouched MBR from a restored one.
        fresh.rig.disks.setSector(0, 5, backupForm(activeLinuxMbr('\x77')));
        fresh.rig.disks.failCall(call, 0x10);
        restoreMbr(fresh.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 5, ""});
        EXPECT_EQ(fresh.lines(), expected) << "call " << call;
        EXPECT_EQ(fresh.level(), 3) << "call " << call;
        EXPECT_EQ(fresh.rig.disks.sector(0, 1), activeLinuxMbr()) << "call " << call;
        EXPECT_EQ(fresh.rig.disks.callCount(), call) << "nothing after the failed call";
    }
    Bench fromFile;
    fromFile.rig.files.files["MBR_BACK.128"] = backupFileText("2.2.100", backupForm(activeLinuxMbr('\x77')), Drive{128});
    // The backup comes from a file and this bench sets no failure report, so the first disk call
    // is already the write of the MBR. With a report set, as in the test of another disk's backup
    // below, a read of the MBR comes before it.
    fromFile.rig.disks.failCall(1, 0x10);
    restoreMbr(fromFile.rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(fromFile.lines(), (Lines{"Restore MBR for disk 128 (0), from file MBR_BACK.128 :",
                                       "Validating MBR backup...Ok", diskError}));
    EXPECT_EQ(fromFile.level(), 3);
}

// ---- VFY

TEST_F(BackupActions, VerifyDirectlyAfterABackupIsIdentical) {
    // The automatic choice on a blank disk is sector 10, which is why the verify below names 10.
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    startOver();
    verifyMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 10, ""});
    verifyMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Verify MBR for disk 128 (0), from sector 10 :", "Validating MBR backup...Ok",
                              "MBR and Backup are identical", "Verify MBR for disk 128 (0), from file MBR_BACK.128 :",
                              "Validating MBR backup...Ok", "MBR and Backup are identical"}));
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_EQ(level(), 0);
}

// A backup file made from another disk: both disk identifiers set and different. RST and VFY
// tell it once apart from the screen, naming both; what the screen shows and the level stay.
TEST_F(BackupActions, ABackupFileOfAnotherDiskIsNamed) {
    const auto withIdentifier = [](std::uint32_t identifier) {
        std::string mbr = activeLinuxMbr();
        // The identifier is stored at offset 440 with its lowest byte first. For 1A2B3C4D the
        // shifts by 0, 8, 16 and 24 put 4D, 3C, 2B and 1A at 440 to 443.
        for (std::size_t i = 0; i < 4; ++i) mbr[440 + i] = static_cast<char>(identifier >> (8 * i));
        return mbr;
    };
    // Collects each cause as one string in place of passing it on, so a case can compare the exact
    // texts and also their number.
    struct Report : FailureReport {
        std::vector<std::string> told;
        void systemCause(const FailureCause& cause) override { told.push_back(cause.name + ": " + cause.reason); }
    };
    // A warning needs both identifiers to be set and to differ. An identifier of zero counts as
    // not set, so it gives no grounds to say that the backup is from another disk.
    const struct {
        std::uint32_t backup;
        std::uint32_t disk;
        bool warned;
    } cases[] = {
        {0x1A2B3C4D, 0x00C0FFEE, true},
        {0x1A2B3C4D, 0x1A2B3C4D, false},
        {0, 0x00C0FFEE, false},
        {0x1A2B3C4D, 0, false},
    };
    using Action = void (*)(vardock::Run&, DiskSelector, const Source&);
    // Both actions have the same signature, so one table covers them: 2 actions, 4 identifier
    // pairs and 2 sources make 16 runs.
    for (const Action action : {Action{restoreMbr}, Action{verifyMbr}}) {
        for (const auto& c : cases) {
            for (const SourceKind kind : {SourceKind::file, SourceKind::spareSector}) {
                Bench fresh;
                Report report;
                fresh.rig.run.failureReport = &report;
                // The same backup is placed in the file and in sector 5, and the Source below
                // carries both the name and the number, so the kind alone decides which one is
                // used.
                fresh.rig.files.files["MBR_BACK.128"] = backupFileText("2.2.100", backupForm(withIdentifier(c.backup)), Drive{128});
                fresh.rig.disks.setSector(0, 5, backupForm(withIdentifier(c.backup)));
                fresh.rig.disks.setSector(0, 1, withIdentifier(c.disk));
                action(fresh.rig.run, DiskSelector::disk(0), Source{kind, 5, "MBR_BACK"});
                // Only a file can draw the warning. A backup in a spare sector lies on the disk
                // itself, and the action says nothing about it even if the identifiers differ.
                const std::vector<std::string> expected =
                    c.warned && kind == SourceKind::file
                        ? std::vector<std::string>{"MBR_BACK.128: a backup of another disk: its disk identifier is 1A2B3C4D, "
                                                   "disk 128 (0) has 00C0FFEE"}
                        : std::vector<std::string>{};
                EXPECT_EQ(report.told, expected) << std::hex << c.backup << " " << c.disk;
                // Three lines are the heading, the validation and the result. The warning must not
                // appear among them, as it goes to the report only.
                ASSERT_EQ(fresh.lines().size(), 3u);
                EXPECT_EQ(fresh.lines()[1], "Validating MBR backup...Ok");
                // Verify gives 2 for any difference between the MBRs, including the two cases with
                // a zero identifier that draw no warning. Restore ends with 0 in all cases, so the
                // warning does not stop it.
                EXPECT_EQ(fresh.level(), action == Action{verifyMbr} && c.backup != c.disk ? 2 : 0);
            }
        }
    }
    // An MBR that cannot be read before the restore says nothing, and the restore goes on.
    Bench unread;
    // With a report set, the first disk call is the read that fetches the disk's own identifier.
    // Failing it leaves nothing to compare, and the write that follows is call 2 and succeeds.
    Report report;
    unread.rig.run.failureReport = &report;
    unread.rig.files.files["MBR_BACK.128"] = backupFileText("2.2.100", backupForm(withIdentifier(0x1A2B3C4D)), Drive{128});
    unread.rig.disks.setSector(0, 1, withIdentifier(0x00C0FFEE));
    unread.rig.disks.failCall(1, 0x10);
    restoreMbr(unread.rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_TRUE(report.told.empty());
    EXPECT_EQ(unread.lines().back(), "MBR restored from file MBR_BACK.128");
    EXPECT_EQ(unread.rig.disks.sector(0, 1), withIdentifier(0x1A2B3C4D));
}

TEST_F(BackupActions, VerifyFindsAChangedByteAndAMissingSignature) {
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    std::string changed = activeLinuxMbr();
    // Offset 460 lies in the first table entry, which covers 446 to 461, so this is a difference
    // in the partition table and not in the boot code.
    changed[460] = '\x01';
    std::string unsigned_ = activeLinuxMbr();
    // Clears the second signature byte, AAh. The backup does not record a missing signature, so
    // verify has to notice this from the MBR on the disk.
    unsigned_[511] = '\0';
    for (const std::string& mbr : {changed, unsigned_}) {
        // The backup in sector 10 was taken once before the loop, and startOver leaves sectors
        // alone, so both altered MBRs are compared with the same backup.
        rig.disks.setSector(0, 1, mbr);
        startOver();
        verifyMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 10, ""});
        EXPECT_EQ(lines(), (Lines{"Verify MBR for disk 128 (0), from sector 10 :", "Validating MBR backup...Ok",
                                  "- MBR and Backup are NOT identical"}));
        EXPECT_EQ(level(), 2);
    }
}

// Call 1 reads the backup sector, call 2 the MBR.
TEST_F(BackupActions, VerifyWithEachDiskCallFailing) {
    // An unreadable backup gets a closing line that names the sector, while an unreadable MBR ends
    // with the disk error. Both give level 3, which keeps them apart from the 2 of a comparison
    // that found a difference.
    const std::pair<int, Lines> cases[] = {
        {1, {"Verify MBR for disk 128 (0), from sector 3 :", diskError,
             "- Error reading backup. MBR backup NOT verified for sector 3"}},
        {2, {"Verify MBR for disk 128 (0), from sector 3 :", "Validating MBR backup...Ok", diskError}},
    };
    for (const auto& [call, expected] : cases) {
        Bench fresh;
        fresh.rig.disks.setSector(0, 3, backupForm(activeLinuxMbr()));
        fresh.rig.disks.failCall(call, 0x10);
        verifyMbr(fresh.rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 3, ""});
        EXPECT_EQ(fresh.lines(), expected) << "call " << call;
        EXPECT_EQ(fresh.level(), 3) << "call " << call;
    }
}

TEST_F(BackupActions, VerifyFromFileWithTheMbrReadFailing) {
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    startOver();
    // The backup above has already read the disk, but startOver dropped that from the log. Call 1
    // is therefore the verify's own first call, the read of the MBR, because the backup comes from
    // a file.
    rig.disks.failCall(1, 0x10);
    verifyMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Verify MBR for disk 128 (0), from file MBR_BACK.128 :", "Validating MBR backup...Ok",
                              diskError}));
    EXPECT_EQ(level(), 3);
}

TEST_F(BackupActions, VerifyAgainstAnInvalidFileSaysSo) {
    // The text stops after its three header lines and holds no MBR data.
    rig.files.files["MBR_BACK.128"] = "Vardock\r\n1.0\r\nMBR128\r\n";
    verifyMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(lines(), (Lines{"Verify MBR for disk 128 (0), from file MBR_BACK.128 :", "Validating MBR backup...",
                              "- Backup MBR validate failed;",
                              "  MBR_BACK.128 does not contain valid MBR backup / wrong drive selected",
                              "- Error reading backup. MBR backup NOT verified for file MBR_BACK.128"}));
    EXPECT_EQ(level(), 3);
    // The file is validated before the disk is touched, so an invalid one costs no disk call at
    // all.
    EXPECT_EQ(rig.disks.callCount(), 0);
}

// ---- CHK, LST, CLR

TEST_F(BackupActions, CheckReportsEachSpareSector) {
    rig.disks.setSector(0, 3, backupForm(activeLinuxMbr()));
    // A sector need not be all zeros to count as free: 64 bytes of 00h followed by 448 of F6h are
    // still reported as blank.
    rig.disks.setSector(0, 4, std::string(64, '\0') + std::string(448, '\xF6'));
    rig.disks.failRead(0, 6, 0x10);
    checkBackupSectors(rig.run, DiskSelector::disk(0));
    EXPECT_EQ(lines(), (Lines{"Check sectors for MBR backup auto-select for disk 128 (0) :",
                              "Sector 2 free for MBR backup use",
                              "Sector 3 is not blank, will not be auto-selected for MBR backup",
                              "Sector 4 free for MBR backup use", "Sector 5 free for MBR backup use",
                              "- Could not read disk/sector", "Sector 7 free for MBR backup use",
                              "Sector 8 free for MBR backup use", "Sector 9 free for MBR backup use",
                              "Sector 10 free for MBR backup use"}));
    // The unreadable sector 6 raises the level, while a sector that is merely in use does not
    // count as an error.
    EXPECT_EQ(level(), 2);
}

// Calls 2 to 10 of CHK (after the look for a GUID partition table header) and 1 to 9 of LST
// read sectors 2 to 10; the failed one gets its line and the others go on.
TEST_F(BackupActions, CheckAndListWithEachDiskCallFailing) {
    // The check looks for a GUID partition table header, then for partitions and signatures in
    // track 0, before it reads sectors 2 to 10; a failed look tells nothing.
    Bench clean;
    checkBackupSectors(clean.rig.run, DiskSelector::disk(0));
    // Measured and not fixed, as the number of looks depends on what is found in track 0. What
    // remains after taking off the nine reads of sectors 2 to 10 is the looks.
    const int looks = clean.rig.disks.callCount() - 9;
    for (int call = 1; call <= looks; ++call) {
        Bench check;
        check.rig.disks.failCall(call, 0x10);
        checkBackupSectors(check.rig.run, DiskSelector::disk(0));
        // The output must match the clean run line for line, and the level must stay 0: a failed
        // look is not reported in any way.
        EXPECT_EQ(check.lines(), clean.lines()) << "call " << call;
        EXPECT_EQ(check.level(), 0) << "call " << call;
    }
    for (int call = 1; call <= 9; ++call) {
        // Sector 2 is read first, so the sector is one more than the read's number: read 6 is that
        // of sector 7. In the check the looks come first, which is why its failing call is shifted
        // by them; the list starts with sector 2 at once.
        const int failed = call + 1;
        Bench check;
        check.rig.disks.failCall(call + looks, 0x10);
        checkBackupSectors(check.rig.run, DiskSelector::disk(0));
        Bench list;
        // Gives the list a single backup to find. The check runs on blank spare sectors, so each
        // of its lines but the failed one says free.
        list.rig.disks.setSector(0, 7, backupForm(activeLinuxMbr()));
        list.rig.disks.failCall(call, 0x10);
        listBackupSectors(list.rig.run, DiskSelector::disk(0));

        Lines checkLines{"Check sectors for MBR backup auto-select for disk 128 (0) :"};
        Lines listLines{"List MBR backups on sectors for disk 128 (0) :"};
        for (int s = 2; s <= 10; ++s) {
            checkLines.push_back(s == failed ? "- Could not read disk/sector"
                                             : "Sector " + std::to_string(s) + " free for MBR backup use");
            if (s == failed) listLines.push_back(diskError);
            if (s == 7 && s != failed) listLines.push_back("Backup found at sector 7, on disk 128 (0)");
        }
        // If sector 7 itself fails, its backup is not seen and the summary says that none were
        // found, after the error line. With another sector failing the count stays 1.
        listLines.push_back(failed == 7 ? "- No MBR backups found on disk 128 (0)" : "1 MBR backup(s) found on disk 128 (0)");
        EXPECT_EQ(check.lines(), checkLines) << "call " << call;
        EXPECT_EQ(list.lines(), listLines) << "call " << call;
        EXPECT_EQ(check.level(), 2);
        EXPECT_EQ(list.level(), 2);
        EXPECT_TRUE(check.rig.disks.writes().empty());
        EXPECT_TRUE(list.rig.disks.writes().empty());
    }
}

TEST_F(BackupActions, CheckListAndClearOfAllDisksSkipAbsentOnes) {
    addDisk(1, '\x44');
    rig.run.state.presentDisks = PresentDisks{0b0011};
    checkBackupSectors(rig.run, DiskSelector::all());
    listBackupSectors(rig.run, DiskSelector::all());
    clearBackupSectors(rig.run, DiskSelector::all());
    // The output was not cleared between the three actions, so a count of 3 means one line from
    // each of them.
    Lines all = lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "  No disk at port 2"), 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), "  No disk at port 3"), 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), "  No disk at port 1"), 0);
    // Only the list prints a summary, hence 1 and not 3. The clear finds nothing to wipe and does
    // not say so.
    EXPECT_EQ(std::count(all.begin(), all.end(), "- No MBR backups found on disk 129 (1)"), 1);
    EXPECT_EQ(level(), 0);
}

TEST_F(BackupActions, ListCountsTheBackups) {
    listBackupSectors(rig.run, DiskSelector::disk(0));
    EXPECT_EQ(lines(), (Lines{"List MBR backups on sectors for disk 128 (0) :", "- No MBR backups found on disk 128 (0)"}));
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    startOver();
    listBackupSectors(rig.run, DiskSelector::disk(0));
    // The list goes upwards through the sectors, so 9 comes before 10 although the backup in 10
    // was made first.
    EXPECT_EQ(lines(), (Lines{"List MBR backups on sectors for disk 128 (0) :", "Backup found at sector 9, on disk 128 (0)",
                              "Backup found at sector 10, on disk 128 (0)", "2 MBR backup(s) found on disk 128 (0)"}));
    EXPECT_EQ(level(), 0);
}

TEST_F(BackupActions, ListGoesOnAfterAnUnreadableSector) {
    rig.disks.setSector(0, 8, backupForm(activeLinuxMbr()));
    rig.disks.failRead(0, 4, 0x10);
    listBackupSectors(rig.run, DiskSelector::disk(0));
    EXPECT_EQ(lines(), (Lines{"List MBR backups on sectors for disk 128 (0) :", diskError,
                              "Backup found at sector 8, on disk 128 (0)", "1 MBR backup(s) found on disk 128 (0)"}));
    // The summary is still printed and counts what could be read, but the level records that one
    // sector could not.
    EXPECT_EQ(level(), 2);
}

TEST_F(BackupActions, ListOfAnAbsentSingleDiskHasNoSummary) {
    listBackupSectors(rig.run, DiskSelector::disk(3));
    Lines expected{"List MBR backups on sectors for disk 131 (3) :"};
    // One error for each of the sectors 2 to 10 makes nine. If no sector at all could be read, the
    // summary is left out, since a line saying that no backups were found would claim too much.
    expected.insert(expected.end(), 9, "-! Could not read/write selected disk (RC=1)");
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(level(), 2);
}

TEST_F(BackupActions, ClearWipesOnlyBackupSectorsAndCheckThenFindsThemFree) {
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""});
    backupMbr(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 3, ""});
    // A full MBR, but not in the form that a backup has on disk. It makes the sector non-blank
    // without making it a backup, so the clear has to leave it.
    rig.disks.setSector(0, 6, activeLinuxMbr());
    startOver();
    clearBackupSectors(rig.run, DiskSelector::disk(0));
    EXPECT_EQ(lines(), (Lines{"Clear MBR backups from sectors for disk 128 (0) :",
                              "Backup found at sector 3, on disk 128 (0), wiped",
                              "Backup found at sector 10, on disk 128 (0), wiped"}));
    EXPECT_EQ(rig.disks.sector(0, 3), filledSector(0));
    EXPECT_EQ(rig.disks.sector(0, 10), filledSector(0));
    EXPECT_EQ(rig.disks.sector(0, 6), activeLinuxMbr());
    // startOver emptied the log after the backups, so these two writes are the wipes of sectors 3
    // and 10 alone.
    EXPECT_EQ(rig.disks.writes().size(), 2u);
    startOver();
    checkBackupSectors(rig.run, DiskSelector::disk(0));
    Lines check = lines();
    EXPECT_EQ(check[2], "Sector 3 free for MBR backup use");
    EXPECT_EQ(check[5], "Sector 6 is not blank, will not be auto-selected for MBR backup");
    EXPECT_EQ(check[9], "Sector 10 free for MBR backup use");
}

// Call 1 probes sector 2; calls 2 to 10 read sectors 2 to 10, with the write of sector 9
// (call 10) after its read (call 9), and that of sector 10 (call 12) after call 11.
TEST_F(BackupActions, ClearWithEachDiskCallFailing) {
    const std::string header = "Clear MBR backups from sectors for disk 128 (0) :";
    const std::string found9 = "Backup found at sector 9, on disk 128 (0)";
    const std::string found10 = "Backup found at sector 10, on disk 128 (0)";
    for (int call = 1; call <= 12; ++call) {
        Bench fresh;
        // Backups in the last two spare sectors give two wipes, so the test can show that a
        // failure at one sector does not keep the other from being wiped.
        fresh.rig.disks.setSector(0, 9, backupForm(activeLinuxMbr()));
        fresh.rig.disks.setSector(0, 10, backupForm(activeLinuxMbr()));
        fresh.rig.disks.failCall(call, 0x10);
        clearBackupSectors(fresh.rig.run, DiskSelector::disk(0));
        Lines expected{header};
        std::uint8_t expectedLevel = 0;
        if (call == 1) {
            // The first probe is the only call whose failure stops the clear. No sector is read or
            // wiped after it.
            expected.push_back(diskError);
            expectedLevel = 2;
        } else {
            // Calls 2 to 10 read sectors 2 to 10, before 11 and 12 wipe sectors 9 and 10.
            if (call != 9) expected.push_back(found9 + (call == 11 ? "" : ", wiped"));
            // A failed wipe leaves the found line without its ending, followed by the error, and
            // the clear goes on to sector 10. A failed read prints nothing and keeps level 0; if
            // it hits sector 9 or 10, that backup is missing from the output.
            if (call == 11) expected.push_back(diskError);
            if (call != 10) expected.push_back(found10 + (call == 12 ? "" : ", wiped"));
            if (call == 12) expected.push_back(diskError);
            if (call == 11 || call == 12) expectedLevel = 2;
        }
        EXPECT_EQ(fresh.lines(), expected) << "call " << call;
        EXPECT_EQ(fresh.level(), expectedLevel) << "call " << call;
        if (call == 1) {
            EXPECT_TRUE(fresh.rig.disks.writes().empty());
        }
    }
}

// ---- NEW

TEST_F(BackupActions, NewWritesABlankBackupFileWithoutTouchingTheDisk) {
    // Disk 3 is not present on this bench and has a former file. Neither matters, because the
    // blank backup is made without reading a disk and replaces the file.
    rig.files.files["MBR_BACK.131"] = "former";
    newBlankBackupFile(rig.run, DiskSelector::disk(3), "MBR_BACK");
    EXPECT_EQ(lines(), (Lines{"Write blank MBR backup file for disk 131 (3) :", "Backup written to file MBR_BACK.131, verified"}));
    EXPECT_EQ(rig.disks.callCount(), 0);
    const std::string text = rig.files.files.at("MBR_BACK.131");
    // The last 70 characters are 60 zeros from the end of the data, 8 closing characters and the
    // line end of 2. The closing characters are fixed because the contents are blank.
    EXPECT_EQ(text.substr(text.size() - 70), std::string(60, '0') + "BBBB0386\r\n");
    startOver();
    // Reading the file back shows that it passes validation for drive 131 and yields a whole
    // sector, 510 zeros and the signature, as a restore would write it.
    EXPECT_EQ(readBackupFile(rig.run, Drive{131}, "MBR_BACK.131"), std::string(510, '\0') + "\x55\xAA");
}

} // namespace
} // namespace vardock
