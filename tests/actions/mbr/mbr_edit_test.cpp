/*
 * Runs applyMbrEdit on its three kinds of target (a disk's own MBR in sector 1, a backup sector
 * and a backup file) and checks that an edit rewrites its own byte range and nothing else. One
 * table, editRules, drives the byte checks; a second, editTexts, drives the checks of the printed
 * lines, where the attribute change runs beside the region edits. A test plants images in the fake
 * disks and files of a fresh TestRig, runs the edit, then compares bytes, logged writes, printed
 * lines and exit level. The failure tests show that a failed read or validation stops the edit
 * before anything is written.
 */
#include <functional>

#include <gtest/gtest.h>

#include "actions/mbr/boot_code.h"
#include "actions/mbr/mbr_actions.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using namespace testing;

// The region an edit rewrites and what it holds afterwards; every other byte must stay.
struct EditRule {
    MbrEdit edit;
    const char* keyword;
    // Byte offset into the 512-byte image; offset + length may reach 512 but not pass it, or the
    // substr calls in expectOnlyRegionChanged would throw or compare too little.
    int offset;
    int length;
};

// The ranges overlap on purpose of the layout: WBC clears bytes 0-445 and so takes in the 440
// bytes of RBC and the 4 of ZVB, plus bytes 444-445, which ZVB leaves alone. BPT ends at 446 + 64
// = 510, just before the signature.
const EditRule editRules[] = {
    {MbrEdit::WPE, "WPE", 0, 512},
    {MbrEdit::BPT, "BPT", 446, 64},
    {MbrEdit::WBC, "WBC", 0, 446},
    {MbrEdit::RBC, "RBC", 0, 440},
    {MbrEdit::ZVB, "ZVB", 440, 4},
};

// Only RBC puts content in place; the other edits leave zeros. The boot code image is as long as
// the RBC range, 440 bytes, so it can be compared without padding.
std::string regionAfter(const EditRule& rule) {
    return rule.edit == MbrEdit::RBC ? buildBootCodeImage() : std::string(static_cast<std::size_t>(rule.length), '\0');
}

void expectOnlyRegionChanged(const SectorBuffer& before, const SectorBuffer& after, const EditRule& rule,
                             const std::string& context) {
    // ASSERT leaves only this helper, not the calling test. It stands first because substr throws
    // when an offset lies beyond the end of a short buffer.
    ASSERT_EQ(after.size(), 512u) << context;
    const auto offset = static_cast<std::size_t>(rule.offset);
    const auto length = static_cast<std::size_t>(rule.length);
    EXPECT_EQ(after.substr(offset, length), regionAfter(rule)) << context;
    EXPECT_EQ(after.substr(0, offset), before.substr(0, offset)) << context;
    // For a wipe this is substr(512) of a 512-byte string, which gives an empty string rather than
    // throwing, so the comparison holds without a special case.
    EXPECT_EQ(after.substr(offset + length), before.substr(offset + length)) << context;
}

// Starting images: any 512 bytes may be edited.
std::vector<SectorBuffer> startingImages() {
    // The second entry starts at 446 + 16 = 462. Its type byte becomes 0 while another of its
    // bytes is 7Fh, so an edit that tidied up entries counting as empty would change a byte
    // outside its region and be noticed.
    SectorBuffer emptyTypeWithBytes = sampleImage();
    emptyTypeWithBytes[462 + 4] = '\0';
    emptyTypeWithBytes[462 + 8] = '\x7F';
    // Several of these do not end in 55h AAh, such as the zero and FFh images and the stored form,
    // so an edit that insisted on a signature would fail here.
    return {sampleImage(), SectorBuffer(512, '\0'), SectorBuffer(512, '\xFF'), randomImage(1),
            storedForm(randomImage(2)), emptyTypeWithBytes};
}

TEST(MbrEdit, OnTheDiskEachEditRewritesExactlyItsRegion) {
    for (const EditRule& rule : editRules) {
        for (const SectorBuffer& before : startingImages()) {
            TestRig rig;
            rig.disks.addDisk(0);
            rig.disks.setSector(0, 1, before);
            // The neighbouring sector gets known bytes, so a write that runs past sector 1 or
            // lands one sector off shows up below.
            rig.disks.setSector(0, 2, randomImage(9));
            applyMbrEdit(rig.run, rule.edit, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
            expectOnlyRegionChanged(before, rig.disks.sector(0, 1), rule, rule.keyword);
            EXPECT_EQ(rig.disks.sector(0, 2), randomImage(9)) << rule.keyword;
            // One write is expected even when the edit changes nothing, as when WPE meets the
            // image that is zero already.
            EXPECT_EQ(rig.disks.writes().size(), 1u) << rule.keyword;
            EXPECT_EQ(rig.run.state.exitLevel, 0) << rule.keyword;
        }
    }
}

// In a backup the image keeps the marker BBh BBh in place of the signature, so a wipe clears
// bytes 0-509 of the stored form.
EditRule inBackup(EditRule rule) {
    // Only WPE reaches bytes 510-511; BPT stops at 510. With the shorter length those two bytes
    // fall into the part that expectOnlyRegionChanged wants unchanged, so the marker itself is
    // checked too.
    if (rule.edit == MbrEdit::WPE) rule.length = 510;
    return rule;
}

TEST(MbrEdit, InABackupSectorEachEditRewritesExactlyItsRegion) {
    for (const EditRule& rule : editRules) {
        for (const SectorBuffer& mbr : startingImages()) {
            TestRig rig;
            rig.disks.addDisk(1);
            rig.disks.setSector(1, 1, sampleImage());
            putBackupSector(rig.disks, 1, 6, mbr);
            applyMbrEdit(rig.run, rule.edit, DiskSelector::disk(1), Source{SourceKind::spareSector, 6, ""});
            // The comparison starts from storedForm(mbr), not from mbr, because the sector holds
            // the marker where the image has its signature; comparing with mbr would fail on the
            // last two bytes.
            expectOnlyRegionChanged(storedForm(mbr), rig.disks.sector(1, 6), inBackup(rule), rule.keyword);
            EXPECT_EQ(rig.disks.sector(1, 1), sampleImage()) << "the disk's own MBR is not touched";
            EXPECT_EQ(rig.disks.writes().size(), 1u) << rule.keyword;
            EXPECT_EQ(rig.run.state.exitLevel, 0) << rule.keyword;
        }
    }
}

TEST(MbrEdit, InABackupFileEachEditRewritesExactlyItsRegion) {
    for (const EditRule& rule : editRules) {
        TestRig rig;
        rig.disks.addDisk(2);
        rig.disks.setSector(2, 1, sampleImage());
        const SectorBuffer mbr = randomImage(5);
        // The extension is the drive number, 128 + 2 = 130. The Source below gives the name
        // without it, so the edit has to add the extension from the selected disk.
        putBackupFile(rig.files, "KEEP.130", Drive{130}, mbr);
        applyMbrEdit(rig.run, rule.edit, DiskSelector::disk(2), Source{SourceKind::file, 0, "KEEP"});
        expectOnlyRegionChanged(storedForm(mbr), bytesOfBackupFile(rig.files.files["KEEP.130"]), inBackup(rule),
                                rule.keyword);
        EXPECT_EQ(rig.disks.sector(2, 1), sampleImage());
        // For a file target the disk must see no write at all, not even one that puts the same
        // bytes back.
        EXPECT_TRUE(rig.disks.writes().empty());
        EXPECT_EQ(rig.run.state.exitLevel, 0) << rule.keyword;
    }
}

// An edit of the MBR or of a backup; PTM's is the change "D1".
using Edit = std::function<void(Run&, const Source&)>;

// Binds the kind of edit and disk 3, leaving run and source open, so that region edits and the
// attribute change can be called alike from the editTexts table.
Edit editOf(MbrEdit edit) {
    return [edit](Run& run, const Source& source) { applyMbrEdit(run, edit, DiskSelector::disk(3), source); };
}

// Entry 1 of the sample image is active, with 80h in byte 446 and type 07h, so the change is
// accepted and prints a line of its own between header and closing.
void deactivateFirstEntry(Run& run, const Source& source) {
    changePartitionAttributes(run, DiskSelector::disk(3), source, {{AttributeAction::deactivate, 1}});
}

struct Texts {
    Edit edit;
    // These are beginnings of lines only. The test adds the disk, as in "131 (3)", and for a
    // backup the sector or file; header lines end in " :" and closing lines do not.
    std::string diskHeader, diskClosing, backupHeader, backupClosing;
    // True when the edit prints lines of its own; the test then expects them once for each of the
    // three targets.
    bool changesAttributes = false;
};

const Texts editTexts[] = {
    {editOf(MbrEdit::WPE), "Wipe MBR for disk ", "MBR wiped for disk ", "Wipe MBR in backup for disk ",
     "MBR wiped in backup for disk "},
    {editOf(MbrEdit::BPT), "Blank Partition Table in MBR for disk ", "Partition Table blanked in MBR for disk ",
     "Blank Partition Table in MBR in backup for disk ", "Partition Table blanked in MBR in backup for disk "},
    {editOf(MbrEdit::WBC), "Blank Bootcode in MBR for disk ", "Bootcode blanked in MBR for disk ",
     "Blank Bootcode in MBR in backup for disk ", "Bootcode blanked in MBR in backup for disk "},
    {editOf(MbrEdit::RBC), "Write Bootcode to MBR for disk ", "Bootcode written to MBR for disk ",
     "Write Bootcode to MBR in backup for disk ", "Bootcode written to MBR in backup for disk "},
    {editOf(MbrEdit::ZVB), "Zap Volume Bytes in MBR for disk ", "Volume Bytes zapped in MBR for disk ",
     "Zap Volume Bytes in MBR in backup for disk ", "Volume Bytes zapped in MBR in backup for disk "},
    {deactivateFirstEntry, "Change Part. Att. in MBR for disk ", "Att. change finished in MBR for disk ",
     "Change Part. Att. in MBR in backup for disk ", "Att. change finished in MBR in backup for disk ", true},
};

TEST(MbrEdit, HeaderAndClosingLinesOnEveryTarget) {
    for (const Texts& t : editTexts) {
        TestRig rig;
        rig.disks.addDisk(3);
        rig.disks.setSector(3, 1, sampleImage());
        putBackupSector(rig.disks, 3, 10, sampleImage());
        putBackupFile(rig.files, "MBR_BACK.131", Drive{131}, sampleImage());
        // The three runs share one rig, so their lines pile up in a single list, and the test
        // checks the order between targets as well as within one.
        t.edit(rig.run, Source{SourceKind::original, 0, ""});
        t.edit(rig.run, Source{SourceKind::spareSector, 10, ""});
        t.edit(rig.run, Source{SourceKind::file, 0, "MBR_BACK"});
        // PTM's own lines come once the image is at hand, before it is written.
        std::vector<std::string> edited;
        if (t.changesAttributes) edited = {"Partition 1 set in-Active"};
        std::vector<std::string> expected;
        auto add = [&expected](const std::vector<std::string>& lines) {
            expected.insert(expected.end(), lines.begin(), lines.end());
        };
        // Disk 3 is printed as 131 (3), the drive number being 128 + 3. An edit of the disk's own
        // MBR reports neither a validation nor a write, so header and closing enclose the edit's
        // lines directly.
        add({t.diskHeader + "131 (3) :"});
        add(edited);
        add({t.diskClosing + "131 (3)", t.backupHeader + "131 (3), on sector 10 :", "Validating MBR backup...Ok"});
        add(edited);
        // A sector target announces itself before the write and confirms it afterwards; a file
        // target prints just one line, which also reports the verification.
        add({"Target is sector 10", "Backup written to sector 10", t.backupClosing + "131 (3), on sector 10",
             t.backupHeader + "131 (3), in file MBR_BACK.131 :", "Validating MBR backup...Ok"});
        add(edited);
        add({"Backup written to file MBR_BACK.131, verified", t.backupClosing + "131 (3), in file MBR_BACK.131"});
        EXPECT_EQ(rig.lines(), expected);
        EXPECT_EQ(rig.run.state.exitLevel, 0);
    }
}

TEST(MbrEdit, WipeInAFileOfDiskOneNamesTheFile) {
    TestRig rig;
    rig.disks.addDisk(1);
    putBackupFile(rig.files, "MBR_BACK.129", Drive{129}, sampleImage());
    applyMbrEdit(rig.run, MbrEdit::WPE, DiskSelector::disk(1), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(rig.lines().front(), "Wipe MBR in backup for disk 129 (1), in file MBR_BACK.129 :");
    EXPECT_EQ(rig.lines().back(), "MBR wiped in backup for disk 129 (1), in file MBR_BACK.129");
}

TEST(MbrEdit, ADiskThatCannotBeReadIsNotWritten) {
    for (const EditRule& rule : editRules) {
        TestRig rig;
        rig.disks.addDisk(0);
        rig.disks.setSector(0, 1, sampleImage());
        rig.disks.failRead(0, 1, statusReadError);
        applyMbrEdit(rig.run, rule.edit, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
        // Header and error are the only lines: the edit stops at the failed read and prints no
        // closing line. Going on would write an image that was not read from the disk.
        EXPECT_EQ(rig.lines().size(), 2u);
        EXPECT_EQ(rig.lines().back(), "-! Could not read/write selected disk (RC=10)");
        EXPECT_TRUE(rig.disks.writes().empty()) << rule.keyword;
        EXPECT_EQ(rig.disks.sector(0, 1), sampleImage());
        EXPECT_EQ(rig.run.state.exitLevel, 3);
    }
}

TEST(MbrEdit, AFailedDiskWritePrintsTheDiskErrorAndNoClosingLine) {
    TestRig rig;
    rig.disks.addDisk(0);
    rig.disks.setSector(0, 1, sampleImage());
    rig.disks.failWrite(0, 1, statusWriteProtected);
    applyMbrEdit(rig.run, MbrEdit::BPT, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Blank Partition Table in MBR for disk 128 (0) :",
                                                     "-! Could not read/write selected disk (RC=3)"}));
    // A disk error on the MBR itself ends with level 3, while a backup that cannot be read or
    // written ends with level 2, as the tests below expect.
    EXPECT_EQ(rig.run.state.exitLevel, 3);
}

TEST(MbrEdit, AnInvalidBackupIsNotWritten) {
    TestRig rig;
    rig.disks.addDisk(0);
    rig.disks.setSector(0, 4, sampleImage());  // ends in 55h AAh: not a backup
    applyMbrEdit(rig.run, MbrEdit::ZVB, DiskSelector::disk(0), Source{SourceKind::spareSector, 4, ""});
    // The validation line stands without its "Ok", and the reason follows on lines of its own. The
    // last line comes from the edit, which gives up without writing.
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Zap Volume Bytes in MBR in backup for disk 128 (0), on sector 4 :",
                                                     "Validating MBR backup...", "- Backup MBR validate failed;",
                                                     "  Sector 4 does not contain valid MBR backup",
                                                     "- Error reading backup"}));
    EXPECT_TRUE(rig.disks.writes().empty());
    EXPECT_EQ(rig.disks.sector(0, 4), sampleImage());
    EXPECT_EQ(rig.run.state.exitLevel, 2);

    TestRig fileRig;
    fileRig.disks.addDisk(0);
    putBackupFile(fileRig.files, "MBR_BACK.128", Drive{129}, sampleImage());  // made for another disk
    // Taken as a copy, since a reference into the file map would compare the content with itself
    // after the edit.
    const std::string before = fileRig.files.files["MBR_BACK.128"];
    applyMbrEdit(fileRig.run, MbrEdit::WPE, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(fileRig.lines().back(), "- Error reading backup");
    EXPECT_EQ(fileRig.files.files["MBR_BACK.128"], before);
    EXPECT_EQ(fileRig.run.state.exitLevel, 2);
}

TEST(MbrEdit, AFailedBackupWriteLeavesOnlyTheWritersLine) {
    TestRig rig;
    rig.disks.addDisk(0);
    putBackupSector(rig.disks, 0, 3, sampleImage());
    // The same kind of fault that gives level 3 on sector 1 gives level 2 here, because the target
    // is a backup; the writer's line is the last one and no closing line follows.
    rig.disks.failWrite(0, 3, statusWriteFault);
    applyMbrEdit(rig.run, MbrEdit::RBC, DiskSelector::disk(0), Source{SourceKind::spareSector, 3, ""});
    EXPECT_EQ(rig.lines().back(), "- Backup NOT written to sector 3");
    EXPECT_EQ(rig.run.state.exitLevel, 2);

    TestRig fileRig;
    fileRig.disks.addDisk(0);
    putBackupFile(fileRig.files, "MBR_BACK.128", Drive{128}, sampleImage());
    // Flips the lowest bit of the tenth byte from the end while the file is being written. XOR
    // with 1 changes the byte whatever its value, so the verification is bound to find a
    // difference.
    fileRig.files.corruptStaged = [](std::string& content) { content[content.size() - 10] ^= 1; };
    applyMbrEdit(fileRig.run, MbrEdit::RBC, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"});
    EXPECT_EQ(fileRig.lines().back(), "- Verify failed; backup NOT written to file MBR_BACK.128");
    EXPECT_EQ(fileRig.run.state.exitLevel, 2);
}

TEST(MbrEdit, RewritesAreIdenticalRunAfterRun) {
    TestRig rig;
    rig.disks.addDisk(0);
    rig.disks.setSector(0, 1, randomImage(4));
    applyMbrEdit(rig.run, MbrEdit::RBC, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    // The state after the first run is the yardstick for the second, so a boot code that varied
    // from call to call would be caught. The last check ties the bytes to buildBootCodeImage
    // itself.
    const SectorBuffer once = rig.disks.sector(0, 1);
    applyMbrEdit(rig.run, MbrEdit::RBC, DiskSelector::disk(0), Source{SourceKind::original, 0, ""});
    EXPECT_EQ(rig.disks.sector(0, 1), once);
    EXPECT_EQ(once.substr(0, 440), buildBootCodeImage());
}

} // namespace
} // namespace vardock
