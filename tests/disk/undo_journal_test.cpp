#include "disk/undo_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardock {
namespace {

JournalDisk imageDisk(int number, const std::string& path, std::uint64_t inode) {
    JournalDisk d;
    d.number = number;
    d.path = path;
    d.major = 8;
    d.minor = 1;
    d.inode = inode;
    d.sizeBytes = 8 << 20;
    return d;
}

JournalSector sectorOf(int disk, std::uint64_t sector, char oldFill, char newFill) {
    return JournalSector{disk, sector, std::string(512, oldFill), sha256(std::string(512, newFill))};
}

std::string littleEndian(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A record made by hand: length, type, payload, CRC.
std::string frame(std::uint8_t type, const std::string& payload) {
    std::string out = littleEndian(static_cast<std::uint32_t>(payload.size())) + static_cast<char>(type) + payload;
    return out + littleEndian(crc32(out));
}

struct Built {
    std::string bytes;
    std::vector<std::size_t> commitEnds;  // file length after each commit
};

// Two batches: disk 0 with sectors 0 and 1; then disk 1's sector 5 and sector 1 written again.
Built twoBatches(bool ended) {
    JournalEncoder e;
    Built b;
    b.bytes += e.header(JournalHeader{1, 0, 1765000000123456, 4242, "vardock --disk 0=a.img /WPE /DSK:0"});
    b.bytes += e.disk(imageDisk(0, "a.img", 12));
    b.bytes += e.sector(sectorOf(0, 0, 'a', 'A'));
    b.bytes += e.sector(sectorOf(0, 1, 'b', 'B'));
    b.bytes += e.commit();
    b.commitEnds.push_back(b.bytes.size());
    b.bytes += e.disk(imageDisk(1, "b.img", 13));
    b.bytes += e.sector(sectorOf(1, 5, 'c', 'C'));
    b.bytes += e.rewrite(0, 1, sha256(std::string(512, 'Z')));
    b.bytes += e.commit();
    b.commitEnds.push_back(b.bytes.size());
    if (ended) b.bytes += e.end();
    return b;
}

TEST(UndoJournal, ReadsBackWhatWasWritten) {
    const JournalReading r = readJournal(twoBatches(true).bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    EXPECT_EQ(r.journal.header.startMicroseconds, 1765000000123456);
    EXPECT_EQ(r.journal.header.processId, 4242u);
    EXPECT_EQ(r.journal.header.commandLine, "vardock --disk 0=a.img /WPE /DSK:0");
    EXPECT_TRUE(r.journal.ended);
    ASSERT_EQ(r.journal.disks.size(), 2u);
    EXPECT_EQ(r.journal.disks[0], imageDisk(0, "a.img", 12));
    EXPECT_EQ(r.journal.disks[1], imageDisk(1, "b.img", 13));
    ASSERT_EQ(r.journal.sectors.size(), 3u);
    EXPECT_EQ(r.journal.sectors[0].oldBytes, std::string(512, 'a'));
    // Sector 1 keeps its bytes from before the run and the hash of what was written last.
    EXPECT_EQ(r.journal.sectors[1].oldBytes, std::string(512, 'b'));
    EXPECT_EQ(r.journal.sectors[1].newHash, sha256(std::string(512, 'Z')));
    EXPECT_EQ(r.journal.sectors[2].disk, 1);
    EXPECT_EQ(r.journal.sectors[2].sector, 5u);
}

// A run stopped at any point leaves a journal that reads as its committed batches.
TEST(UndoJournal, ACutShortJournalHoldsItsCommittedBatches) {
    const Built built = twoBatches(false);
    for (std::size_t length = 60; length <= built.bytes.size(); ++length) {
        const JournalReading r = readJournal(std::string_view(built.bytes).substr(0, length));
        if (r.problem != JournalProblem::none) {
            // Only a header cut short is refused.
            EXPECT_EQ(r.problem, JournalProblem::damaged) << length;
            EXPECT_LT(length, 80u) << length;
            continue;
        }
        const std::size_t sectors = length >= built.commitEnds[1] ? 3 : length >= built.commitEnds[0] ? 2 : 0;
        EXPECT_EQ(r.journal.sectors.size(), sectors) << length;
        EXPECT_FALSE(r.journal.ended);
    }
}

// A changed byte anywhere is refused, or leaves every committed sector as it was (a damaged
// final end record reads as an interrupted run).
TEST(UndoJournal, AnyChangedByteIsRefusedOrHarmless) {
    const std::string good = twoBatches(true).bytes;
    const Journal original = readJournal(good).journal;
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x10);
        const JournalReading r = readJournal(bad);
        if (r.problem != JournalProblem::none) {
            EXPECT_FALSE(r.detail.empty());
            continue;
        }
        ASSERT_EQ(r.journal.sectors.size(), original.sectors.size()) << "byte " << at;
        for (std::size_t i = 0; i < original.sectors.size(); ++i) {
            EXPECT_EQ(r.journal.sectors[i].oldBytes, original.sectors[i].oldBytes) << "byte " << at;
            EXPECT_EQ(r.journal.sectors[i].newHash, original.sectors[i].newHash) << "byte " << at;
        }
    }
}

TEST(UndoJournal, AMissingRecordBreaksTheChain) {
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{});
    bytes += e.disk(imageDisk(0, "a.img", 1));
    const std::string dropped = e.sector(sectorOf(0, 0, 'a', 'A'));
    bytes += e.sector(sectorOf(0, 1, 'b', 'B'));
    bytes += e.commit();
    const JournalReading r = readJournal(bytes);
    EXPECT_EQ(r.problem, JournalProblem::damaged);
    EXPECT_NE(r.detail.find("missing or damaged"), std::string::npos) << r.detail;
}

TEST(UndoJournal, VersionsAndStrangers) {
    std::string newer = twoBatches(true).bytes;
    newer[8] = 2;  // major version 2
    const JournalReading n = readJournal(newer);
    EXPECT_EQ(n.problem, JournalProblem::newerVersion);
    EXPECT_EQ(n.detail, "journal format 2.0 is newer than this Vardock reads (1.x)");
    EXPECT_EQ(readJournal("MBR_BACK file, not a journal").problem, JournalProblem::notAJournal);
    EXPECT_EQ(readJournal("").problem, JournalProblem::notAJournal);

    // A later minor version: a longer header and a record type of its own, both passed over.
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{1, 7, 5, 6, "cmd"});
    bytes.resize(bytes.size() - 4);
    bytes += "more";
    bytes[12] = static_cast<char>(bytes.size() + 4);
    bytes += littleEndian(crc32(bytes));
    bytes += frame(77, "a field of version 1.7");
    bytes += frame(4, littleEndian(1) + littleEndian(crc32(bytes)));
    const JournalReading r = readJournal(bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    EXPECT_EQ(r.journal.header.minor, 7);
    EXPECT_EQ(r.journal.header.commandLine, "cmd");
}

TEST(UndoJournal, WhatUndoDoesWithASector) {
    const JournalSector s = sectorOf(0, 3, 'o', 'n');
    const struct {
        std::string now;
        SectorUndo expected;
    } cases[] = {
        {std::string(512, 'n'), SectorUndo::putBack},
        {std::string(512, 'o'), SectorUndo::alreadyOld},
        {std::string(511, 'n') + "x", SectorUndo::changedSince},
        {std::string(512, '\0'), SectorUndo::changedSince},
    };
    for (const auto& c : cases) EXPECT_EQ(decideSectorUndo(s, c.now), c.expected) << c.now.substr(500);
}

TEST(UndoJournal, PlanAndStanding) {
    Journal j;
    j.disks = {imageDisk(0, "a.img", 1)};
    j.sectors = {sectorOf(0, 0, 'a', 'A'), sectorOf(0, 1, 'b', 'B'), sectorOf(0, 2, 's', 's')};
    const struct {
        std::vector<std::string> now;  // sectors 0 and 1; "" cannot be read
        JournalStanding standing;
    } cases[] = {
        {{std::string(512, 'A'), std::string(512, 'B')}, JournalStanding::applies},
        {{std::string(512, 'a'), std::string(512, 'b')}, JournalStanding::takenBack},
        {{std::string(512, 'a'), std::string(512, 'B')}, JournalStanding::partlyTakenBack},
        {{std::string(512, 'A'), std::string(512, 'x')}, JournalStanding::changedSince},
        {{"", std::string(512, 'B')}, JournalStanding::unreadable},
    };
    for (const auto& c : cases) {
        const UndoPlan plan = planUndo(j, [&](const JournalSector& s) -> std::optional<std::string> {
            EXPECT_NE(s.sector, 2u) << "a sector written with the bytes it held needs no look";
            if (c.now[s.sector].empty()) return std::nullopt;
            return c.now[s.sector];
        });
        EXPECT_EQ(standingOf(plan), c.standing) << standingText(c.standing);
        EXPECT_EQ(plan.putBack.size() + plan.alreadyOld.size() + plan.changedSince.size() + plan.unreadable.size(), 2u);
    }
}

TEST(UndoJournal, DisksAreFoundByIdentity) {
    JournalDisk recorded = imageDisk(0, "a.img", 12);
    JournalDisk samePlaceOtherName = recorded;
    samePlaceOtherName.path = "/tmp/../tmp/a.img";
    samePlaceOtherName.number = 2;
    EXPECT_TRUE(sameDisk(recorded, samePlaceOtherName));

    JournalDisk otherFile = recorded;
    otherFile.inode = 13;
    EXPECT_EQ(diskDifference(recorded, otherFile), "a different file (8:1 inode 13, not 8:1 inode 12)");
    JournalDisk grown = recorded;
    grown.sizeBytes *= 2;
    EXPECT_EQ(diskDifference(recorded, grown), "size 16777216 bytes, not 8388608");

    JournalDisk device;
    device.kind = JournalDisk::Kind::blockDevice;
    device.major = 7;
    device.serial = "loop /tmp/a.img";
    JournalDisk reattached = device;
    reattached.serial = "loop /tmp/b.img";
    EXPECT_EQ(diskDifference(device, reattached), "serial loop /tmp/b.img, not loop /tmp/a.img");
    EXPECT_EQ(diskDifference(device, recorded), "an image file, not a block device");

    Journal j;
    j.disks = {recorded};
    EXPECT_EQ(locateDisks(j, {otherFile}), std::nullopt);
    const auto where = locateDisks(j, {otherFile, samePlaceOtherName});
    ASSERT_TRUE(where.has_value());
    EXPECT_EQ(where->at(0), 2);
}

TEST(UndoJournal, FileNamesSortByTime) {
    EXPECT_EQ(journalFileName(1765000000123456, 4242), "vardock-20251206-054640.123456-0004242.undo");
    EXPECT_EQ(journalTimeText(1765000000123456), "2025-12-06 05:46:40");
    EXPECT_EQ(journalTimeText(0), "1970-01-01 00:00:00");
    EXPECT_EQ(journalTimeText(951782400000000), "2000-02-29 00:00:00");
    EXPECT_LT(journalFileName(1765000000123456, 9999999), journalFileName(1765000000123457, 1));
    EXPECT_TRUE(isJournalFileName(journalFileName(1, 1)));
    EXPECT_FALSE(isJournalFileName("notes.txt"));
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) names.push_back(journalFileName(1000000LL * (10 - i), 1));
    EXPECT_EQ(journalsBeyond(names, 3), (std::vector<std::string>{names[3], names[4]}));
    EXPECT_TRUE(journalsBeyond(names, 5).empty());
}

} // namespace
} // namespace vardock

namespace vardock {
namespace {

// A journal written into a file made ahead keeps the file's zero bytes after its records.
TEST(UndoJournal, ZerosAfterTheRecordsAreNoRecords) {
    for (bool ended : {true, false}) {
        const std::string bytes = twoBatches(ended).bytes + std::string(65536, '\0');
        const JournalReading r = readJournal(bytes);
        ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
        EXPECT_EQ(r.journal.sectors.size(), 3u);
        EXPECT_EQ(r.journal.ended, ended);
    }
    EXPECT_EQ(readJournal(std::string(65536, '\0')).problem, JournalProblem::notAJournal);
    EXPECT_TRUE(isSpareFileName(spareFileName(1765000000123456, 7)));
    EXPECT_FALSE(isJournalFileName(spareFileName(1765000000123456, 7)));
    EXPECT_EQ(spareFileName(1765000000123456, 7), "vardock-20251206-054640.123456-0000007.spare");
}

} // namespace
} // namespace vardock
