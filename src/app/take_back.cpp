#include "app/take_back.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/text.h"
#include "disk/journal_identity.h"
#include "disk/journal_names.h"

namespace vardock {

namespace {

// The limit counts sectors over all disks of a list together, not for each disk.
constexpr std::size_t sectorsNamed = 12;

std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string diskText(const JournalDisk& disk) { return "disk " + std::to_string(disk.number) + " (" + disk.path + ")"; }

std::string statusText(std::uint8_t status) { return "status " + hexByte(status) + "h"; }

// The sectors as "disk 0 (a.img) sectors 1, 2, 5", at most a dozen named.
std::string sectorList(const std::vector<const JournalSector*>& sectors, const Journal& journal) {
    // The map puts the disks in ascending order, while the sectors of a disk keep the order in
    // which they came.
    std::map<int, std::vector<std::uint64_t>> byDisk;
    for (const JournalSector* s : sectors) byDisk[s->disk].push_back(s->sector);
    std::string text;
    std::size_t named = 0;
    for (const auto& [disk, numbers] : byDisk) {
        if (!text.empty()) text += "; ";
        const int number = disk;  // a structured binding cannot be captured by every compiler we build with
        // The path comes from the journal's own record of the disk; without such a record the bare
        // number is used.
        const auto recorded = std::find_if(journal.disks.begin(), journal.disks.end(),
                                           [number](const JournalDisk& d) { return d.number == number; });
        text += (recorded != journal.disks.end() ? diskText(*recorded) : "disk " + std::to_string(disk)) +
                (numbers.size() == 1 ? " sector " : " sectors ");
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // With 15 sectors on one disk, twelve are named and the text ends in " and 3 more";
            // with exactly twelve nothing is added.
            if (named == sectorsNamed) {
                text += " and " + std::to_string(sectors.size() - named) + " more";
                return text;
            }
            text += (i > 0 ? ", " : "") + std::to_string(numbers[i]);
            ++named;
        }
    }
    return text;
}

// The files as "file MBR_BACK.128" or "files MBR_BACK.128, TRACK0.130".
std::string fileList(const std::vector<const JournalFile*>& files) {
    std::string text = files.size() == 1 ? "file " : "files ";
    for (std::size_t i = 0; i < files.size(); ++i) text += (i > 0 ? ", " : "") + files[i]->name;
    return text;
}

// The sectors and the files, "; " between them.
std::string changeList(const std::vector<const JournalSector*>& sectors, const std::vector<const JournalFile*>& files,
                       const Journal& journal) {
    std::string text = sectors.empty() ? std::string() : sectorList(sectors, journal);
    if (!files.empty()) text += (text.empty() ? "" : "; ") + fileList(files);
    return text;
}

FileNow fileNow(Files& files, const JournalFile& file) {
    std::string content;
    switch (files.readFile(file.name, content)) {
    case FileError::none: return FileNow{true, std::move(content)};
    case FileError::notFound: return FileNow{true, std::nullopt};
    default: return FileNow{false, std::nullopt};
    }
}

std::string fileErrorText(Files& files, FileError error) {
    if (const std::optional<FailureCause> cause = files.lastFailureCause(); cause && !cause->reason.empty()) return cause->reason;
    switch (error) {
    case FileError::permissionDenied: return "refused";
    case FileError::diskFull: return "no space left";
    case FileError::ioError: return "input/output error";
    default: return "cannot be written";
    }
}

// Replaces the file with the content, verified before the rename, as any file the program writes.
FileError replaceFile(Files& files, const std::string& name, const std::string& content) {
    StagedFile staged;
    if (FileError failure = files.stageFile(name, content, staged); failure != FileError::none) return failure;
    std::string readBack;
    FileError failure = files.readStaged(staged, readBack);
    if (failure == FileError::none && readBack != content) failure = FileError::ioError;
    if (failure != FileError::none) {
        files.discardStaged(staged);
        return failure;
    }
    return files.commitStaged(staged);
}

// Puts one file back as it was before the run: its old content, cut back to its old length, or
// no file.
FileError putFileBack(Files& files, const JournalFile& file) {
    const FileNow now = fileNow(files, file);
    if (!now.readable) return FileError::other;
    if (!now.content && file.before == JournalFile::Before::appendedTo) return FileError::notFound;
    const std::optional<std::string> old = contentToPutBack(file, now.content.value_or(std::string()));
    if (!old) return now.content ? files.removeFile(file.name) : FileError::none;
    return replaceFile(files, file.name, *old);
}

std::size_t putFilesBack(Files& files, const std::vector<const JournalFile*>& toPutBack, std::vector<std::string>& failures) {
    std::size_t written = 0;
    for (const JournalFile* file : toPutBack) {
        if (const FileError failure = putFileBack(files, *file); failure != FileError::none) {
            failures.push_back("file " + file->name + " (" + fileErrorText(files, failure) + ")");
        } else {
            ++written;
        }
    }
    return written;
}

// An empty optional means that the read failed, which keeps an unreadable sector apart from one
// with other contents.
std::optional<std::string> sectorNow(Disks& disks, int disk, std::uint64_t sector) {
    std::array<std::uint8_t, sectorSize> bytes {};
    if (disks.readAbsolute(disk, sector, bytes) != statusSuccess) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

SectorWrite oldBytesOf(const JournalSector& sector) {
    SectorWrite write;
    write.sector = sector.sector;
    // The smaller of the two sizes bounds the copy, so a recorded length other than a full sector
    // neither reads past oldBytes nor writes past the sector.
    std::copy_n(sector.oldBytes.begin(), std::min<std::size_t>(sector.oldBytes.size(), sectorSize), write.data.begin());
    return write;
}

// Writes the old bytes back, one action per disk; the count written and the failures.
std::size_t putBack(Disks& disks, const std::vector<const JournalSector*>& sectors, const std::map<int, int>& where,
                    std::vector<std::string>& failures) {
    std::map<int, std::vector<SectorWrite>> byDisk;
    // Sectors are grouped by the present disk number, so the failure texts below name the disks as
    // they are bound now, not as the journal numbers them.
    for (const JournalSector* s : sectors) byDisk[where.at(s->disk)].push_back(oldBytesOf(*s));
    std::size_t written = 0;
    for (const auto& [disk, writes] : byDisk) {
        if (const std::uint8_t status = disks.planAbsoluteWrites(disk, writes); status != statusSuccess) {
            failures.push_back("disk " + std::to_string(disk) + " (" + statusText(status) + ")");
            // A refused plan gives up this disk only; the remaining disks are still tried.
            continue;
        }
        // A failed sector does not stop the loop: as many old sectors as possible go back, and
        // each failure is noted with its disk and sector.
        for (const SectorWrite& w : writes) {
            if (const std::uint8_t status = disks.writeAbsolute(disk, w.sector, w.data); status != statusSuccess) {
                failures.push_back("disk " + std::to_string(disk) + " sector " + std::to_string(w.sector) + " (" +
                                   statusText(status) + ")");
            } else {
                ++written;
            }
        }
    }
    return written;
}

} // namespace

UndoPlan undoPlanOn(Disks& disks, Files& files, const Journal& journal, const std::map<int, int>& where) {
    return planUndo(
        journal, [&](const JournalSector& s) { return sectorNow(disks, where.at(s.disk), s.sector); },
        [&](const JournalFile& f) { return fileNow(files, f); });
}

namespace {

// The judging and the writing, with every disk of the journal held: what another program wrote
// since is seen, and nothing can come between the judging and the writes.
TakeBack takeBackHeld(Disks& disks, Files& files, const Journal& journal, const std::map<int, int>& where,
                      const std::string& journalName, bool force, bool dryRun) {
    TakeBack result;
    const UndoPlan plan = undoPlanOn(disks, files, journal, where);
    if (!plan.unreadable.empty() || !plan.files.unreadable.empty()) {
        result.errors.push_back("--undo: cannot read " + changeList(plan.unreadable, plan.files.unreadable, journal) +
                                "; nothing was written");
        result.exitCode = 3;
        return result;
    }
    if ((!plan.changedSince.empty() || !plan.files.changedSince.empty()) && !force) {
        result.errors.push_back("--undo: written since the run: " + changeList(plan.changedSince, plan.files.changedSince, journal) +
                                "; nothing was written (--force puts them back anyway)");
        result.exitCode = 2;
        return result;
    }
    std::vector<const JournalSector*> writes = plan.putBack;
    std::vector<const JournalFile*> fileWrites = plan.files.putBack;
    if (force) {
        writes.insert(writes.end(), plan.changedSince.begin(), plan.changedSince.end());
        fileWrites.insert(fileWrites.end(), plan.files.changedSince.begin(), plan.files.changedSince.end());
    }
    std::vector<std::string> failures;
    result.sectorsWritten = putBack(disks, writes, where, failures);
    result.filesWritten = putFilesBack(files, fileWrites, failures);
    const std::string putBack = dryRun ? " to put back, " : " put back, ";
    result.summary = (dryRun ? "Would take back " : "Took back ") + journalName + " (" +
                     journalTimeText(journal.header.startMicroseconds) + " UTC, " + journal.header.commandLine +
                     "): " + plural(result.sectorsWritten, "sector") + putBack + std::to_string(plan.alreadyOld.size()) +
                     " already as before";
    if (!journal.files.empty()) {
        result.summary += "; " + plural(result.filesWritten, "file") + putBack +
                          std::to_string(plan.files.alreadyOld.size()) + " already as before";
    }
    if (!failures.empty()) {
        std::string list;
        for (const std::string& f : failures) list += (list.empty() ? "" : ", ") + f;
        result.errors.push_back("--undo: not written: " + list);
        result.exitCode = 3;
        // Nothing was taken back: the refusal alone tells it.
        if (result.sectorsWritten == 0 && result.filesWritten == 0) result.summary.clear();
    }
    return result;
}

} // namespace

TakeBack takeBackJournal(Disks& disks, Files& files, const Journal& journal, const std::map<int, int>& where,
                         const std::string& journalName, bool force, bool dryRun) {
    for (const auto& [recorded, bound] : where) disks.beginWriting(bound);
    TakeBack result = takeBackHeld(disks, files, journal, where, journalName, force, dryRun);
    disks.commandEnded();
    return result;
}

std::vector<JournalDisk> presentIdentities(DiskIdentities& identities) {
    std::vector<JournalDisk> present;
    // A disk without an identity is left out, so a position in the result is not a disk number;
    // use the number field.
    for (int n = 0; n < 4; ++n) {
        if (auto identity = identities.journalIdentity(n)) present.push_back(std::move(*identity));
    }
    return present;
}

std::string identityMismatch(const Journal& journal, const std::vector<JournalDisk>& present) {
    std::string why;
    for (const JournalDisk& recorded : journal.disks) {
        // A recorded disk found under another number still matches, so the result is empty when
        // all the journal's disks are present somewhere.
        if (std::any_of(present.begin(), present.end(), [&](const JournalDisk& now) { return sameDisk(recorded, now); })) {
            continue;
        }
        if (!why.empty()) why += "; ";
        // No match by identity: the number tells whether nothing is bound there or a different
        // disk is.
        const auto bound = std::find_if(present.begin(), present.end(),
                                        [&](const JournalDisk& now) { return now.number == recorded.number; });
        if (bound == present.end()) {
            why += diskText(recorded) + " of the journal is not bound";
        } else {
            why += diskText(*bound) + " is not the disk that the run wrote, " + recorded.path + ": " +
                   diskDifference(recorded, *bound);
        }
    }
    return why;
}

std::string directoryMismatch(const Journal& journal, const std::optional<DirectoryIdentity>& here) {
    for (const JournalFile& file : journal.files) {
        if (here && file.directory == *here) continue;
        const DirectoryIdentity& was = file.directory;
        return "the files of the journal (" + file.name + ") are of another directory than this one (" +
               std::to_string(was.major) + ":" + std::to_string(was.minor) + " inode " + std::to_string(was.inode) + ")";
    }
    return {};
}

bool allNumbersBound(const Journal& journal, const std::vector<JournalDisk>& present) {
    // Without this test the loop would have nothing to reject, and a journal without disks would
    // count as bound. Only numbers are compared here, not identities.
    if (journal.disks.empty()) return false;
    for (const JournalDisk& recorded : journal.disks) {
        if (std::none_of(present.begin(), present.end(), [&](const JournalDisk& now) { return now.number == recorded.number; })) {
            return false;
        }
    }
    return true;
}

} // namespace vardock
