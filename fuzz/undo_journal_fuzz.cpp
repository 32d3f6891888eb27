// Any bytes read as an undo journal: no crash; a journal that is accepted has 512 old bytes for
// every sector, each on a recorded disk and recorded once, every file recorded once by its
// directory and name, and written out again it reads back the same; damage, when named, lies within the bytes, after the header; the bytes cut where
// the damage starts read as the same batches, undamaged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "disk/undo_journal.h"

namespace {

// A file without a file after the run reads back with a zero hash, whatever its record held.
bool sameFiles(const std::vector<vardock::JournalFile>& a, const std::vector<vardock::JournalFile>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        vardock::JournalFile x = a[i];
        vardock::JournalFile y = b[i];
        if (!x.existsAfter) x.newHash = {};
        if (!y.existsAfter) y.newHash = {};
        if (!(x == y)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vardock;
    const JournalReading reading = readJournal(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reading.problem != JournalProblem::none) {
        if (reading.detail.empty()) std::abort();
        return 0;
    }
    const Journal& journal = reading.journal;
    if (reading.damage) {
        if (reading.damage->at >= size || reading.damage->what.empty()) std::abort();
        const JournalReading cut = readJournal(std::string_view(reinterpret_cast<const char*>(data), reading.damage->at));
        if (cut.problem != JournalProblem::none || cut.damage || cut.journal.batches != journal.batches ||
            cut.journal.sectors.size() != journal.sectors.size() || cut.journal.files != journal.files) {
            std::abort();
        }
    }
    std::set<int> disks;
    for (const JournalDisk& d : journal.disks) {
        if (d.number < 0 || d.number > 3 || !disks.insert(d.number).second) std::abort();
    }
    std::set<std::pair<int, std::uint64_t>> sectors;
    for (const JournalSector& s : journal.sectors) {
        if (s.oldBytes.size() != 512 || disks.count(s.disk) == 0) std::abort();
        if (!sectors.insert({s.disk, s.sector}).second) std::abort();
    }
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::string>> files;
    for (const JournalFile& f : journal.files) {
        if (f.name.empty() || !files.insert({f.directory.major, f.directory.minor, f.directory.inode, f.name}).second) std::abort();
    }

    JournalEncoder encoder;
    JournalHeader header = journal.header;
    header.minor = journalMinorVersion;
    std::string again = encoder.header(header);
    for (const JournalDisk& d : journal.disks) again += encoder.disk(d);
    for (const JournalSector& s : journal.sectors) again += encoder.sector(s);
    for (const JournalFile& f : journal.files) again += encoder.file(f);
    again += encoder.commit();
    if (journal.ended) again += encoder.end();
    const JournalReading back = readJournal(again);
    if (back.problem != JournalProblem::none || back.journal.disks != journal.disks ||
        back.journal.sectors.size() != journal.sectors.size() || back.journal.ended != journal.ended ||
        back.journal.header.commandLine != journal.header.commandLine || !sameFiles(back.journal.files, journal.files)) {
        std::abort();
    }
    for (std::size_t i = 0; i < journal.sectors.size(); ++i) {
        const JournalSector& a = journal.sectors[i];
        const JournalSector& b = back.journal.sectors[i];
        if (a.disk != b.disk || a.sector != b.sector || a.oldBytes != b.oldBytes || a.newHash != b.newHash) std::abort();
    }
    return 0;
}
