/*
 * Encodes and decodes the undo journal: a header, then CRC-framed records in batches that a commit
 * or end record closes. JournalEncoder keeps a running CRC of what it produces, so its strings
 * must reach the file in the order they were made, header first. JournalReader follows the same
 * chain: records gather in a Pending and enter the Journal only when the batch end matches in
 * sequence and CRC. Whatever follows the last good batch is examined only to tell a torn tail from
 * damage with commits after it. Both sides spell out the byte layout separately, so a field
 * changed in one must change in the other.
 */
#include "disk/undo_journal.h"

#include <algorithm>

#include "core/text.h"

namespace vardock {

namespace {

// These numbers are stored in the file, so giving one a new meaning would misread journals already
// written. readRecord skips a number it does not know.
enum RecordType : std::uint8_t {
    diskRecord = 1,
    sectorRecord = 2,
    rewriteRecord = 3,
    commitRecord = 4,
    endRecord = 5,
    loopBackingRecord = 6,  // follows the disk record of a loop device
    pinRecord = 7,          // follows the disk record of a pinned disk, one per pin
    fileRecord = 8,
};

constexpr std::size_t sectorBytes = 512;
// 28 bytes, of which the last 12 are the start time and the process ID; readHeader counts back by
// those 12 to find its fields.
constexpr std::size_t fixedHeaderBytes = 8 + 2 + 2 + 4 + 8 + 4;  // up to the command line
constexpr std::size_t recordFrameBytes = 4 + 1 + 4;               // length, type, CRC
// Far above what the program writes (a disk record of two 64 KiB texts is the longest).
constexpr std::size_t largestRecordPayload = 1 << 20;
constexpr std::size_t largestHeader = 1 << 20;

// ---- writing ---------------------------------------------------------------------------

void putInteger(std::string& out, std::uint64_t value, int bytes) {
    // Lowest byte first: 1234h in 2 bytes becomes 34h 12h. Bits above the given width are dropped
    // silently.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& text, int lengthBytes) {
    // The length is not checked against its width, so a caller has to shorten the text first:
    // 65536 bytes behind a 2-byte length would be announced as 0.
    putInteger(out, text.size(), lengthBytes);
    out += text;
}

void putDigest(std::string& out, const Sha256Digest& digest) {
    out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// ---- reading ---------------------------------------------------------------------------

// Reads values off a span of bytes; any read past the end makes it fail for good.
class Cursor {
public:
    // Keeps only a view, so the bytes must outlive the cursor.
    explicit Cursor(std::string_view bytes) : rest(bytes) {}
    std::uint64_t integer(int bytes) {
        if (!take(static_cast<std::size_t>(bytes))) return 0;
        std::uint64_t value = 0;
        // The cast to an unsigned byte keeps a char of 80h or more from sign-extending over the
        // higher bytes.
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(taken[static_cast<std::size_t>(i)])} << (8 * i);
        return value;
    }
    std::string text(int lengthBytes) {
        // When the length itself cannot be read, integer gives 0, and take still refuses because
        // good is already false.
        const std::size_t length = static_cast<std::size_t>(integer(lengthBytes));
        return take(length) ? std::string(taken) : std::string();
    }
    std::string bytes(std::size_t count) { return take(count) ? std::string(taken) : std::string(); }
    Sha256Digest digest() {
        Sha256Digest d {};
        if (take(d.size())) std::copy(taken.begin(), taken.end(), d.begin());
        return d;
    }
    bool ok() const { return good; }

private:
    // Failure is sticky: later reads yield zeros or empty values, so a caller can read a whole
    // payload and ask ok() once at the end.
    bool take(std::size_t count) {
        if (!good || count > rest.size()) {
            good = false;
            taken = {};
            return false;
        }
        taken = rest.substr(0, count);
        rest.remove_prefix(count);
        return true;
    }
    std::string_view rest;
    std::string_view taken;
    bool good = true;
};

// The position must not lie past the end, where substr throws; callers check the length first.
std::uint32_t readU32(std::string_view bytes, std::size_t at) {
    Cursor c(bytes.substr(at, 4));
    return static_cast<std::uint32_t>(c.integer(4));
}

// A record whose frame and CRC are whole.
struct Frame {
    std::uint8_t type = 0;
    // Points into the buffer the frame was found in, so it is valid only until that buffer is
    // changed or refilled.
    std::string_view payload;
    std::size_t size = 0;  // of the whole record
};

bool endsBatch(std::uint8_t type) { return type == commitRecord || type == endRecord; }

// The record at offset of the bytes, if it is whole there.
std::optional<Frame> frameIn(std::string_view bytes, std::size_t offset) {
    // Once the offset is known to lie within the bytes, subtracting it cannot wrap, as adding an
    // untested length to it could.
    if (offset > bytes.size() || bytes.size() - offset < recordFrameBytes) return std::nullopt;
    const std::uint64_t length = readU32(bytes, offset);
    if (length > bytes.size() - offset - recordFrameBytes) return std::nullopt;
    // The CRC covers length, type and payload. For a commit's 8-byte payload the body is 13 bytes,
    // the CRC stands at offset + 13 and the whole record takes 17.
    const std::size_t body = 5 + static_cast<std::size_t>(length);
    if (crc32(bytes.substr(offset, body)) != readU32(bytes, offset + body)) return std::nullopt;
    return Frame{static_cast<std::uint8_t>(bytes[offset + 4]), bytes.substr(offset + 5, static_cast<std::size_t>(length)),
                 body + 4};
}

// The sequence number of a commit record; 0 for the end of the run, which has none.
std::uint32_t sequenceOf(const Frame& frame) {
    // The encoder numbers its commits from 1, so 0 matches none of them.
    if (frame.type != commitRecord) return 0;
    Cursor c(frame.payload);
    return static_cast<std::uint32_t>(c.integer(4));
}

// Lets JournalReader work on a journal already in memory; it does not own the bytes.
class ViewBytes : public JournalBytes {
public:
    explicit ViewBytes(std::string_view bytes) : view(bytes) {}
    std::uint64_t size() const override { return view.size(); }
    bool read(std::uint64_t offset, std::size_t count, std::string& into) override {
        // A range that does not fit whole fails and leaves the output untouched; there are no
        // short reads.
        if (offset > view.size() || count > view.size() - offset) return false;
        into.assign(view.substr(static_cast<std::size_t>(offset), count));
        return true;
    }

private:
    std::string_view view;
};

JournalReading refused(JournalProblem problem, std::string detail) {
    // Starts from a fresh reading, so a refusal carries no journal contents, even when batches
    // were read before it.
    JournalReading r;
    r.problem = problem;
    r.detail = std::move(detail);
    return r;
}

// The records read since the last commit, applied to the journal when a commit comes.
struct Pending {
    // Disks wait here until the commit, which lets the loop and pin records that follow still be
    // attached to them.
    std::vector<JournalDisk> disks;
    std::vector<JournalSector> sectors;
    struct Rewrite {
        int disk;
        std::uint64_t sector;
        Sha256Digest hash;
    };
    // In file order: 0 disk, 1 sector, 2 rewrite, 3 file, with the index into its list.
    std::vector<std::pair<int, std::size_t>> order;
    std::vector<Rewrite> rewrites;
    std::vector<JournalFile> files;
};

JournalFile* findFile(Journal& journal, const JournalFile& file) {
    for (auto& f : journal.files) {
        // Directory and name together identify a file; the same name in another directory is a
        // separate entry.
        if (f.directory == file.directory && f.name == file.name) return &f;
    }
    return nullptr;
}

JournalSector* findSector(Journal& journal, int disk, std::uint64_t sector) {
    for (auto& s : journal.sectors) {
        if (s.disk == disk && s.sector == sector) return &s;
    }
    return nullptr;
}

bool knownDisk(const Journal& journal, int disk) {
    return std::any_of(journal.disks.begin(), journal.disks.end(), [&](const JournalDisk& d) { return d.number == disk; });
}

// Applies the pending records; an empty text, or what makes them inconsistent, with the
// journal left as it was.
std::string applyPending(Journal& journal, Pending& pending) {
    // The batch only appends disks and sectors, so the old counts suffice to cut them off again.
    // Changed hashes and files need saved copies.
    const std::size_t disksBefore = journal.disks.size();
    const std::size_t sectorsBefore = journal.sectors.size();
    // Sectors recorded before the batch, by index, with their hashes before it.
    std::vector<std::pair<std::size_t, Sha256Digest>> hashesBefore;
    // File entries are overwritten in place, so the whole list is copied, but only when the batch
    // has file records.
    const std::vector<JournalFile> filesBefore = pending.files.empty() ? std::vector<JournalFile>{} : journal.files;
    const auto inconsistent = [&](std::string problem) {
        // Undone newest first. A sector whose hash went from A to B to C has A and B saved;
        // restoring B and then A leaves the hash from before the batch.
        for (auto it = hashesBefore.rbegin(); it != hashesBefore.rend(); ++it) journal.sectors[it->first].newHash = it->second;
        journal.disks.resize(disksBefore);
        journal.sectors.resize(sectorsBefore);
        if (!pending.files.empty()) journal.files = filesBefore;
        return problem;
    };
    const auto rehash = [&](JournalSector& known, const Sha256Digest& hash) {
        const auto index = static_cast<std::size_t>(&known - journal.sectors.data());
        // Saved by index because push_back may move the list. A sector added by this batch needs
        // no saved hash, as the resize drops it.
        if (index < sectorsBefore) hashesBefore.emplace_back(index, known.newHash);
        known.newHash = hash;
    };
    // File order matters: it decides which hash of a sector is the last, and it exposes a sector
    // that comes before its disk or a rewrite before its sector.
    for (const auto& [kind, index] : pending.order) {
        if (kind == 0) {
            const JournalDisk& d = pending.disks[index];
            if (knownDisk(journal, d.number)) return inconsistent("disk " + std::to_string(d.number) + " is recorded twice");
            journal.disks.push_back(d);
        } else if (kind == 1) {
            const JournalSector& s = pending.sectors[index];
            if (!knownDisk(journal, s.disk)) return inconsistent("a sector of an unrecorded disk " + std::to_string(s.disk));
            if (JournalSector* known = findSector(journal, s.disk, s.sector)) {
                // Only the hash is renewed. The old bytes stay those of the first record, so
                // undoing goes back to the earliest recorded content.
                rehash(*known, s.newHash);
            } else {
                journal.sectors.push_back(s);
            }
        } else if (kind == 3) {
            const JournalFile& f = pending.files[index];
            if (JournalFile* known = findFile(journal, f)) {
                // Only the state after is renewed; the state before stays that of the first
                // record, so a file first recorded as absent remains so when it is recorded again.
                known->existsAfter = f.existsAfter;
                known->newHash = f.newHash;
            } else {
                journal.files.push_back(f);
            }
        } else {
            const Pending::Rewrite& w = pending.rewrites[index];
            JournalSector* known = findSector(journal, w.disk, w.sector);
            if (known == nullptr) return inconsistent("a sector written again that was never recorded");
            rehash(*known, w.hash);
        }
    }
    // Cleared only on success. After a failure closeBatch marks the damage as confirmed, and no
    // further batch is applied.
    pending = Pending{};
    return {};
}

bool readFileRecord(Cursor& c, JournalFile& f) {
    f.directory.major = static_cast<std::uint32_t>(c.integer(4));
    f.directory.minor = static_cast<std::uint32_t>(c.integer(4));
    f.directory.inode = c.integer(8);
    f.name = c.text(2);
    // The encoder writes this byte by casting JournalFile::Before, so the enumerators must keep
    // the values tested here. Anything above 2 falls into the last branch and is rejected by the
    // final check.
    const auto before = c.integer(1);
    if (before == 1) {
        f.before = JournalFile::Before::content;
        f.oldContent = c.text(4);
    } else if (before == 2) {
        f.before = JournalFile::Before::appendedTo;
        f.oldLength = c.integer(8);
        f.oldHash = c.digest();
    } else {
        f.before = JournalFile::Before::absent;
    }
    const auto after = c.integer(1);
    f.existsAfter = after == 1;
    // The digest is present even when the file does not exist afterwards, so it is read in either
    // case.
    f.newHash = c.digest();
    return c.ok() && before <= 2 && after <= 1 && !f.name.empty();
}

// Reads one record into pending; an empty text, or what is wrong with its payload.
std::string readRecord(const Frame& frame, Pending& pending) {
    // The fields must be read in the order in which JournalEncoder writes them, since nothing in
    // the payload marks where one ends.
    Cursor c(frame.payload);
    switch (frame.type) {
    case diskRecord: {
        JournalDisk d;
        d.number = static_cast<int>(c.integer(1));
        const auto kind = c.integer(1);
        d.kind = kind == 1 ? JournalDisk::Kind::blockDevice : JournalDisk::Kind::imageFile;
        d.path = c.text(2);
        d.major = static_cast<std::uint32_t>(c.integer(4));
        d.minor = static_cast<std::uint32_t>(c.integer(4));
        d.inode = c.integer(8);
        d.sizeBytes = c.integer(8);
        d.logicalSectorSize = static_cast<std::uint32_t>(c.integer(4));
        d.serial = c.text(2);
        // One check after the reads is enough, because a short payload leaves the cursor failed.
        // Disk numbers run from 0 to 3.
        if (!c.ok() || kind > 1 || d.number > 3) return "a damaged disk record";
        pending.order.emplace_back(0, pending.disks.size());
        pending.disks.push_back(std::move(d));
        return {};
    }
    case sectorRecord: {
        JournalSector s;
        s.disk = static_cast<int>(c.integer(1));
        s.sector = c.integer(8);
        // No length precedes these bytes; the encoder brings them to exactly 512.
        s.oldBytes = c.bytes(sectorBytes);
        s.newHash = c.digest();
        if (!c.ok()) return "a damaged sector record";
        pending.order.emplace_back(1, pending.sectors.size());
        pending.sectors.push_back(std::move(s));
        return {};
    }
    case loopBackingRecord: {
        const auto number = static_cast<int>(c.integer(1));
        LoopBacking b;
        b.major = static_cast<std::uint32_t>(c.integer(4));
        b.minor = static_cast<std::uint32_t>(c.integer(4));
        b.inode = c.integer(8);
        b.offset = c.integer(8);
        b.sizeLimit = c.integer(8);
        // Only disks of the pending batch are searched, so the disk record has to come earlier in
        // the same batch. Going from the back finds the latest one with that number.
        const auto disk = std::find_if(pending.disks.rbegin(), pending.disks.rend(),
                                       [number](const JournalDisk& d) { return d.number == number; });
        if (!c.ok() || disk == pending.disks.rend()) return "a damaged record of a loop device's file";
        disk->backing = b;
        return {};
    }
    case pinRecord: {
        const auto number = static_cast<int>(c.integer(1));
        const std::string field = c.text(1);
        DiskPin pin;
        pin.disk = number;
        pin.value = c.text(2);
        const auto disk = std::find_if(pending.disks.rbegin(), pending.disks.rend(),
                                       [number](const JournalDisk& d) { return d.number == number; });
        if (!c.ok() || disk == pending.disks.rend()) return "a damaged pin record";
        // A field of a later version is passed over.
        if (const std::optional<PinField> known = pinFieldNamed(field)) {
            pin.field = *known;
            disk->pins.push_back(std::move(pin));
        }
        return {};
    }
    case rewriteRecord: {
        Pending::Rewrite w {};
        w.disk = static_cast<int>(c.integer(1));
        w.sector = c.integer(8);
        w.hash = c.digest();
        if (!c.ok()) return "a damaged record of a sector written again";
        pending.order.emplace_back(2, pending.rewrites.size());
        pending.rewrites.push_back(w);
        return {};
    }
    case fileRecord: {
        JournalFile f;
        if (!readFileRecord(c, f)) return "a damaged file record";
        pending.order.emplace_back(3, pending.files.size());
        pending.files.push_back(std::move(f));
        return {};
    }
    // A skipped record still counts in the file's CRC, so the commit after it chains correctly.
    default:
        return {};  // a record of a later minor version
    }
}

// The header, read whole into bytes, where the records begin.
JournalReading readHeader(JournalBytes& file, std::string& bytes) {
    // The smallest header has 36 bytes: 28 fixed ones, the 4-byte length of an empty command line
    // and the 4-byte CRC.
    if (file.size() < fixedHeaderBytes + 8 || !file.read(0, fixedHeaderBytes, bytes) ||
        bytes.substr(0, journalMagic.size()) != journalMagic) {
        return refused(JournalProblem::notAJournal, "not a Vardock undo journal");
    }
    Cursor c(std::string_view(bytes).substr(journalMagic.size()));
    JournalReading reading;
    JournalHeader& h = reading.journal.header;
    h.major = static_cast<std::uint16_t>(c.integer(2));
    h.minor = static_cast<std::uint16_t>(c.integer(2));
    // The version is judged before the length and the CRC, so a newer format is reported as such
    // even if the rest of its header is laid out differently.
    if (h.major > journalMajorVersion) {
        return refused(JournalProblem::newerVersion,
                       "journal format " + std::to_string(h.major) + "." + std::to_string(h.minor) +
                           " is newer than this Vardock reads (" + std::to_string(journalMajorVersion) + ".x)");
    }
    if (h.major != journalMajorVersion) return refused(JournalProblem::notAJournal, "not a Vardock undo journal");
    const auto headerLength = static_cast<std::size_t>(c.integer(4));
    // No CRC has vouched for this length yet, so it is bounded before it decides how much is read
    // into memory.
    if (headerLength < fixedHeaderBytes + 8 || headerLength > largestHeader || headerLength > file.size()) {
        return refused(JournalProblem::damaged, "the header is cut short or damaged");
    }
    // Read again from byte 0, because the header's CRC covers the fixed part too.
    if (!file.read(0, headerLength, bytes)) return refused(JournalProblem::damaged, "the header cannot be read");
    if (crc32(std::string_view(bytes).substr(0, headerLength - 4)) != readU32(bytes, headerLength - 4)) {
        return refused(JournalProblem::damaged, "the header is damaged (CRC)");
    }
    // Runs from the start time at byte 16 up to the CRC. With a 10-byte command line the header
    // has 46 bytes and this view 26: 8 + 4 + 4 + 10.
    Cursor fields(std::string_view(bytes).substr(fixedHeaderBytes - 12, headerLength - 4 - (fixedHeaderBytes - 12)));
    h.startMicroseconds = static_cast<std::int64_t>(fields.integer(8));
    h.processId = static_cast<std::uint32_t>(fields.integer(4));
    h.commandLine = fields.text(4);
    if (!fields.ok()) return refused(JournalProblem::damaged, "the header is damaged");
    return reading;
}

// Reads the records after the header one at a time. Batches are taken as their commits come;
// past a batch that does not read back, the records are only looked at for commits that show
// whether the damage is a torn last batch or lies before later records.
class JournalReader {
public:
    explicit JournalReader(JournalBytes& source) : file(source) {}

    JournalReading read() {
        std::string header;
        JournalReading reading = readHeader(file, header);
        if (reading.problem != JournalProblem::none) return reading;
        // Includes the header's own CRC bytes, as JournalEncoder::header does; the first commit
        // chains to this value.
        fileCrc = crc32(header);
        offset = batchStart = header.size();
        // The helpers fill the local reading through this pointer, which is valid only while this
        // call runs.
        journal = &reading.journal;
        while (offset < file.size()) {
            const std::optional<Frame> frame = nextFrame();
            // A failed read refuses the whole journal, whereas a record that is cut short or fails
            // its CRC merely ends the loop and keeps the batches read so far.
            if (unreadable) return refused(JournalProblem::damaged, "the file cannot be read at byte " + std::to_string(offset));
            if (!frame) break;
            // Must run before the CRC and the offset move on: a commit holds the CRC of the bytes
            // before it, and the messages name the record's start.
            take(*frame);
            fileCrc = crc32(std::string_view(record).substr(0, frame->size), fileCrc);
            offset += frame->size;
        }
        if (offset < file.size()) {
            const std::uint64_t after = file.size() - offset;
            // The tail is read into memory in one piece, so its size is limited first.
            if (after > journalTailLimit) {
                return refused(JournalProblem::damaged, "longer than its records: " + std::to_string(after) +
                                                            " bytes after byte " + std::to_string(offset));
            }
            std::string tail;
            if (!file.read(offset, static_cast<std::size_t>(after), tail)) {
                return refused(JournalProblem::damaged, "the file cannot be read at byte " + std::to_string(offset));
            }
            lookPastLastRecord(tail);
        }
        // Damage that no commit follows lies in records that were never acted on.
        if (damage && confirmed) reading.damage = std::move(damage);
        // Records still pending here had no commit and are dropped; the journal holds complete
        // batches only.
        return reading;
    }

private:
    // The whole record at offset into record, or nullopt where none is.
    std::optional<Frame> nextFrame() {
        const std::uint64_t left = file.size() - offset;
        if (left < recordFrameBytes) return std::nullopt;
        // Length and type come first, so that the length can be bounded before the whole record is
        // read.
        if (!file.read(offset, 5, record)) {
            unreadable = true;
            return std::nullopt;
        }
        const std::uint64_t length = readU32(record, 0);
        if (length > largestRecordPayload || length > left - recordFrameBytes) return std::nullopt;
        if (!file.read(offset, static_cast<std::size_t>(length) + recordFrameBytes, record)) {
            unreadable = true;
            return std::nullopt;
        }
        // The payload points into record, so the frame must be used up before the next call
        // refills it.
        return frameIn(record, 0);
    }

    // Moves through three states. Without damage, batches are applied; with damage suspected,
    // records are skipped until a batch end confirms it; once confirmed, a further batch end only
    // sets laterRecords. Since confirmed is set only when damage holds a value, damage can be
    // dereferenced wherever confirmed is true.
    void take(const Frame& frame) {
        if (confirmed) {
            if (endsBatch(frame.type)) damage->laterRecords = true;
            return;
        }
        if (journal->ended) {
            suspect(offset, "records after the end of the run");
            confirmed = true;
            damage->laterRecords = true;
            return;
        }
        if (endsBatch(frame.type)) {
            if (damage) {
                confirm(frame);
            } else {
                closeBatch(frame);
            }
        } else if (!damage) {
            if (std::string problem = readRecord(frame, pending); !problem.empty()) {
                suspect(offset, problem + " at byte " + std::to_string(offset));
            }
        }
    }

    void closeBatch(const Frame& frame) {
        Cursor c(frame.payload);
        // An end record has no sequence number, only the CRC, so it is given the expected number
        // and passes the comparison below.
        const std::uint32_t sequence = frame.type == commitRecord ? static_cast<std::uint32_t>(c.integer(4)) : journal->batches + 1;
        const std::uint32_t chained = static_cast<std::uint32_t>(c.integer(4));
        // The CRC chains over everything before this record, so it also reveals a record that is
        // missing whole, which the CRCs of the remaining records cannot show.
        if (!c.ok() || chained != fileCrc || sequence != journal->batches + 1) {
            // The mismatch does not tell which record is wrong, so the damage is placed at the
            // start of the batch.
            suspect(batchStart, "records are missing or damaged before byte " + std::to_string(offset) + " (file CRC " +
                                    hexNumber(fileCrc) + ")");
            confirmed = true;
            return;
        }
        if (std::string problem = applyPending(*journal, pending); !problem.empty()) {
            suspect(batchStart, problem);
            confirmed = true;
            return;
        }
        // Raised only after the batch was applied, so the next commit is expected to carry this
        // count plus 1. An end record leaves it alone.
        if (frame.type == commitRecord) ++journal->batches;
        journal->ended = frame.type == endRecord;
        batchStart = offset + frame.size;
    }

    // Past the last whole record: a batch cut short, zero bytes, or a damaged record with
    // commits after it.
    void lookPastLastRecord(std::string_view tail) {
        // Offset 0 is where nextFrame found no whole record, so the search starts one byte on. It
        // goes byte by byte because a damaged length cannot tell where the next record begins.
        for (std::size_t at = 1; at + recordFrameBytes <= tail.size(); ++at) {
            if (!endsBatch(static_cast<std::uint8_t>(tail[at + 4]))) continue;
            const std::optional<Frame> frame = frameIn(tail, at);
            if (!frame) continue;
            if (!damage) suspect(offset, "a damaged record at byte " + std::to_string(offset));
            if (confirmed) {
                damage->laterRecords = true;
                return;
            }
            confirm(*frame);
            if (damage->laterRecords) return;
            // Together with the loop's ++at this resumes right behind the frame: after a 17-byte
            // commit at 20 comes 37.
            at += frame->size - 1;
        }
    }

    void suspect(std::uint64_t at, std::string what) {
        // The first suspicion is kept, so the report names the earliest damage.
        if (!damage) damage = JournalDamage{at, std::move(what), false};
    }

    // The first commit after the damage: the damaged batch's own, or a later one.
    void confirm(const Frame& frame) {
        confirmed = true;
        // With 3 batches applied, commit 4 closes the damaged batch itself and leaves this false;
        // commit 5 or an end record shows that the run went on.
        damage->laterRecords = frame.type != commitRecord || sequenceOf(frame) != journal->batches + 1;
    }

    JournalBytes& file;
    Journal* journal = nullptr;
    std::string record;  // the bytes of the record read last
    std::uint64_t offset = 0;
    std::uint64_t batchStart = 0;
    // Covers the bytes before offset, header included.
    std::uint32_t fileCrc = 0;
    Pending pending;
    std::optional<JournalDamage> damage;
    bool confirmed = false;  // a commit follows the damage
    bool unreadable = false;
};

} // namespace

std::string JournalEncoder::record(std::uint8_t type, const std::string& payload) {
    std::string out;
    putInteger(out, payload.size(), 4);
    out += static_cast<char>(type);
    out += payload;
    putInteger(out, crc32(out), 4);
    // The record's own CRC bytes are included, as the reader runs its CRC over the whole record
    // too.
    fileCrc = crc32(out, fileCrc);
    return out;
}

std::string JournalEncoder::header(const JournalHeader& h) {
    std::string out(journalMagic);
    putInteger(out, h.major, 2);
    putInteger(out, h.minor, 2);
    // Counts the whole header: the fixed part, the command line's 4-byte length, its text and the
    // final CRC.
    putInteger(out, fixedHeaderBytes + 4 + h.commandLine.size() + 4, 4);
    putInteger(out, static_cast<std::uint64_t>(h.startMicroseconds), 8);
    putInteger(out, h.processId, 4);
    putText(out, h.commandLine, 4);
    putInteger(out, crc32(out), 4);
    fileCrc = crc32(out, fileCrc);
    return out;
}

std::string JournalEncoder::disk(const JournalDisk& d) {
    std::string payload;
    putInteger(payload, static_cast<std::uint64_t>(d.number), 1);
    putInteger(payload, static_cast<std::uint64_t>(d.kind), 1);
    // 65535 bytes is the most that a 2-byte length can announce; a longer path is cut.
    putText(payload, d.path.substr(0, 0xFFFF), 2);
    putInteger(payload, d.major, 4);
    putInteger(payload, d.minor, 4);
    putInteger(payload, d.inode, 8);
    putInteger(payload, d.sizeBytes, 8);
    putInteger(payload, d.logicalSectorSize, 4);
    putText(payload, d.serial.substr(0, 0xFFFF), 2);
    // The disk record goes first, because the reader attaches the loop and pin records to a disk
    // it has already seen.
    std::string records = record(diskRecord, payload);
    if (d.backing) {
        std::string backing;
        putInteger(backing, static_cast<std::uint64_t>(d.number), 1);
        putInteger(backing, d.backing->major, 4);
        putInteger(backing, d.backing->minor, 4);
        putInteger(backing, d.backing->inode, 8);
        putInteger(backing, d.backing->offset, 8);
        putInteger(backing, d.backing->sizeLimit, 8);
        records += record(loopBackingRecord, backing);
    }
    for (const DiskPin& pin : d.pins) {
        std::string pinned;
        putInteger(pinned, static_cast<std::uint64_t>(d.number), 1);
        putText(pinned, pinFieldName(pin.field), 1);
        putText(pinned, pin.value.substr(0, 0xFFFF), 2);
        records += record(pinRecord, pinned);
    }
    return records;
}

std::string JournalEncoder::sector(const JournalSector& s) {
    std::string payload;
    putInteger(payload, static_cast<std::uint64_t>(s.disk), 1);
    putInteger(payload, s.sector, 8);
    std::string old = s.oldBytes;
    // Shorter content is filled with zeros and longer content cut, since the reader takes exactly
    // 512 bytes.
    old.resize(sectorBytes, '\0');
    payload += old;
    putDigest(payload, s.newHash);
    return record(sectorRecord, payload);
}

std::string JournalEncoder::rewrite(int disk, std::uint64_t sector, const Sha256Digest& newHash) {
    std::string payload;
    putInteger(payload, static_cast<std::uint64_t>(disk), 1);
    putInteger(payload, sector, 8);
    putDigest(payload, newHash);
    return record(rewriteRecord, payload);
}

std::string JournalEncoder::file(const JournalFile& f) {
    std::string payload;
    putInteger(payload, f.directory.major, 4);
    putInteger(payload, f.directory.minor, 4);
    putInteger(payload, f.directory.inode, 8);
    putText(payload, f.name.substr(0, 0xFFFF), 2);
    putInteger(payload, static_cast<std::uint64_t>(f.before), 1);
    // The fields that follow depend on the byte just written; for an absent file none do.
    if (f.before == JournalFile::Before::content) putText(payload, f.oldContent, 4);
    if (f.before == JournalFile::Before::appendedTo) {
        putInteger(payload, f.oldLength, 8);
        putDigest(payload, f.oldHash);
    }
    putInteger(payload, f.existsAfter ? 1 : 0, 1);
    // A digest is written even for a file that is gone, zeros in that case, to keep the record's
    // layout the same.
    putDigest(payload, f.existsAfter ? f.newHash : Sha256Digest{});
    return record(fileRecord, payload);
}

std::string JournalEncoder::commit() {
    std::string payload;
    // The first commit gets number 1. The CRC stored is the one before this record; record() then
    // adds the commit itself, so the next commit chains over it.
    putInteger(payload, ++commits, 4);
    putInteger(payload, fileCrc, 4);
    return record(commitRecord, payload);
}

// The commit count stays as it is, so a batch written over the end takes the next number in
// sequence.
std::string JournalEncoder::end() {
    std::string payload;
    putInteger(payload, fileCrc, 4);
    // The file's CRC stays that of the records before the end: a batch that comes after all
    // is written over the end and chains to them.
    const std::uint32_t before = fileCrc;
    std::string out = record(endRecord, payload);
    fileCrc = before;
    return out;
}

JournalReading readJournal(JournalBytes& bytes) { return JournalReader(bytes).read(); }

JournalReading readJournal(std::string_view bytes) {
    // Needed only during the call, because the journal holds its own copies of the texts and
    // sector bytes.
    ViewBytes view(bytes);
    return readJournal(view);
}

} // namespace vardock
