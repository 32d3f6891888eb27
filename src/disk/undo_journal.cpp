#include "disk/undo_journal.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/text.h"

namespace vardock {

namespace {

enum RecordType : std::uint8_t { diskRecord = 1, sectorRecord = 2, rewriteRecord = 3, commitRecord = 4, endRecord = 5 };

constexpr std::size_t sectorBytes = 512;
constexpr std::size_t fixedHeaderBytes = 8 + 2 + 2 + 4 + 8 + 4;  // up to the command line
constexpr std::size_t recordFrameBytes = 4 + 1 + 4;               // length, type, CRC

// ---- writing ---------------------------------------------------------------------------

void putInteger(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& text, int lengthBytes) {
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
    explicit Cursor(std::string_view bytes) : rest(bytes) {}
    std::uint64_t integer(int bytes) {
        if (!take(static_cast<std::size_t>(bytes))) return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(taken[static_cast<std::size_t>(i)])} << (8 * i);
        return value;
    }
    std::string text(int lengthBytes) {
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

std::uint32_t readU32(std::string_view bytes, std::size_t at) {
    Cursor c(bytes.substr(at, 4));
    return static_cast<std::uint32_t>(c.integer(4));
}

// A record whose frame and CRC are whole, at offset of the file.
struct Frame {
    std::uint8_t type = 0;
    std::string_view payload;
    std::size_t size = 0;  // of the whole record
};

std::optional<Frame> frameAt(std::string_view bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < recordFrameBytes) return std::nullopt;
    const std::uint64_t length = readU32(bytes, offset);
    if (length > bytes.size() - offset - recordFrameBytes) return std::nullopt;
    const std::size_t body = 5 + static_cast<std::size_t>(length);
    if (crc32(bytes.substr(offset, body)) != readU32(bytes, offset + body)) return std::nullopt;
    return Frame{static_cast<std::uint8_t>(bytes[offset + 4]), bytes.substr(offset + 5, static_cast<std::size_t>(length)),
                 body + 4};
}

// Past a record that is cut short or fails its CRC: a run that was stopped while appending
// leaves such a tail, never followed by a commit; a commit after it means the file is damaged.
bool commitFollows(std::string_view bytes, std::size_t from) {
    for (std::size_t at = from; at + recordFrameBytes <= bytes.size(); ++at) {
        const std::uint8_t type = static_cast<std::uint8_t>(bytes[at + 4]);
        if (type != commitRecord && type != endRecord) continue;
        if (frameAt(bytes, at)) return true;
    }
    return false;
}

JournalReading refused(JournalProblem problem, std::string detail) {
    JournalReading r;
    r.problem = problem;
    r.detail = std::move(detail);
    return r;
}

// The records read since the last commit, applied to the journal when a commit comes.
struct Pending {
    std::vector<JournalDisk> disks;
    std::vector<JournalSector> sectors;
    struct Rewrite {
        int disk;
        std::uint64_t sector;
        Sha256Digest hash;
    };
    // In file order: 0 disk, 1 sector, 2 rewrite, with the index into its list.
    std::vector<std::pair<int, std::size_t>> order;
    std::vector<Rewrite> rewrites;
};

JournalSector* findSector(Journal& journal, int disk, std::uint64_t sector) {
    for (auto& s : journal.sectors) {
        if (s.disk == disk && s.sector == sector) return &s;
    }
    return nullptr;
}

bool knownDisk(const Journal& journal, int disk) {
    return std::any_of(journal.disks.begin(), journal.disks.end(), [&](const JournalDisk& d) { return d.number == disk; });
}

// Applies the pending records; an empty text, or what makes them inconsistent.
std::string applyPending(Journal& journal, Pending& pending) {
    for (const auto& [kind, index] : pending.order) {
        if (kind == 0) {
            const JournalDisk& d = pending.disks[index];
            if (knownDisk(journal, d.number)) return "disk " + std::to_string(d.number) + " is recorded twice";
            journal.disks.push_back(d);
        } else if (kind == 1) {
            const JournalSector& s = pending.sectors[index];
            if (!knownDisk(journal, s.disk)) return "a sector of an unrecorded disk " + std::to_string(s.disk);
            if (JournalSector* known = findSector(journal, s.disk, s.sector)) {
                known->newHash = s.newHash;
            } else {
                journal.sectors.push_back(s);
            }
        } else {
            const Pending::Rewrite& w = pending.rewrites[index];
            JournalSector* known = findSector(journal, w.disk, w.sector);
            if (known == nullptr) return "a sector written again that was never recorded";
            known->newHash = w.hash;
        }
    }
    pending = Pending{};
    return {};
}

// Reads one record into pending; an empty text, or what is wrong with its payload.
std::string readRecord(const Frame& frame, Pending& pending) {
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
        if (!c.ok() || kind > 1 || d.number > 3) return "a damaged disk record";
        pending.order.emplace_back(0, pending.disks.size());
        pending.disks.push_back(std::move(d));
        return {};
    }
    case sectorRecord: {
        JournalSector s;
        s.disk = static_cast<int>(c.integer(1));
        s.sector = c.integer(8);
        s.oldBytes = c.bytes(sectorBytes);
        s.newHash = c.digest();
        if (!c.ok()) return "a damaged sector record";
        pending.order.emplace_back(1, pending.sectors.size());
        pending.sectors.push_back(std::move(s));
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
    default:
        return {};  // a record of a later minor version
    }
}

JournalReading readHeader(std::string_view bytes, std::size_t& headerLength) {
    if (bytes.size() < fixedHeaderBytes + 8 || bytes.substr(0, journalMagic.size()) != journalMagic) {
        return refused(JournalProblem::notAJournal, "not a Vardock undo journal");
    }
    Cursor c(bytes.substr(journalMagic.size()));
    JournalReading reading;
    JournalHeader& h = reading.journal.header;
    h.major = static_cast<std::uint16_t>(c.integer(2));
    h.minor = static_cast<std::uint16_t>(c.integer(2));
    if (h.major > journalMajorVersion) {
        return refused(JournalProblem::newerVersion,
                       "journal format " + std::to_string(h.major) + "." + std::to_string(h.minor) +
                           " is newer than this Vardock reads (" + std::to_string(journalMajorVersion) + ".x)");
    }
    if (h.major != journalMajorVersion) return refused(JournalProblem::notAJournal, "not a Vardock undo journal");
    headerLength = static_cast<std::size_t>(c.integer(4));
    if (headerLength < fixedHeaderBytes + 8 || headerLength > bytes.size()) {
        return refused(JournalProblem::damaged, "the header is cut short or damaged");
    }
    if (crc32(bytes.substr(0, headerLength - 4)) != readU32(bytes, headerLength - 4)) {
        return refused(JournalProblem::damaged, "the header is damaged (CRC)");
    }
    Cursor fields(bytes.substr(fixedHeaderBytes - 12, headerLength - 4 - (fixedHeaderBytes - 12)));
    h.startMicroseconds = static_cast<std::int64_t>(fields.integer(8));
    h.processId = static_cast<std::uint32_t>(fields.integer(4));
    h.commandLine = fields.text(4);
    if (!fields.ok()) return refused(JournalProblem::damaged, "the header is damaged");
    return reading;
}

} // namespace

bool sameDisk(const JournalDisk& recorded, const JournalDisk& now) { return diskDifference(recorded, now).empty(); }

std::string diskDifference(const JournalDisk& recorded, const JournalDisk& now) {
    if (recorded.kind != now.kind) {
        return recorded.kind == JournalDisk::Kind::imageFile ? "a block device, not an image file"
                                                             : "an image file, not a block device";
    }
    const std::string was = recorded.kind == JournalDisk::Kind::imageFile ? "a different file" : "a different device";
    if (recorded.major != now.major || recorded.minor != now.minor || recorded.inode != now.inode) {
        return was + " (" + std::to_string(now.major) + ":" + std::to_string(now.minor) +
               (now.kind == JournalDisk::Kind::imageFile ? " inode " + std::to_string(now.inode) : std::string()) +
               ", not " + std::to_string(recorded.major) + ":" + std::to_string(recorded.minor) +
               (recorded.kind == JournalDisk::Kind::imageFile ? " inode " + std::to_string(recorded.inode) : std::string()) +
               ")";
    }
    if (!recorded.serial.empty() && recorded.serial != now.serial) {
        return "serial " + (now.serial.empty() ? std::string("none") : now.serial) + ", not " + recorded.serial;
    }
    if (recorded.sizeBytes != now.sizeBytes) {
        return "size " + std::to_string(now.sizeBytes) + " bytes, not " + std::to_string(recorded.sizeBytes);
    }
    if (recorded.logicalSectorSize != now.logicalSectorSize) {
        return "logical sectors of " + std::to_string(now.logicalSectorSize) + " bytes, not " +
               std::to_string(recorded.logicalSectorSize);
    }
    return {};
}

std::string JournalEncoder::record(std::uint8_t type, const std::string& payload) {
    std::string out;
    putInteger(out, payload.size(), 4);
    out += static_cast<char>(type);
    out += payload;
    putInteger(out, crc32(out), 4);
    fileCrc = crc32(out, fileCrc);
    return out;
}

std::string JournalEncoder::header(const JournalHeader& h) {
    std::string out(journalMagic);
    putInteger(out, h.major, 2);
    putInteger(out, h.minor, 2);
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
    putText(payload, d.path.substr(0, 0xFFFF), 2);
    putInteger(payload, d.major, 4);
    putInteger(payload, d.minor, 4);
    putInteger(payload, d.inode, 8);
    putInteger(payload, d.sizeBytes, 8);
    putInteger(payload, d.logicalSectorSize, 4);
    putText(payload, d.serial.substr(0, 0xFFFF), 2);
    return record(diskRecord, payload);
}

std::string JournalEncoder::sector(const JournalSector& s) {
    std::string payload;
    putInteger(payload, static_cast<std::uint64_t>(s.disk), 1);
    putInteger(payload, s.sector, 8);
    std::string old = s.oldBytes;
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

std::string JournalEncoder::commit() {
    std::string payload;
    putInteger(payload, ++commits, 4);
    putInteger(payload, fileCrc, 4);
    return record(commitRecord, payload);
}

std::string JournalEncoder::end() {
    std::string payload;
    putInteger(payload, fileCrc, 4);
    return record(endRecord, payload);
}

JournalReading readJournal(std::string_view bytes) {
    std::size_t offset = 0;
    JournalReading reading = readHeader(bytes, offset);
    if (reading.problem != JournalProblem::none) return reading;
    Journal& journal = reading.journal;
    std::uint32_t fileCrc = crc32(bytes.substr(0, offset));
    std::uint32_t commits = 0;
    Pending pending;
    while (offset < bytes.size()) {
        const std::optional<Frame> frame = frameAt(bytes, offset);
        if (!frame) {
            if (commitFollows(bytes, offset + 1)) {
                return refused(JournalProblem::damaged, "a damaged record at byte " + std::to_string(offset));
            }
            break;  // the tail of a batch that was never committed
        }
        if (journal.ended) return refused(JournalProblem::damaged, "records after the end of the run");
        if (frame->type == commitRecord || frame->type == endRecord) {
            Cursor c(frame->payload);
            const std::uint32_t sequence = frame->type == commitRecord ? static_cast<std::uint32_t>(c.integer(4)) : commits + 1;
            const std::uint32_t chained = static_cast<std::uint32_t>(c.integer(4));
            if (!c.ok() || chained != fileCrc || sequence != commits + 1) {
                return refused(JournalProblem::damaged, "records are missing or damaged before byte " +
                                                            std::to_string(offset) + " (file CRC " + hexNumber(fileCrc) + ")");
            }
            if (frame->type == commitRecord) ++commits;
            if (std::string problem = applyPending(journal, pending); !problem.empty()) {
                return refused(JournalProblem::damaged, problem);
            }
            journal.ended = frame->type == endRecord;
        } else if (std::string problem = readRecord(*frame, pending); !problem.empty()) {
            return refused(JournalProblem::damaged, problem + " at byte " + std::to_string(offset));
        }
        fileCrc = crc32(bytes.substr(offset, frame->size), fileCrc);
        offset += frame->size;
    }
    return reading;
}

SectorUndo decideSectorUndo(const JournalSector& sector, std::string_view now) {
    if (now == sector.oldBytes) return SectorUndo::alreadyOld;
    if (sha256(now) == sector.newHash) return SectorUndo::putBack;
    return SectorUndo::changedSince;
}

UndoPlan planUndo(const Journal& journal, const std::function<std::optional<std::string>(const JournalSector&)>& readNow) {
    UndoPlan plan;
    for (const JournalSector& sector : journal.sectors) {
        if (sha256(sector.oldBytes) == sector.newHash) continue;
        const std::optional<std::string> now = readNow(sector);
        if (!now) {
            plan.unreadable.push_back(&sector);
            continue;
        }
        switch (decideSectorUndo(sector, *now)) {
        case SectorUndo::putBack: plan.putBack.push_back(&sector); break;
        case SectorUndo::alreadyOld: plan.alreadyOld.push_back(&sector); break;
        case SectorUndo::changedSince: plan.changedSince.push_back(&sector); break;
        }
    }
    return plan;
}

JournalStanding standingOf(const UndoPlan& plan) {
    if (!plan.unreadable.empty()) return JournalStanding::unreadable;
    if (!plan.changedSince.empty()) return JournalStanding::changedSince;
    if (plan.alreadyOld.empty()) return JournalStanding::applies;
    if (plan.putBack.empty()) return JournalStanding::takenBack;
    return JournalStanding::partlyTakenBack;
}

std::string standingText(JournalStanding standing) {
    switch (standing) {
    case JournalStanding::applies: return "applies";
    case JournalStanding::takenBack: return "taken back";
    case JournalStanding::partlyTakenBack: return "partly taken back";
    case JournalStanding::changedSince: return "changed since";
    case JournalStanding::unreadable: return "unreadable";
    }
    return {};
}

std::optional<std::map<int, int>> locateDisks(const Journal& journal, const std::vector<JournalDisk>& present) {
    std::map<int, int> where;
    for (const JournalDisk& recorded : journal.disks) {
        const auto found = std::find_if(present.begin(), present.end(), [&](const JournalDisk& now) { return sameDisk(recorded, now); });
        if (found == present.end()) return std::nullopt;
        where[recorded.number] = found->number;
    }
    return where;
}

namespace {

struct UtcTime {
    int year, month, day, hour, minute, second;
};

// The civil date and time of a count of microseconds since 1970 (proleptic Gregorian).
UtcTime utcTime(std::int64_t microseconds) {
    std::int64_t seconds = microseconds / 1000000;
    if (microseconds % 1000000 < 0) --seconds;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return UtcTime{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

} // namespace

std::string journalFileName(std::int64_t startMicroseconds, std::uint32_t processId) {
    const UtcTime t = utcTime(startMicroseconds);
    const long long fraction = ((startMicroseconds % 1000000) + 1000000) % 1000000;
    char name[80];
    std::snprintf(name, sizeof name, "vardock-%04d%02d%02d-%02d%02d%02d.%06lld-%07u.undo", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, fraction, processId);
    return name;
}

bool isJournalFileName(std::string_view name) {
    return name.size() > 13 && name.substr(0, 8) == "vardock-" && name.substr(name.size() - 5) == ".undo";
}

std::string spareFileName(std::int64_t madeMicroseconds, std::uint32_t processId) {
    std::string name = journalFileName(madeMicroseconds, processId);
    return name.substr(0, name.size() - 5) + ".spare";
}

bool isSpareFileName(std::string_view name) {
    return name.size() > 14 && name.substr(0, 8) == "vardock-" && name.substr(name.size() - 6) == ".spare";
}

std::vector<std::string> journalsBeyond(std::vector<std::string> names, std::size_t keep) {
    std::sort(names.begin(), names.end(), std::greater<>());
    if (names.size() <= keep) return {};
    return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(keep), names.end());
}

std::string journalTimeText(std::int64_t startMicroseconds) {
    const UtcTime t = utcTime(startMicroseconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

} // namespace vardock
