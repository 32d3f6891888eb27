// The MBR edits, PTM, RVB and SIG on the built binary: byte-exact results on disk images, in
// backup sectors and in backup files.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "e2e/harness.h"

namespace vardock::e2e {
namespace {

// Runs the MBR edits on seeded fixtures and compares the result with bytes worked out in the test.
// A fixture goes from randomMbr or partitionedMbr, through stored for a backup sector or
// backupFile for a backup file, into a Workspace; the command then runs, and readSector or
// fileBytes brings the result back. The same seed gives the same bytes, so a test can call
// randomMbr(6) again after the run instead of keeping a copy. Commands count sectors from 1 and
// the harness from 0, so /SEC:5 is readSector 4.
std::string randomMbr(unsigned seed) {
    // The C++ standard fixes the output of mt19937 for a given seed, so the bytes do not depend on
    // the library in use.
    std::mt19937 random(seed);
    std::string mbr(512, '\0');
    for (auto& b : mbr) b = static_cast<char>(random() & 0xFF);
    // Set after the random fill, so the sector ends in 55 AA whatever the generator gave for these
    // two bytes.
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

// An MBR with two partitions, entry 1 active FAT32 (type 0Bh), entry 2 Linux (83h).
std::string partitionedMbr() {
    std::string mbr = randomMbr(77);
    // The explicit length 16 is needed because the entries contain zero bytes: without it the
    // first string would end after 80 01 01. With 32 zeros for entries 3 and 4 the table is 16 +
    // 16 + 32 = 64 bytes.
    const std::string entries =
        std::string("\x80\x01\x01\x00\x0B\xFE\x3F\x10\x3F\x00\x00\x00\x00\x10\x00\x00", 16) +
        std::string("\x00\x00\x01\x11\x83\xFE\x3F\x20\x3F\x10\x00\x00\x00\x10\x00\x00", 16) + std::string(32, '\0');
    // 446 + 64 = 510, so the table ends right before the signature and the sector keeps its 512
    // bytes.
    mbr.replace(446, 64, entries);
    return mbr;
}

// The form in which a backup holds an MBR: bytes 0-509 as they are, and the marker BB BB in place
// of the signature. Expected values for backups start from this, so an edit that lost the marker
// would fail the comparison.
std::string stored(const std::string& mbr) { return mbr.substr(0, 510) + "\xBB\xBB"; }

// A backup file as the program writes it: three header lines and 16 data lines of 32 bytes in
// hexadecimal with the line checksum, every line ended by CR LF.
std::string backupFile(const std::string& mbr, int drive) {
    // Callers pass the plain MBR; the marker is put in here, so an image that already went through
    // stored() is not needed.
    const std::string image = stored(mbr);
    std::string text = "Vardock\r\n2.2.100\r\nMBR" + std::to_string(drive) + "\r\n";
    for (int k = 0; k < 16; ++k) {
        unsigned sum = 0;
        for (int j = 0; j < 32; ++j) {
            // Without the cast a byte such as AA would be negative where char is signed, print as
            // FFFFFFAA and be cut to "FF" by the three-byte buffer.
            const auto b = static_cast<unsigned char>(image[static_cast<std::size_t>(32 * k + j)]);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            text += hex;
            // Each byte counts together with its position 1 to 32, and the sum starts again on
            // every line. A line of zeros gives 1 + 2 + ... + 32 = 528, written 0210; a line of FF
            // gives 8160 + 528 = 8688, written 21F0, so four digits are enough.
            sum += b + static_cast<unsigned>(j + 1);
        }
        char checksum[5];
        std::snprintf(checksum, sizeof checksum, "%04X", sum);
        text += std::string(checksum) + "\r\n";
    }
    return text;
}

// The inverse of backupFile: skips the three header lines and turns the 16 data lines back into
// 512 bytes. A file that ends early gives fewer bytes, which then fail the comparison in the
// caller.
std::string fileBytes(const std::string& text) {
    std::string bytes;
    std::size_t at = 0;
    for (int line = 0; line < 19; ++line) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return bytes;
        if (line >= 3) {
            // Stops after the 64 digits of the 32 data bytes; the four checksum digits behind them
            // are not turned into bytes.
            for (std::size_t i = 0; i < 64; i += 2) {
                bytes.push_back(static_cast<char>(std::stoi(text.substr(at + i, 2), nullptr, 16)));
            }
        }
        at = end + 2;
    }
    return bytes;
}

// The lines after the empty line and the banner.
std::vector<std::string> body(const Outcome& o) {
    std::vector<std::string> lines = o.lines();
    // Guards the begin() + 2 below, which must not pass the end when the program printed fewer
    // than two lines.
    if (lines.size() < 2) return lines;
    return std::vector<std::string>(lines.begin() + 2, lines.end());
}

// One edit command, without its slash, and the byte range of the MBR that it may change.
struct Region {
    const char* keyword;
    std::size_t offset;
    std::size_t length;
};

// The ranges meet at the borders of the MBR: RBC ends at 440 where the four volume bytes of ZVB
// start, WBC runs on to the table at 446, and BPT ends at 510 before the signature. The length of
// WPE is the one for a disk; in a backup it is shorter, which is why expectRegionEdit takes the
// length as an argument of its own.
const Region regions[] = {
    {"WPE", 0, 512}, {"BPT", 446, 64}, {"WBC", 0, 446}, {"RBC", 0, 440}, {"ZVB", 440, 4},
};

// Outside its region the edit moved nothing; inside, it wrote zeros (RBC: boot code).
void expectRegionEdit(const std::string& before, const std::string& after, const Region& r, std::size_t length) {
    // Checked first, since substr throws when its start lies past the end of the string. The
    // assertion leaves this helper but not the test that called it.
    ASSERT_EQ(after.size(), 512u);
    EXPECT_EQ(after.substr(0, r.offset), before.substr(0, r.offset)) << r.keyword;
    // For a wipe of the disk the start is 0 + 512, exactly the size, where substr returns an empty
    // string instead of throwing.
    EXPECT_EQ(after.substr(r.offset + length), before.substr(r.offset + length)) << r.keyword;
    // RBC fills its region with code from the program, which this file does not know; the next
    // test compares that code between the three targets.
    if (std::string(r.keyword) != "RBC") {
        EXPECT_EQ(after.substr(r.offset, length), std::string(length, '\0')) << r.keyword;
    }
}

TEST(MbrEdits, EachEditOnTheDiskChangesExactlyItsRegion) {
    for (const Region& r : regions) {
        // A new workspace for each edit, so that one edit does not work on the result of the one
        // before.
        Workspace ws;
        const std::string mbr = partitionedMbr();
        ws.makeImage("disk.img", 2048, mbr);
        // Random bytes right behind the MBR make a write that runs past sector 0 visible in the
        // comparison of the rest of the image.
        ws.writeSector("disk.img", 1, randomMbr(5));
        const std::string image = ws.readFile("disk.img");
        Outcome o = ws.run({"--disk", "0=disk.img", std::string("/") + r.keyword, "/DSK:0"});
        EXPECT_EQ(o.exitCode, 0) << r.keyword << o.out;
        // Must hold before body(o).back(), which is undefined on an empty vector.
        ASSERT_GE(body(o).size(), 3u) << o.out;
        EXPECT_EQ(body(o).back(), "End");
        const std::string after = ws.readFile("disk.img");
        ASSERT_EQ(after.size(), image.size());
        expectRegionEdit(mbr, after.substr(0, 512), r, r.length);
        EXPECT_EQ(after.substr(512), image.substr(512)) << r.keyword << ": only the MBR is written";
    }
}

TEST(MbrEdits, RbcWritesTheSameBootCodeOnDiskSectorAndFile) {
    Workspace ws;
    const std::string mbr = partitionedMbr();
    ws.makeImage("disk.img", 2048, mbr);
    ws.writeSector("disk.img", 4, stored(randomMbr(6)));
    // The extension is the drive number, 128 for disk 0, and it is not part of the name given with
    // /FIL.
    ws.writeFile("MBR_BACK.128", backupFile(randomMbr(7), 128));
    EXPECT_EQ(ws.run({"--disk", "0=disk.img", "/RBC", "/DSK:0"}).exitCode, 0);
    EXPECT_EQ(ws.run({"--disk", "0=disk.img", "/RBC", "/DSK:0", "/SEC:5"}).exitCode, 0);
    EXPECT_EQ(ws.run({"--disk", "0=disk.img", "/RBC", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    // The boot code on the disk serves as the reference for the other two targets. It must differ
    // from the random bytes that were there, or a run that wrote nothing would pass.
    const std::string bootCode = ws.readSector("disk.img", 0).substr(0, 440);
    EXPECT_NE(bootCode, mbr.substr(0, 440));
    // Each target started from its own seed, so from byte 440 on it must still show its own bytes
    // and not those of the disk.
    EXPECT_EQ(ws.readSector("disk.img", 4), bootCode + stored(randomMbr(6)).substr(440));
    EXPECT_EQ(fileBytes(ws.readFile("MBR_BACK.128")), bootCode + stored(randomMbr(7)).substr(440));
}

TEST(MbrEdits, EachEditInABackupSectorAndFile) {
    for (const Region& r : regions) {
        Workspace ws;
        const std::string mbr = partitionedMbr();
        ws.makeImage("disk.img", 2048, mbr);
        // Another seed than the MBR on the disk, so an edit that took its bytes from the wrong
        // place would show.
        const std::string backup = randomMbr(11);
        ws.writeSector("disk.img", 6, stored(backup));
        ws.writeFile("SAVE.128", backupFile(backup, 128));
        Outcome sector = ws.run({"--disk", "0=disk.img", std::string("/") + r.keyword, "/DSK:0", "/SEC:7"});
        // Given in lower case and without extension; the program has to arrive at SAVE.128 from
        // the name and the disk number.
        Outcome file = ws.run({"--disk", "0=disk.img", std::string("/") + r.keyword, "/DSK:0", "/FIL:save"});
        EXPECT_EQ(sector.exitCode, 0) << sector.out;
        EXPECT_EQ(file.exitCode, 0) << file.out;
        // The wipe clears bytes 0-509; the backup keeps its marker.
        const std::size_t length = r.length == 512 ? 510 : r.length;
        expectRegionEdit(stored(backup), ws.readSector("disk.img", 6), r, length);
        expectRegionEdit(stored(backup), fileBytes(ws.readFile("SAVE.128")), r, length);
        // With /SEC or /FIL the edit belongs to the backup, and the MBR on the disk stays as it
        // was.
        EXPECT_EQ(ws.readSector("disk.img", 0), mbr) << r.keyword;
    }
}

TEST(MbrEdits, LinesOfAWipeInAFile) {
    Workspace ws;
    ws.makeImage("disk.img", 2048, partitionedMbr());
    // A second disk makes /DSK:1 valid, so the lines and the file extension must show 129 and not
    // the 128 of the first disk.
    ws.makeImage("other.img", 2048, partitionedMbr());
    ws.writeFile("MBR_BACK.129", backupFile(randomMbr(12), 129));
    Outcome o = ws.run({"--disk", "0=disk.img", "--disk", "1=other.img", "/WPE", "/DSK:1", "/FIL:mbr_back"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(body(o), (std::vector<std::string>{
                           "Wipe MBR in backup for disk 129 (1), in file MBR_BACK.129 :",
                           "Validating MBR backup...Ok",
                           "Backup written to file MBR_BACK.129, verified",
                           "MBR wiped in backup for disk 129 (1), in file MBR_BACK.129",
                           "End",
                       }));
}

TEST(MbrEdits, FailuresAndTheirExitCodes) {
    Workspace ws;
    const std::string mbr = partitionedMbr();
    ws.makeImage("disk.img", 2048, mbr);
    const std::string image = ws.readFile("disk.img");

    // The write is what fails here, and it ends with level 3; the unreadable backup below ends
    // with level 2.
    Outcome readOnly = ws.run({"--read-only", "--disk", "0=disk.img", "/BPT", "/DSK:0"});
    EXPECT_EQ(readOnly.exitCode, 3);
    EXPECT_EQ(body(readOnly), (std::vector<std::string>{"Blank Partition Table in MBR for disk 128 (0) :",
                                                        "-! Could not read/write selected disk (RC=3)", "End",
                                                        "- Exit errorlevel is 3"}));

    // No backup was stored at sector 3, so the validation stops the edit before anything is
    // written.
    Outcome noBackup = ws.run({"--disk", "0=disk.img", "/ZVB", "/DSK:0", "/SEC:3"});
    EXPECT_EQ(noBackup.exitCode, 2);
    EXPECT_EQ(body(noBackup), (std::vector<std::string>{"Zap Volume Bytes in MBR in backup for disk 128 (0), on sector 3 :",
                                                        "Validating MBR backup...", "- Backup MBR validate failed;",
                                                        "  Sector 3 does not contain valid MBR backup",
                                                        "- Error reading backup", "End", "- Exit errorlevel is 2"}));
    // One comparison after both runs covers the whole image, not just the MBR.
    EXPECT_EQ(ws.readFile("disk.img"), image);
}

TEST(Ptm, ChangesTheTableOnTheDiskAndReportsEachPair) {
    Workspace ws;
    const std::string mbr = partitionedMbr();
    ws.makeImage("disk.img", 2048, mbr);
    // The argument is read as pairs of letter and entry number: h1, a2, z4. A pair that is refused
    // does not stop the ones after it, but it raises the exit code to 2.
    Outcome o = ws.run({"--disk", "0=disk.img", "/ptm:h1a2z4", "/dsk:0"});
    EXPECT_EQ(o.exitCode, 2) << o.out;
    EXPECT_EQ(body(o), (std::vector<std::string>{
                           "Change Part. Att. in MBR for disk 128 (0) :",
                           "Partition 1 set Hidden",
                           "Partition 1 set in-Active",
                           "- Entry 2 contains an unknown partition type, no attribute changed",
                           "Partition 4 zapped",
                           "Att. change finished in MBR for disk 128 (0)",
                           "End",
                           "- Exit errorlevel is 2",
                       }));
    std::string expected = mbr;
    // Byte 446 is the active flag of entry 1, cleared when the partition is hidden; its type at
    // 446 + 4 = 450 goes from 0B to 1B. Entry 4 held zeros already, so zapping it changes no byte.
    expected[446] = '\0';
    expected[450] = '\x1B';
    EXPECT_EQ(ws.readSector("disk.img", 0), expected);
}

TEST(Ptm, ChangesABackupSectorAndFile) {
    Workspace ws;
    const std::string mbr = partitionedMbr();
    ws.makeImage("disk.img", 2048, mbr);
    ws.writeSector("disk.img", 9, stored(mbr));
    ws.writeFile("MBR_BACK.128", backupFile(mbr, 128));
    EXPECT_EQ(ws.run({"--disk", "0=disk.img", "/PTM:D1", "/DSK:0", "/SEC:10"}).exitCode, 0);
    EXPECT_EQ(ws.run({"--disk", "0=disk.img", "/PTM:D1", "/DSK:0", "/FIL:MBR_BACK"}).exitCode, 0);
    // D1 clears the active flag of entry 1 and nothing else, and the marker BB BB has to survive
    // the edit.
    std::string expected = stored(mbr);
    expected[446] = '\0';
    EXPECT_EQ(ws.readSector("disk.img", 9), expected);
    EXPECT_EQ(fileBytes(ws.readFile("MBR_BACK.128")), expected);
    EXPECT_EQ(ws.readSector("disk.img", 0), mbr);
}

TEST(VolumeBytes, ZapThenRestoreGivesTheMbrBackByteForByte) {
    Workspace ws;
    const std::string mbr = partitionedMbr();
    ws.makeImage("disk.img", 2048, mbr);
    ws.writeSector("disk.img", 1, stored(mbr));
    ws.writeFile("MBR_BACK.128", backupFile(mbr, 128));
    for (const std::string target : {"/SEC:2", "/FIL:MBR_BACK"}) {
        EXPECT_EQ(ws.run({"--disk", "0=disk.img", "/ZVB", "/DSK:0"}).exitCode, 0);
        // Proves that the bytes were really gone; otherwise a restore that did nothing would pass
        // the check below.
        EXPECT_EQ(ws.readSector("disk.img", 0).substr(440, 4), std::string(4, '\0'));
        Outcome o = ws.run({"--disk", "0=disk.img", "/RVB", "/DSK:0", target});
        EXPECT_EQ(o.exitCode, 0) << o.out;
        // Each round ends with the original MBR, which is also the state the second round starts
        // from.
        EXPECT_EQ(ws.readSector("disk.img", 0), mbr) << target;
    }
}

TEST(VolumeBytes, RestoreTakesOnlyTheFourBytesOfTheBackup) {
    Workspace ws;
    const std::string mbr = partitionedMbr();
    ws.makeImage("disk.img", 2048, mbr);
    // A backup from another seed: copying more than bytes 440-443 from it would change other parts
    // of the disk's MBR.
    const std::string backup = randomMbr(99);
    ws.writeSector("disk.img", 4, stored(backup));
    Outcome o = ws.run({"--disk", "0=disk.img", "/RVB", "/DSK:0", "/SEC:5"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(body(o), (std::vector<std::string>{"Restore Volume Bytes for disk 128 (0), from sector 5 :",
                                                 "Validating MBR backup...Ok", "Volume Bytes restored from sector 5",
                                                 "End"}));
    std::string expected = mbr;
    expected.replace(440, 4, backup.substr(440, 4));
    EXPECT_EQ(ws.readSector("disk.img", 0), expected);
}

TEST(Signature, WritesFiftyFiveAaOverZerosAndNothingElse) {
    Workspace ws;
    std::string mbr = partitionedMbr();
    // Only the signature is cleared, and the other 510 bytes stay filled, so a write outside the
    // last two bytes shows.
    mbr[510] = '\0';
    mbr[511] = '\0';
    ws.makeImage("disk.img", 2048, mbr);
    Outcome o = ws.run({"--disk", "0=disk.img", "/SIG", "/DSK:0"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(body(o), (std::vector<std::string>{"Write 55AA to MBR for disk 128 (0) :",
                                                 "55AA written to MBR for disk 128 (0)", "End"}));
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    EXPECT_EQ(ws.readSector("disk.img", 0), mbr);
}

} // namespace
} // namespace vardock::e2e
