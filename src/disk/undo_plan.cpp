/*
 * Sorts each sector and file of a journal by comparing what it holds now with the recorded old and
 * new states. Nothing is written here: the current content comes in through callbacks, and the
 * result is a plan of pointers into the journal, so the journal must outlive the plan and keep its
 * vectors unchanged. The planUndo that takes files runs the sector one first and adds the files to
 * its plan. standingOf then sums a plan up in one value, which standingText puts into words.
 */
#include "disk/undo_plan.h"

#include <algorithm>

namespace vardock {

// The old bytes are compared directly first, so a hash is computed only for a sector that differs
// from them.
SectorUndo decideSectorUndo(const JournalSector& sector, std::string_view now) {
    if (now == sector.oldBytes) return SectorUndo::alreadyOld;
    if (sha256(now) == sector.newHash) return SectorUndo::putBack;
    return SectorUndo::changedSince;
}

UndoPlan planUndo(const Journal& journal, const std::function<std::optional<std::string>(const JournalSector&)>& readNow) {
    UndoPlan plan;
    for (const JournalSector& sector : journal.sectors) {
        // A sector whose last written bytes equal its old ones is dropped before it is read, so it
        // cannot count as unreadable either.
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

namespace {

bool holdsOldContent(const JournalFile& file, const std::optional<std::string>& now) {
    switch (file.before) {
    case JournalFile::Before::absent: return !now;
    case JournalFile::Before::content: return now && *now == file.oldContent;
    // The length is compared first, which spares hashing a file that has grown or shrunk.
    case JournalFile::Before::appendedTo: return now && now->size() == file.oldLength && sha256(*now) == file.oldHash;
    }
    return false;
}

bool holdsNewContent(const JournalFile& file, const std::optional<std::string>& now) {
    if (!file.existsAfter) return !now;
    return now && sha256(*now) == file.newHash;
}

} // namespace

FileUndo decideFileUndo(const JournalFile& file, const std::optional<std::string>& now) {
    if (holdsOldContent(file, now)) return FileUndo::alreadyOld;
    if (holdsNewContent(file, now)) return FileUndo::putBack;
    return FileUndo::changedSince;
}

bool unchangedByRun(const JournalFile& file) {
    switch (file.before) {
    // A file that was absent before and is absent after was made and removed again within the run.
    case JournalFile::Before::absent: return !file.existsAfter;
    case JournalFile::Before::content: return file.existsAfter && sha256(file.oldContent) == file.newHash;
    case JournalFile::Before::appendedTo: return file.existsAfter && file.oldHash == file.newHash;
    }
    return false;
}

std::optional<std::string> contentToPutBack(const JournalFile& file, const std::string& now) {
    switch (file.before) {
    case JournalFile::Before::absent: return std::nullopt;
    case JournalFile::Before::content: return file.oldContent;
    // A file appended to at 100 bytes and now 150 long keeps its first 100; one now only 80 long
    // keeps all 80.
    case JournalFile::Before::appendedTo: return now.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(file.oldLength, now.size())));
    }
    return std::nullopt;
}

UndoPlan planUndo(const Journal& journal, const std::function<std::optional<std::string>(const JournalSector&)>& readNow,
                  const std::function<FileNow(const JournalFile&)>& readFileNow) {
    UndoPlan plan = planUndo(journal, readNow);
    for (const JournalFile& file : journal.files) {
        if (unchangedByRun(file)) continue;
        const FileNow now = readFileNow(file);
        if (!now.readable) {
            plan.files.unreadable.push_back(&file);
            continue;
        }
        switch (decideFileUndo(file, now.content)) {
        case FileUndo::putBack: plan.files.putBack.push_back(&file); break;
        case FileUndo::alreadyOld: plan.files.alreadyOld.push_back(&file); break;
        case FileUndo::changedSince: plan.files.changedSince.push_back(&file); break;
        }
    }
    return plan;
}

// The worst finding decides: one unreadable item outweighs those changed since, and one of these
// outweighs the rest.
JournalStanding standingOf(const UndoPlan& plan) {
    if (!plan.unreadable.empty() || !plan.files.unreadable.empty()) return JournalStanding::unreadable;
    if (!plan.changedSince.empty() || !plan.files.changedSince.empty()) return JournalStanding::changedSince;
    const bool someOld = !plan.alreadyOld.empty() || !plan.files.alreadyOld.empty();
    const bool someToPutBack = !plan.putBack.empty() || !plan.files.putBack.empty();
    // A plan with nothing in it also ends here and counts as applies.
    if (!someOld) return JournalStanding::applies;
    if (!someToPutBack) return JournalStanding::takenBack;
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

} // namespace vardock
