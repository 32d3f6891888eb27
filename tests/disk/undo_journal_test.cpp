/*
 * Checks the undo journal from its writing to the decision what to take back. Journals come from
 * JournalEncoder or are framed by hand, then readJournal gets them whole, cut short, holed or with
 * changed bytes, and the result is compared with what the committed batches held. One encoder has
 * to produce a journal's records in the order they are stored, since a commit checks what came
 * before it. Further tests match journals to disks and directories, and plan an undo from contents
 * given by callbacks, so no real disk is touched. Naming and pruning of journal files come last.
 */
#include "disk/undo_journal.h"
#include "disk/journal_identity.h"
#include "disk/journal_names.h"
#include "disk/undo_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vardock {
namespace {

// The device numbers and the size are the same for each disk made here, so two of them differ in
// identity only by inode. The kind stays at its default, an image file. Tests for other identities
// change single fields of the result.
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

// A sector record holds the old 512 bytes in full but the new ones only as a hash: undo has to
// write the old bytes back, while it needs the new ones only to recognise them.
JournalSector sectorOf(int disk, std::uint64_t sector, char oldFill, char newFill) {
    return JournalSector{disk, sector, std::string(512, oldFill), sha256(std::string(512, newFill))};
}

std::string littleEndian(std::uint32_t value) {
    std::string out;
    // Lowest byte first, whatever the byte order of the machine: 4242 is 0x1092 and gives 92 10 00
    // 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A record made by hand: length, type, payload, CRC.
std::string frame(std::uint8_t type, const std::string& payload) {
    // The length counts the payload alone, while the CRC covers length, type and payload. A
    // payload of 22 bytes thus makes a record of 4 + 1 + 22 + 4 = 31 bytes.
    std::string out = littleEndian(static_cast<std::uint32_t>(payload.size())) + static_cast<char>(type) + payload;
    return out + littleEndian(crc32(out));
}

// The commit ends let a test work out how many batches a cut or a changed byte leaves whole.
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
    // Sector 1 of disk 0 already has a record with its old bytes, so writing it again stores only
    // the new hash. The reader has to merge this into the earlier record instead of adding a
    // fourth sector.
    b.bytes += e.rewrite(0, 1, sha256(std::string(512, 'Z')));
    b.bytes += e.commit();
    b.commitEnds.push_back(b.bytes.size());
    // Without the end record the journal reads as that of an interrupted run; its batches count
    // all the same.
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
        // A batch counts from the byte where its commit is complete. One byte less than
        // commitEnds[0] gives 0 sectors, that length gives 2, and commitEnds[1] gives 3, since the
        // second batch adds one new sector and rewrites an old one.
        const std::size_t sectors = length >= built.commitEnds[1] ? 3 : length >= built.commitEnds[0] ? 2 : 0;
        EXPECT_EQ(r.journal.sectors.size(), sectors) << length;
        EXPECT_FALSE(r.journal.ended);
        // Data is written to a disk only after its batch is committed, so a missing tail needs no
        // undo and must not be reported as damage.
        EXPECT_FALSE(r.damage.has_value()) << length << ": a batch cut short was never acted on";
    }
}

// A changed byte anywhere is refused, or keeps the batches before it as they were, naming the
// damage when a commit follows it (a damaged final end record reads as an interrupted run).
TEST(UndoJournal, AnyChangedByteIsRefusedOrKeepsTheBatchesBeforeIt) {
    const Built built = twoBatches(true);
    const std::string& good = built.bytes;
    const Journal original = readJournal(good).journal;
    // The journal cut right after its first commit serves as the reference for damage in the
    // second batch. It matters for sector 1, whose hash here is still that of 'B' and not yet of
    // 'Z'.
    const Journal firstBatch = readJournal(good.substr(0, built.commitEnds[0])).journal;
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // XOR with a value other than zero changes the byte whatever it was, so no round tests an
        // intact journal.
        bad[at] = static_cast<char>(bad[at] ^ 0x10);
        const JournalReading r = readJournal(bad);
        if (r.problem != JournalProblem::none) {
            EXPECT_FALSE(r.detail.empty());
            EXPECT_LT(at, 80u) << "only a header is refused whole";
            continue;
        }
        // Counts the sectors of the batches that end at or before the changed byte. A byte in the
        // second batch leaves 2; a byte in the end record leaves 3, as both commits lie before it.
        const std::size_t kept = at >= built.commitEnds[1] ? 3 : at >= built.commitEnds[0] ? 2 : 0;
        const Journal& before = kept == 3 ? original : firstBatch;
        ASSERT_EQ(r.journal.sectors.size(), kept) << "byte " << at;
        for (std::size_t i = 0; i < kept; ++i) {
            EXPECT_EQ(r.journal.sectors[i].oldBytes, before.sectors[i].oldBytes) << "byte " << at;
            EXPECT_EQ(r.journal.sectors[i].newHash, before.sectors[i].newHash) << "byte " << at;
        }
        // Before the end of the run, a changed byte is damage with the end after it.
        EXPECT_EQ(r.damage.has_value(), at < built.commitEnds[1]) << "byte " << at;
        if (r.damage) {
            // The end record follows even the last commit, so damage in either batch has something
            // whole after it.
            EXPECT_TRUE(r.damage->laterRecords) << "byte " << at;
        }
    }
}

// A journal built record by record, with where each record lies.
struct Laid {
    struct Record {
        std::size_t start = 0;
        std::size_t size = 0;
        // Since it counts from 0, this is also the number of batches that stay valid when the
        // record is damaged; expectedOf relies on that.
        int batch = 0;              // from 0; the end of the run counts as a batch after the last
        bool endsBatch = false;     // a commit or the end of the run
    };
    std::string bytes;
    std::size_t headerEnd = 0;
    std::vector<Record> records;
    void add(const std::string& record, int batch, bool ends) {
        // The start is taken before the record is appended; the other way round, it would point at
        // the record's end.
        records.push_back({bytes.size(), record.size(), batch, ends});
        bytes += record;
    }
};

// Three batches: disk 0 with sectors 0 and 1; sector 2 and sector 1 again; disk 1 with sector 5.
Laid threeBatches(bool ended) {
    JournalEncoder e;
    Laid j;
    // The header is no entry in records. A change before headerEnd is handled on its own, as it
    // makes the reader refuse the whole file.
    j.bytes = e.header(JournalHeader{1, 0, 1765000000123456, 77, "vardock /WT0 /DSK:0"});
    j.headerEnd = j.bytes.size();
    j.add(e.disk(imageDisk(0, "a.img", 12)), 0, false);
    j.add(e.sector(sectorOf(0, 0, 'a', 'A')), 0, false);
    j.add(e.sector(sectorOf(0, 1, 'b', 'B')), 0, false);
    j.add(e.commit(), 0, true);
    j.add(e.sector(sectorOf(0, 2, 'c', 'C')), 1, false);
    j.add(e.rewrite(0, 1, sha256(std::string(512, 'Z'))), 1, false);
    j.add(e.commit(), 1, true);
    j.add(e.disk(imageDisk(1, "b.img", 13)), 2, false);
    j.add(e.sector(sectorOf(1, 5, 'd', 'D')), 2, false);
    j.add(e.commit(), 2, true);
    // The end of the run gets batch number 3, so damage in it leaves three batches, though there
    // is no fourth.
    if (ended) j.add(e.end(), 3, true);
    return j;
}

// What a reader must make of the journal with its bytes from first to last (inclusive)
// changed: the batches before the damaged one, and whether and how the damage shows.
struct Expected {
    bool refused = false;
    std::uint32_t batches = 0;
    bool damage = false;
    std::size_t at = 0;
    bool laterRecords = false;
    bool ended = false;
};

// A small model of the reader that works from the layout alone and does not parse. Bytes from
// first to last count as changed; first picks the damaged record and last decides which commits
// are still whole.
Expected expectedOf(const Laid& j, bool ended, std::size_t first, std::size_t last) {
    Expected x;
    if (first < j.headerEnd) {
        x.refused = true;
        return x;
    }
    // The records lie in order without gaps, so the first one ending after the changed byte is the
    // one that contains it.
    const auto hit = std::find_if(j.records.begin(), j.records.end(),
                                  [&](const Laid::Record& r) { return first < r.start + r.size; });
    if (hit == j.records.end()) {  // past the records: nothing of the journal changed
        x.batches = 3;
        x.ended = ended;
        return x;
    }
    x.batches = static_cast<std::uint32_t>(std::min(hit->batch, 3));
    // Commits left whole after the change: none leaves a batch cut short, never acted on.
    std::vector<const Laid::Record*> commitsAfter;
    for (const Laid::Record& r : j.records) {
        // A commit counts only if it starts after the last changed byte; one that is touched
        // itself cannot confirm anything.
        if (r.endsBatch && r.start > last) commitsAfter.push_back(&r);
    }
    // With no whole commit left, the change looks like a run that stopped there: the earlier
    // batches stay and no damage is reported. A changed end record takes this way too, giving
    // three batches and ended false.
    if (commitsAfter.empty()) return x;
    x.damage = true;
    x.at = hit->start;
    // True for a torn last batch. With a hole in the sector 5 record of an interrupted journal,
    // the one whole commit after it is that of batch 2 itself. In an ended journal the end record
    // follows as well, which makes two, so laterRecords becomes true.
    const bool onlyItsOwnCommit = commitsAfter.size() == 1 && commitsAfter[0]->batch == hit->batch && hit->batch < 3;
    x.laterRecords = !onlyItsOwnCommit;
    return x;
}

void expectReading(const Laid& j, const std::string& bytes, const Expected& x, const std::string& label) {
    const JournalReading r = readJournal(bytes);
    if (x.refused) {
        EXPECT_NE(r.problem, JournalProblem::none) << label;
        return;
    }
    ASSERT_EQ(r.problem, JournalProblem::none) << label << ": " << r.detail;
    EXPECT_EQ(r.journal.batches, x.batches) << label;
    // Sectors known after 0, 1, 2 and 3 batches. The second batch adds only one, because its other
    // record rewrites sector 1. Disks go 0, 1, 1, 2, as the second batch brings no new disk.
    const std::size_t sectors[] = {0, 2, 3, 4};
    EXPECT_EQ(r.journal.sectors.size(), sectors[x.batches]) << label;
    EXPECT_EQ(r.journal.disks.size(), x.batches == 0 ? 0u : x.batches < 3 ? 1u : 2u) << label;
    EXPECT_EQ(r.journal.ended, x.ended) << label;
    // Ends the check here on a mismatch, so that the lines below compare details only when damage
    // is both expected and present.
    ASSERT_EQ(r.damage.has_value(), x.damage) << label;
    if (r.damage) {
        EXPECT_EQ(r.damage->at, x.at) << label;
        EXPECT_EQ(r.damage->laterRecords, x.laterRecords) << label;
        EXPECT_FALSE(r.damage->what.empty());
    }
    (void)j;
}

// A crash inside the flush of a batch can keep its commit and lose an earlier page of it:
// the torn last batch costs only itself. A hole before later commits is damage that asks
// more of the undo. Every hole, torn or not, in every place of a journal.
TEST(UndoJournal, TornAndHoledBatchesKeepTheVerifiedBatchesBeforeThem) {
    // The named cases: a page never written (zeros) in each batch, in a file cut after it or
    // in a file made ahead that keeps its zeros.
    const struct {
        const char* name;
        int batch;               // whose first sector record gets the hole
        bool cutAfterItsCommit;  // the crash: nothing after the torn batch's commit
        bool zerosAfter;         // written in place in a file made ahead
        std::uint32_t batches;
        bool laterRecords;
    } cases[] = {
        {"last batch torn", 2, true, false, 2, false},
        {"last batch torn in a file made ahead", 2, true, true, 2, false},
        {"middle batch torn, the last one intact", 1, false, false, 1, true},
        {"first batch torn, the run cut there", 0, true, true, 0, false},
        {"first batch holed before two more", 0, false, true, 0, true},
    };
    for (const auto& c : cases) {
        const Laid j = threeBatches(false);
        const auto sector = std::find_if(j.records.begin(), j.records.end(), [&](const Laid::Record& r) {
            // Only sector records are longer than 500 bytes, as they carry 512 old bytes. Disk,
            // rewrite and commit records are shorter and are passed over.
            return r.batch == c.batch && r.size > 500;
        });
        const auto commit = std::find_if(j.records.begin(), j.records.end(),
                                         [&](const Laid::Record& r) { return r.batch == c.batch && r.endsBatch; });
        // Cutting after the batch's commit leaves the commit whole behind the hole: the state in
        // which a later page reached the disk and an earlier one did not.
        std::string bytes = j.bytes.substr(0, c.cutAfterItsCommit ? commit->start + commit->size : j.bytes.size());
        // The hole starts 100 bytes into the record and ends before its tail, so length, type and
        // CRC stay as written and only the contents fail the check. The old bytes are letters, so
        // zeros do change them.
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(sector->start + 100), 200, '\0');
        // The zeros behind the last record must change neither the batch count nor laterRecords;
        // the second case expects the same result as the first.
        if (c.zerosAfter) bytes.resize(65536, '\0');
        const JournalReading r = readJournal(bytes);
        ASSERT_EQ(r.problem, JournalProblem::none) << c.name << ": " << r.detail;
        EXPECT_EQ(r.journal.batches, c.batches) << c.name;
        ASSERT_TRUE(r.damage.has_value()) << c.name;
        EXPECT_EQ(r.damage->at, sector->start) << c.name;
        EXPECT_EQ(r.damage->laterRecords, c.laterRecords) << c.name;
        EXPECT_EQ(r.damage->what, "a damaged record at byte " + std::to_string(sector->start)) << c.name;
    }

    // Every place and size of a hole (zeros) or of changed bytes, in an interrupted and in an
    // ended journal.
    for (bool ended : {false, true}) {
        const Laid j = threeBatches(ended);
        // Starts 20 bytes before the end of the header, so that refused files are covered too. The
        // longest holes run across several records and can swallow commits.
        for (std::size_t start = j.headerEnd - 20; start < j.bytes.size(); start += 3) {
            for (std::size_t length : {1u, 9u, 40u, 600u, 1300u}) {
                for (bool zeros : {true, false}) {
                    std::string bytes = j.bytes;
                    const std::size_t end = std::min(start + length, bytes.size());
                    // These start values mean that nothing has changed yet: first is lowered to
                    // the first byte that differs and last is moved along with each one.
                    std::size_t first = end;
                    std::size_t last = 0;
                    for (std::size_t at = start; at < end; ++at) {
                        const char now = zeros ? '\0' : static_cast<char>(bytes[at] ^ 0x5A);
                        // Zeroing a byte that is already zero is no damage. The span handed to
                        // expectedOf must cover real changes only, or it would name the wrong
                        // record or miss a whole commit.
                        if (now == bytes[at]) continue;
                        bytes[at] = now;
                        first = std::min(first, at);
                        last = at;
                    }
                    if (first == end) continue;  // the zeros were there already
                    expectReading(j, bytes, expectedOf(j, ended, first, last),
                                  (ended ? "ended, " : "interrupted, ") + std::string(zeros ? "zeros " : "changed ") +
                                      std::to_string(start) + "+" + std::to_string(length));
                }
            }
        }
    }
}

// A journal whose commit is damaged where the batch after it chains: the batches before stay.
TEST(UndoJournal, AMissingRecordBreaksTheChainOfItsBatchOnly) {
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{});
    bytes += e.disk(imageDisk(0, "a.img", 1));
    bytes += e.sector(sectorOf(0, 0, 'a', 'A'));
    bytes += e.commit();
    const std::size_t secondBatch = bytes.size();
    // The encoder takes this record into account, but its bytes are left out of the file. The
    // records that remain are intact one by one; only the commit, which checks the batch as a
    // whole, can show the gap.
    const std::string dropped = e.sector(sectorOf(0, 1, 'b', 'B'));
    bytes += e.sector(sectorOf(0, 2, 'c', 'C'));
    bytes += e.commit();
    const JournalReading r = readJournal(bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    EXPECT_EQ(r.journal.batches, 1u);
    EXPECT_EQ(r.journal.sectors.size(), 1u);
    ASSERT_TRUE(r.damage.has_value());
    // No single record is at fault, so the damage is placed at the start of the batch and not at a
    // record within it.
    EXPECT_EQ(r.damage->at, secondBatch);
    EXPECT_FALSE(r.damage->laterRecords) << "the damaged batch is the last";
    EXPECT_NE(r.damage->what.find("missing or damaged"), std::string::npos) << r.damage->what;
}

// A journal cut after its header, or whose only batch is damaged, applies to no disk.
TEST(UndoJournal, AJournalWithoutACommittedDiskIsOfNoDisk) {
    const Laid j = threeBatches(false);
    std::string holed = j.bytes;
    // Record 1 is the first sector record of the first batch. Two whole batches follow it, but
    // reading keeps only what comes before the damage, so even their disk is not taken over.
    holed[j.records[1].start + 50] ^= 1;
    // The second journal stops just before record 3, the first commit: its disk and two sectors
    // are in the file but were not committed.
    for (const std::string& bytes : {j.bytes.substr(0, j.headerEnd), j.bytes.substr(0, j.records[3].start), holed}) {
        const JournalReading r = readJournal(bytes);
        ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
        EXPECT_TRUE(r.journal.disks.empty());
        // The first disk offered is the very one the records name. It must still not match, since
        // an empty list of disks would otherwise count as found.
        EXPECT_EQ(locateDisks(r.journal, {imageDisk(0, "a.img", 12), imageDisk(1, "other.img", 99)}), std::nullopt);
    }
}

// A file is read a piece at a time: one of 3 GiB, holes after a journal's records or nothing
// but zeros, is refused from its first bytes and its size.
TEST(UndoJournal, AFileLongerThanItsRecordsIsRefusedUnread) {
    // Stands in for a huge file without making one: only the head is stored, and whatever lies
    // behind it reads as zeros. It adds up the bytes asked for, which is what the test measures.
    class SparseFile : public JournalBytes {
    public:
        SparseFile(std::string start, std::uint64_t bytes) : head(std::move(start)), length(bytes) {}
        std::uint64_t size() const override { return length; }
        bool read(std::uint64_t offset, std::size_t count, std::string& into) override {
            // The offset is checked first, so length - offset cannot wrap below zero. Comparing
            // count with that difference also avoids an overflow of offset + count.
            if (offset > length || count > length - offset) return false;
            bytesRead += count;
            into.assign(count, '\0');
            if (offset < head.size()) {
                const std::size_t from = static_cast<std::size_t>(offset);
                // Copies only the part of the head inside the requested range; the rest keeps the
                // zeros assigned above. A read of 10 bytes starting 4 before the head's end gives
                // 4 bytes of head and 6 zeros.
                head.copy(into.data(), std::min(count, head.size() - from), from);
            }
            return true;
        }
        std::uint64_t bytesRead = 0;

    private:
        std::string head;
        std::uint64_t length;
    };
    const std::uint64_t threeGiB = 3ULL << 30;
    const Built journal = twoBatches(false);
    SparseFile behindAJournal(journal.bytes, threeGiB);
    const JournalReading r = readJournal(behindAJournal);
    EXPECT_EQ(r.problem, JournalProblem::damaged);
    EXPECT_EQ(r.detail, "longer than its records: " + std::to_string(threeGiB - journal.bytes.size()) + " bytes after byte " +
                            std::to_string(journal.bytes.size()));
    // Reading the records once, with some to spare, fits under twice their size, while going
    // through the zeros behind them would not.
    EXPECT_LT(behindAJournal.bytesRead, 2 * journal.bytes.size());

    SparseFile zeros("", threeGiB);
    EXPECT_EQ(readJournal(zeros).problem, JournalProblem::notAJournal);
    // A file of zeros fails at its first bytes, so less than 100 bytes may be read whatever its
    // size.
    EXPECT_LT(zeros.bytesRead, 100u);

    // A record claiming more than any record holds is not read either.
    std::string huge = journal.bytes;
    // Length 0x7FFFFFFF, lowest byte first, then a type. That is just under 2 GiB and fits into
    // the 3 GiB file, so the file's size alone does not rule the record out; the limit on a
    // record's length has to.
    huge += std::string("\xFF\xFF\xFF\x7F\x02", 5);
    SparseFile claimed(huge, threeGiB);
    EXPECT_EQ(readJournal(claimed).problem, JournalProblem::damaged);
    EXPECT_LT(claimed.bytesRead, 2 * huge.size());
}

TEST(UndoJournal, VersionsAndStrangers) {
    std::string newer = twoBatches(true).bytes;
    // The header's CRC is not renewed and no longer fits, yet the answer must be newerVersion and
    // not damaged: the version is judged first, since a newer format may lay out its header
    // differently.
    newer[8] = 2;  // major version 2
    const JournalReading n = readJournal(newer);
    EXPECT_EQ(n.problem, JournalProblem::newerVersion);
    EXPECT_EQ(n.detail, "journal format 2.0 is newer than this Vardock reads (1.x)");
    EXPECT_EQ(readJournal("MBR_BACK file, not a journal").problem, JournalProblem::notAJournal);
    EXPECT_EQ(readJournal("").problem, JournalProblem::notAJournal);

    // A later minor version: a longer header and a record type of its own, both passed over.
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{1, 7, 5, 6, "cmd"});
    // Takes off the CRC, which is the last four bytes of the header, so that a field can be added
    // before it.
    bytes.resize(bytes.size() - 4);
    bytes += "more";
    // Byte 12 holds the header's length including the CRC still to come, hence the 4. Both this
    // and the added bytes have to be in place before the CRC is worked out.
    bytes[12] = static_cast<char>(bytes.size() + 4);
    bytes += littleEndian(crc32(bytes));
    bytes += frame(77, "a field of version 1.7");
    // A commit made by hand: type 4, the batch number counted from 1, and the CRC of the whole
    // file up to here, header included. The unknown record is covered by it too, so a reader may
    // skip its meaning but not its bytes.
    bytes += frame(4, littleEndian(1) + littleEndian(crc32(bytes)));
    const JournalReading r = readJournal(bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    EXPECT_EQ(r.journal.header.minor, 7);
    EXPECT_EQ(r.journal.header.commandLine, "cmd");
}

TEST(UndoJournal, WhatUndoDoesWithASector) {
    const JournalSector s = sectorOf(0, 3, 'o', 'n');
    // The current content is compared with the new hash and the old bytes. One differing byte in
    // 512 is enough for changedSince, which keeps undo from overwriting what others wrote later.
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
    // Sector 2 was written with the bytes it already held. There is nothing to take back, so it
    // must appear in none of the plan's lists, and the sum below is 2 and not 3.
    j.sectors = {sectorOf(0, 0, 'a', 'A'), sectorOf(0, 1, 'b', 'B'), sectorOf(0, 2, 's', 's')};
    // One sector decides for the whole journal: a single changed or unreadable one outweighs
    // another that could be put back, and a mix of new and old contents counts as partly taken
    // back.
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
            // Returning nullopt tells planUndo that the sector could not be read, which is
            // different from contents that do not match.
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
    // Path and number may change between runs, for example by another --disk option, so neither
    // counts for identity.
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
    // The two differ in device number, size and serial as well, yet the text names only the kind:
    // it is compared first, as the other fields mean little between a file and a device.
    EXPECT_EQ(diskDifference(device, recorded), "an image file, not a block device");

    Journal j;
    j.disks = {recorded};
    EXPECT_EQ(locateDisks(j, {otherFile}), std::nullopt);
    const auto where = locateDisks(j, {otherFile, samePlaceOtherName});
    ASSERT_TRUE(where.has_value());
    // The map goes from the number in the journal to the number the disk has now: recorded as disk
    // 0, found as disk 2.
    EXPECT_EQ(where->at(0), 2);
}

// A loop device is known by its file: bound again on the same number to another file, or to the
// same file at another offset, it is another disk, whatever its path and serial say.
TEST(UndoJournal, ALoopDeviceIsKnownByItsFile) {
    JournalDisk loop;
    loop.kind = JournalDisk::Kind::blockDevice;
    loop.path = "/dev/loop3";
    loop.major = 7;
    loop.minor = 3;
    loop.sizeBytes = 8388608;
    loop.serial = "loop /tmp/a.img";
    // Device numbers and inode of the file behind the loop device, then offset and size limit,
    // both 0 here for the whole file.
    loop.backing = LoopBacking{8, 1, 12, 0, 0};

    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{1, 1, 1765000000123456, 1, "vardock --disk 0=/dev/loop3 /WPE /DSK:0"});
    bytes += e.disk(loop);
    bytes += e.sector(sectorOf(0, 0, 'a', 'A'));
    bytes += e.commit();
    const JournalReading r = readJournal(bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    ASSERT_EQ(r.journal.disks.size(), 1u);
    EXPECT_EQ(r.journal.disks[0], loop);

    // The same file on another loop device's number is the same disk.
    JournalDisk otherNumber = loop;
    otherNumber.path = "/dev/loop17";
    otherNumber.minor = 17;
    // An empty text means the same disk. Minor number and path differ, but with a known file
    // behind the device they are not what identifies it.
    EXPECT_EQ(diskDifference(loop, otherNumber), "");
    JournalDisk otherFile = loop;
    otherFile.backing->inode = 13;
    EXPECT_EQ(diskDifference(loop, otherFile), "a loop device of a different file (8:1 inode 13, not 8:1 inode 12)");
    JournalDisk moved = loop;
    // The same file from another offset shows other sectors, so putting old bytes back there would
    // hit the wrong place.
    moved.backing->offset = 16384;
    EXPECT_EQ(diskDifference(loop, moved), "a loop device of the file at offset 16384 and size limit 0, not 0 and 0");
    JournalDisk plainDevice = loop;
    plainDevice.backing.reset();
    EXPECT_EQ(diskDifference(loop, plainDevice), "no loop device of a file now");
    // A journal of format 1.0 knew no file: the device is judged as before.
    JournalDisk older = loop;
    older.backing.reset();
    // The order of the arguments matters: the recorded disk comes first, the present one second. A
    // file missing from the record is accepted, whereas one recorded but gone now is a difference,
    // as checked above.
    EXPECT_TRUE(sameDisk(older, loop));
}

// The pins a run checked are records of the disk they pinned; a reader of 1.1 passes them over
// and finds the disk as before, and a field of a later version is passed over here.
TEST(UndoJournal, PinsAreRecordedWithTheirDisk) {
    JournalDisk pinned = imageDisk(1, "b.img", 13);
    pinned.pins = {DiskPin{1, PinField::diskId, "0X1234ABCD"}, DiskPin{1, PinField::model, "Fleet Disk: 7"},
                   DiskPin{1, PinField::size, "8388608"}};
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{});
    // Byte 10 of the header holds the minor version, which a default JournalHeader sets to the one
    // this code writes.
    EXPECT_EQ(static_cast<int>(bytes[10]), journalMinorVersion);
    bytes += e.disk(imageDisk(0, "a.img", 12));
    bytes += e.disk(pinned);
    bytes += e.sector(sectorOf(1, 0, 'a', 'A'));
    bytes += e.commit();
    const JournalReading r = readJournal(bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    ASSERT_EQ(r.journal.disks.size(), 2u);
    EXPECT_TRUE(r.journal.disks[0].pins.empty());
    EXPECT_EQ(r.journal.disks[1], pinned);
    // The same disk without pins still matches: pins are kept with a disk but are no part of its
    // identity.
    EXPECT_TRUE(sameDisk(imageDisk(1, "b.img", 13), r.journal.disks[1]));

    // Made by hand: a pin of a field this reader does not know, and a pin of a disk with no
    // record before it (damaged).
    const std::string disk0 = JournalEncoder{}.disk(imageDisk(0, "a.img", 12));
    const auto pinPayload = [](char disk, const std::string& field, const std::string& value) {
        // Disk number, length of the field name, the name, then the value's length in two bytes,
        // lowest first. The second of them is a fixed zero, so values here must stay below 256
        // bytes.
        return std::string(1, disk) + static_cast<char>(field.size()) + field + static_cast<char>(value.size()) +
               std::string(1, '\0') + value;
    };
    const auto journalWith = [&](const std::string& pinRecord) {
        JournalEncoder h;
        std::string j = h.header(JournalHeader{1, 2, 5, 6, "cmd"});
        j += disk0 + pinRecord;
        // The CRC is taken over the pin record as well, so the commit fits whichever pin is passed
        // in. What the reader then objects to is the pin's meaning, not a checksum.
        j += frame(4, littleEndian(1) + littleEndian(crc32(j)));
        return readJournal(j);
    };
    const JournalReading later = journalWith(frame(7, pinPayload(0, "colour", "blue")) + frame(7, pinPayload(0, "serial", "S1")));
    ASSERT_EQ(later.problem, JournalProblem::none) << later.detail;
    ASSERT_EQ(later.journal.disks.size(), 1u);
    // The unknown field "colour" is dropped without damage, and the known one after it is still
    // read.
    EXPECT_EQ(later.journal.disks[0].pins, (std::vector<DiskPin>{{0, PinField::serial, "S1"}}));
    // Disk 2 has no disk record here. That makes the batch damaged, and as it is the only one,
    // disk 0 is lost with it.
    const JournalReading orphan = journalWith(frame(7, pinPayload(2, "serial", "S1")));
    ASSERT_TRUE(orphan.damage.has_value());
    EXPECT_TRUE(orphan.journal.disks.empty());
}

// The directory of the file records below; locateJournal accepts them only when it is given this
// same identity.
constexpr DirectoryIdentity here{8, 1, 77};

// The old content is kept whole, as it is needed to restore the file; of the new one a hash is
// enough. existsAfter keeps its default, so a test for a removed file has to clear it.
JournalFile replacedFile(const std::string& name, const std::string& oldContent, const std::string& newContent) {
    JournalFile f;
    f.directory = here;
    f.name = name;
    f.before = JournalFile::Before::content;
    f.oldContent = oldContent;
    f.newHash = sha256(newContent);
    return f;
}

JournalFile appendedFile(const std::string& oldContent, const std::string& newContent) {
    JournalFile f;
    f.directory = here;
    f.name = "vardock.dmp";
    f.before = JournalFile::Before::appendedTo;
    // Appending leaves the old bytes in the file, so length and hash are recorded instead of a
    // copy. Undo cuts the file back to this length, and the hash tells whether the part that
    // remains is still the old one.
    f.oldLength = oldContent.size();
    f.oldHash = sha256(oldContent);
    f.newHash = sha256(newContent);
    return f;
}

JournalFile newFile(const std::string& name, const std::string& content) {
    JournalFile f = replacedFile(name, "", content);
    // Before the run there was no file, so taking it back means removing it; the empty old content
    // is not a content to restore.
    f.before = JournalFile::Before::absent;
    return f;
}

TEST(UndoJournal, FilesAreReadBackAsTheyWereBeforeTheRun) {
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{});
    EXPECT_EQ(static_cast<int>(bytes[10]), 3);
    bytes += e.file(replacedFile("MBR_BACK.128", "good backup", "broken backup"));
    bytes += e.file(appendedFile("dump", "dump+more"));
    bytes += e.commit();
    // The same backup replaced again, and a file made: the first before, the last after.
    bytes += e.file(replacedFile("MBR_BACK.128", "broken backup", "third backup"));
    bytes += e.file(newFile("TRACK0.128", "track"));
    bytes += e.commit();
    // By itself this record says the file held "track" before. The reader must not take that over,
    // since the earlier record in batch 2 already says that there was no file before the run.
    JournalFile removed = replacedFile("TRACK0.128", "track", "");
    removed.existsAfter = false;
    bytes += e.file(removed);
    bytes += e.commit();
    bytes += e.end();

    const JournalReading r = readJournal(bytes);
    ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
    EXPECT_FALSE(r.damage.has_value());
    EXPECT_TRUE(r.journal.sectors.empty());
    ASSERT_EQ(r.journal.files.size(), 3u);
    EXPECT_EQ(r.journal.files[0], replacedFile("MBR_BACK.128", "good backup", "third backup"));
    EXPECT_EQ(r.journal.files[1], appendedFile("dump", "dump+more"));
    JournalFile madeAndRemoved = newFile("TRACK0.128", "track");
    madeAndRemoved.existsAfter = false;
    // A file that does not exist after the run has no content to recognise, so its hash is
    // expected empty even though the record was made with the hash of an empty string.
    madeAndRemoved.newHash = {};
    EXPECT_EQ(r.journal.files[2], madeAndRemoved);
    // Made and removed within one run: absent before and after, so there is nothing to undo,
    // although the journal has records of it.
    EXPECT_TRUE(unchangedByRun(r.journal.files[2]));
    EXPECT_FALSE(unchangedByRun(r.journal.files[0]));
}

// A file record whose payload does not read is damage like any other record's.
TEST(UndoJournal, ADamagedFileRecordKeepsTheBatchesBeforeIt) {
    JournalEncoder e;
    std::string bytes = e.header(JournalHeader{});
    bytes += e.file(replacedFile("MBR_BACK.128", "old", "new"));
    bytes += e.commit();
    for (const std::string& payload : {std::string(10, '\0'), std::string(16, '\0') + "\x00\x00" + std::string(40, '\0')}) {
        // Frame and commit carry correct CRCs, and the commit has number 2 because one batch comes
        // before it. The damage can therefore be found only by decoding the payload.
        std::string damaged = bytes + frame(8, payload);
        damaged += frame(4, littleEndian(2) + littleEndian(crc32(damaged)));
        const JournalReading r = readJournal(damaged);
        ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
        ASSERT_TRUE(r.damage.has_value());
        EXPECT_NE(r.damage->what.find("a damaged file record"), std::string::npos) << r.damage->what;
        EXPECT_EQ(r.journal.files.size(), 1u);
        EXPECT_EQ(r.journal.batches, 1u);
    }
}

TEST(UndoJournal, WhatUndoDoesWithAFile) {
    JournalFile removed = replacedFile("MBR_BACK.128", "old", "");
    removed.existsAfter = false;
    const struct {
        const char* what;
        JournalFile file;
        std::optional<std::string> now;
        FileUndo expected;
        // Checked in each case, even where undo would leave the file alone: the content to put
        // back follows from the record and the current bytes, independently of the decision.
        std::optional<std::string> putBack;  // what taking it back writes; nullopt: removed
    } cases[] = {
        {"replaced, as the run left it", replacedFile("M", "old", "new"), "new", FileUndo::putBack, "old"},
        {"replaced, old again", replacedFile("M", "old", "new"), "old", FileUndo::alreadyOld, "old"},
        {"replaced, changed since", replacedFile("M", "old", "new"), "newer", FileUndo::changedSince, "old"},
        {"replaced, removed since", replacedFile("M", "old", "new"), std::nullopt, FileUndo::changedSince, "old"},
        {"appended to", appendedFile("dump", "dump+more"), "dump+more", FileUndo::putBack, "dump"},
        {"appended to, cut back", appendedFile("dump", "dump+more"), "dump", FileUndo::alreadyOld, "dump"},
        {"appended to since", appendedFile("dump", "dump+more"), "dump+more+again", FileUndo::changedSince, "dump"},
        {"appended to, same length other bytes", appendedFile("dump", "dump+more"), "DUMP", FileUndo::changedSince, "DUMP"},
        {"made", newFile("M", "new"), "new", FileUndo::putBack, std::nullopt},
        {"made, gone again", newFile("M", "new"), std::nullopt, FileUndo::alreadyOld, std::nullopt},
        {"removed", removed, std::nullopt, FileUndo::putBack, "old"},
        {"removed, made again since", removed, "other", FileUndo::changedSince, "old"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decideFileUndo(c.file, c.now), c.expected) << c.what;
        // Only an appended file takes its result from the current bytes: "dump+more+again" cut to
        // the old length 4 is "dump". "DUMP" has that length too and comes back unchanged, but its
        // hash does not fit, which makes it changedSince.
        EXPECT_EQ(contentToPutBack(c.file, c.now.value_or("")), c.putBack) << c.what;
    }
}

TEST(UndoJournal, PlanAndStandingWithFiles) {
    Journal j;
    j.sectors = {sectorOf(0, 0, 'a', 'A')};
    j.disks = {imageDisk(0, "a.img", 1)};
    j.files = {replacedFile("MBR_BACK.128", "old", "new"), replacedFile("SAME", "same", "same")};
    const struct {
        std::string sector;
        // The flag says whether the look succeeded. True without content means the file is gone,
        // which counts as changed since the run; false means nothing is known about it, which
        // counts as unreadable.
        FileNow file;
        JournalStanding standing;
    } cases[] = {
        {std::string(512, 'A'), {true, "new"}, JournalStanding::applies},
        {std::string(512, 'a'), {true, "old"}, JournalStanding::takenBack},
        {std::string(512, 'A'), {true, "old"}, JournalStanding::partlyTakenBack},
        {std::string(512, 'A'), {true, "by hand"}, JournalStanding::changedSince},
        {std::string(512, 'A'), {true, std::nullopt}, JournalStanding::changedSince},
        {std::string(512, 'A'), {false, std::nullopt}, JournalStanding::unreadable},
    };
    for (const auto& c : cases) {
        // Sectors and files end up in one plan and are judged together: a sector as the run left
        // it next to a file already old gives partlyTakenBack.
        const UndoPlan plan = planUndo(
            j, [&](const JournalSector&) -> std::optional<std::string> { return c.sector; },
            [&](const JournalFile& f) {
                EXPECT_EQ(f.name, "MBR_BACK.128") << "a file the run left as it was needs no look";
                return c.file;
            });
        EXPECT_EQ(standingOf(plan), c.standing) << standingText(c.standing);
    }
}

TEST(UndoJournal, FilesAreFoundInTheirDirectory) {
    const std::vector<JournalDisk> present = {imageDisk(0, "a.img", 1)};
    Journal filesOnly;
    filesOnly.files = {replacedFile("MBR_BACK.128", "old", "new")};
    const auto where = locateJournal(filesOnly, present, here);
    ASSERT_TRUE(where.has_value());
    // A journal of files alone has no disks to map, so success is a map that is present but empty.
    // Callers have to test for the value, not for entries.
    EXPECT_TRUE(where->empty());
    EXPECT_FALSE(locateJournal(filesOnly, present, DirectoryIdentity{8, 1, 78}).has_value());
    EXPECT_FALSE(locateJournal(filesOnly, present, DirectoryIdentity{8, 2, 77}).has_value());
    // Without a known directory the files cannot be matched, even though the disk given is
    // present.
    EXPECT_FALSE(locateJournal(filesOnly, present, std::nullopt).has_value());

    Journal both = filesOnly;
    both.disks = {imageDisk(0, "a.img", 1)};
    EXPECT_EQ(locateJournal(both, present, here), (std::map<int, int>{{0, 0}}));
    // With disks and files in one journal both have to be found; the right directory does not make
    // up for a missing disk.
    EXPECT_FALSE(locateJournal(both, {}, here).has_value());
    // An empty journal matches nothing, although nothing in it is missing either.
    EXPECT_FALSE(locateJournal(Journal{}, present, here).has_value());
}

TEST(UndoJournal, FileNamesSortByTime) {
    // Time in UTC down to the microsecond, then the process id padded with zeros to seven digits.
    // The fixed widths make sorting by text the same as sorting by time.
    EXPECT_EQ(journalFileName(1765000000123456, 4242), "vardock-20251206-054640.123456-0004242.undo");
    EXPECT_EQ(journalTimeText(1765000000123456), "2025-12-06 05:46:40");
    EXPECT_EQ(journalTimeText(0), "1970-01-01 00:00:00");
    // 2000 is divisible by 400, so it is a leap year in spite of being a full century.
    EXPECT_EQ(journalTimeText(951782400000000), "2000-02-29 00:00:00");
    // The later microsecond wins over the much larger process id, since the time stands first in
    // the name.
    EXPECT_LT(journalFileName(1765000000123456, 9999999), journalFileName(1765000000123457, 1));
    EXPECT_TRUE(isJournalFileName(journalFileName(1, 1)));
    EXPECT_FALSE(isJournalFileName("notes.txt"));
}

// The journals kept are the newest by modification time, whatever their names say.
TEST(UndoJournal, PruningGoesByModificationTime) {
    constexpr std::int64_t minute = 60LL * 1000000;
    const std::int64_t now = 1765000000000000;
    // Names far in the future but with old file times, as a wrong clock would leave them. Sorting
    // by name would keep exactly these and remove the journals of recent runs.
    const std::string future = "vardock-20991231-000000.000000-0000001.undo";
    const std::string future2 = "vardock-20991231-000001.000000-0000001.undo";
    const std::string future3 = "vardock-20991231-000002.000000-0000001.undo";
    const std::string before = journalFileName(now - 10 * minute, 2);  // the run before this one
    const std::string running = journalFileName(now, 3);
    const struct {
        const char* name;
        std::vector<JournalFileTime> journals;
        std::string running;
        std::vector<std::string> removed;
    } cases[] = {
        {"the oldest by time go, not the lowest names",
         {{future, now - 300 * minute}, {future2, now - 200 * minute}, {future3, now - 100 * minute},
          {before, now - 10 * minute}, {running, now}},
         running, {future2, future}},
        {"a clock set back: the newest names are the oldest files, the run before stays",
         {{before, now + 5 * minute}, {running, now + 6 * minute}, {future, now - 90 * minute}, {future2, now - 80 * minute}},
         running, {future}},
        {"none younger than an hour goes",
         {{future, now - 59 * minute}, {future2, now - 58 * minute}, {future3, now - 57 * minute}, {before, now - 56 * minute}},
         running, {}},
        {"nor the running run's journal, in a file made long ago",
         {{running, now - 600 * minute}, {future, now - 300 * minute}, {future2, now - 200 * minute}, {future3, now - 100 * minute}},
         running, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(journalsToRemove(c.journals, 3, now, c.running), c.removed) << c.name;
        // With as many to keep as there are journals, nothing goes, however old they are.
        EXPECT_TRUE(journalsToRemove(c.journals, c.journals.size(), now, c.running).empty()) << c.name;
    }
}

} // namespace
} // namespace vardock

namespace vardock {
namespace {

// A journal written into a file made ahead keeps the file's zero bytes after its records.
TEST(UndoJournal, ZerosAfterTheRecordsAreNoRecords) {
    for (bool ended : {true, false}) {
        // The zeros must not be read as a record of length 0, nor reported as damage, and whether
        // the run ended has to come from the records before them.
        const std::string bytes = twoBatches(ended).bytes + std::string(65536, '\0');
        const JournalReading r = readJournal(bytes);
        ASSERT_EQ(r.problem, JournalProblem::none) << r.detail;
        EXPECT_EQ(r.journal.sectors.size(), 3u);
        EXPECT_EQ(r.journal.ended, ended);
    }
    EXPECT_EQ(readJournal(std::string(65536, '\0')).problem, JournalProblem::notAJournal);
    EXPECT_TRUE(isSpareFileName(spareFileName(1765000000123456, 7)));
    // A spare file shares the form of the name but not the ending. Were it taken for a journal,
    // files without records would be read and would count when old journals are pruned.
    EXPECT_FALSE(isJournalFileName(spareFileName(1765000000123456, 7)));
    EXPECT_EQ(spareFileName(1765000000123456, 7), "vardock-20251206-054640.123456-0000007.spare");
}

} // namespace
} // namespace vardock
