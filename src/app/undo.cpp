#include "app/undo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "app/take_back.h"
#include "core/printable_text.h"
#include "disk/journal_identity.h"
#include "disk/journal_names.h"
#include "disk/undo_journal.h"
#include "disk/undo_plan.h"
#include "linux/disk_setup.h"
#include "linux/standard_streams.h"
#include "linux/undo_journal_file.h"

namespace vardock {

namespace {

// The line is made printable before the newline is added, so callers pass it without prefix or
// line end.
void sayError(const std::string& line) { streams::writeErr("vardock: " + printableText(line) + "\n"); }

std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A journal named on the command line: a path, or a name in the journal directory.
std::string journalPathOf(const std::string& named, const UndoPlace& place) {
    // A name with a slash is taken as it is, and a file of that name in the working directory
    // comes before one in the journal directory. Otherwise "x" with the directory "/j" becomes
    // "/j/x".
    if (named.find('/') != std::string::npos || place.directory.empty() || fileExists(named)) return named;
    return place.directory + "/" + named;
}

// Keeps the chosen journal by value together with its disk mapping, so both last as long as the
// take-back that refers to them.
struct ChosenJournal {
    StoredJournal stored;
    std::map<int, int> where;  // journal disk number -> disk number now
};

// "damaged after byte 4242, 2 batches usable"
std::string damageText(const JournalReading& reading) {
    // The caller must have checked that reading.damage is set, since it is read below without a
    // test.
    const std::uint32_t batches = reading.journal.batches;
    return "damaged after byte " + std::to_string(reading.damage->at) + ", " + std::to_string(batches) +
           (batches == 1 ? " batch" : " batches") + " usable";
}

// A journal damaged before later records is taken back only with --force: the batches after the
// damage are lost, and with them the old bytes of what they wrote. A torn last batch was never
// acted on, so its batches before it are the whole run.
bool damageRefused(const StoredJournal& stored, const ProgramOptions& options) {
    const JournalReading& reading = stored.reading;
    if (!reading.damage) return false;
    if (reading.damage->laterRecords && !options.force) {
        sayError("--undo: " + stored.path + ": " + reading.damage->what + ", and later records follow it (" +
                 damageText(reading) + "); nothing was written (--force takes back the batches before the damage)");
        return true;
    }
    // Reached for a torn last batch, or for damage in the middle that force accepts; either way
    // the user is told which batches are used.
    sayError("--undo: " + stored.path + ": " + reading.damage->what + " (" + damageText(reading) + "): " +
             (reading.damage->laterRecords ? "the batches before the damage are taken back, as --force asks"
                                           : "its last batch was cut short and is passed over"));
    return false;
}

// The journal to take back, or the exit code 1 after saying why there is none.
std::optional<ChosenJournal> chooseJournal(const ProgramOptions& options, const UndoPlace& place,
                                           const std::vector<JournalDisk>& present,
                                           const std::optional<DirectoryIdentity>& here) {
    if (!options.undoJournal.empty()) {
        StoredJournal stored = storedJournal(journalPathOf(options.undoJournal, place));
        if (!stored.refusal.empty()) {
            sayError("--undo: " + stored.refusal);
            return std::nullopt;
        }
        if (stored.reading.problem != JournalProblem::none) {
            sayError("--undo: " + stored.path + ": " + stored.reading.detail + "; nothing was written");
            return std::nullopt;
        }
        const Journal& journal = stored.reading.journal;
        if (journal.disks.empty() && journal.files.empty()) {
            sayError("--undo: " + stored.path + ": no disk record was committed, so it applies to no disk; nothing was written");
            return std::nullopt;
        }
        auto where = locateJournal(journal, present, here);
        if (!where) {
            const std::string elsewhere = directoryMismatch(journal, here);
            sayError("--undo: " + (elsewhere.empty() ? identityMismatch(journal, present) : elsewhere) + "; nothing was written");
            return std::nullopt;
        }
        if (damageRefused(stored, options)) return std::nullopt;
        return ChosenJournal{std::move(stored), std::move(*where)};
    }
    if (!place.problem.empty()) {
        sayError("--undo: " + place.problem + " (set VARDOCK_UNDO_DIR to the journals' directory)");
        return std::nullopt;
    }
    std::vector<StoredJournal> journals = storedJournals(place.directory);
    for (StoredJournal& stored : journals) {
        if (!stored.refusal.empty()) {
            sayError("--undo: skipped " + stored.refusal);
            continue;
        }
        if (stored.reading.problem != JournalProblem::none) {
            sayError("--undo: skipped " + stored.path + ": " + stored.reading.detail);
            continue;
        }
        if (auto where = locateJournal(stored.reading.journal, present, here)) {
            if (damageRefused(stored, options)) return std::nullopt;
            return ChosenJournal{std::move(stored), std::move(*where)};
        }
        if (stored.reading.damage) {
            sayError("--undo: skipped " + stored.path + ": " + stored.reading.damage->what + " (" + damageText(stored.reading) + ")");
        }
    }
    for (const StoredJournal& stored : journals) {
        if (stored.refusal.empty() && stored.reading.problem == JournalProblem::none &&
            allNumbersBound(stored.reading.journal, present)) {
            sayError("--undo: the newest journal of these disk numbers, " + stored.path + ", is not theirs: " +
                     identityMismatch(stored.reading.journal, present) + "; nothing was written");
            return std::nullopt;
        }
    }
    sayError("--undo: no journal in " + place.directory + " wrote the disks bound; nothing was written");
    return std::nullopt;
}

// The files of a --read-only take-back: read as they are, never written, as its disks are not.
class UnwritableFiles : public Files {
public:
    explicit UnwritableFiles(Files& files) : inner(files) {}
    bool isNormalFile(const std::string& name) override { return inner.isNormalFile(name); }
    FileError removeFile(const std::string&) override { return FileError::permissionDenied; }
    FileError fileLength(const std::string& name, std::uint64_t& length) override { return inner.fileLength(name, length); }
    FileError readFile(const std::string& name, std::string& content) override { return inner.readFile(name, content); }
    FileError readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) override {
        return inner.readFileHead(name, maxBytes, content);
    }
    FileError appendFile(const std::string&, const std::string&) override { return FileError::permissionDenied; }
    FileError stageFile(const std::string&, const std::string&, StagedFile&) override { return FileError::permissionDenied; }
    FileError readStaged(const StagedFile&, std::string&) override { return FileError::notFound; }
    FileError commitStaged(const StagedFile&) override { return FileError::permissionDenied; }
    void discardStaged(const StagedFile&) override {}
    std::optional<DirectoryIdentity> directoryIdentity() const override { return inner.directoryIdentity(); }

private:
    Files& inner;
};

// "2 sectors", or with files "2 sectors, 1 file".
std::string changesText(const Journal& journal) {
    std::string text = plural(journal.sectors.size(), "sector");
    if (!journal.files.empty()) text += ", " + plural(journal.files.size(), "file");
    return text;
}

// The standing of a journal that does not apply here.
std::string standingWhereNot(const Journal& journal, const std::optional<DirectoryIdentity>& here) {
    if (journal.disks.empty() && journal.files.empty()) return "applies to no disk";
    if (!directoryMismatch(journal, here).empty()) return "files of another directory";
    return "disks not bound";
}

// "  disks 0=a.img", and "  files MBR_BACK.128" for a journal with files (without disks, only that).
std::string placesText(const Journal& journal, const std::string& diskNames) {
    std::string text;
    if (!journal.disks.empty() || journal.files.empty()) text += "  disks " + diskNames;
    if (!journal.files.empty()) {
        text += "  files";
        for (const JournalFile& f : journal.files) text += " " + shellQuoted(f.name);
    }
    return text;
}

} // namespace

std::string shellQuoted(const std::string& word) {
    // An empty word is not bare, because it would vanish from the command line; it comes out as
    // two single quotes.
    const bool bare = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789/._-+=:,@%") == std::string::npos;
    if (bare) return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Each argument is quoted on its own, so the word limits survive: the arguments "a b" and "c" give
// vardock 'a b' c.
std::string commandLineText(const std::vector<std::string>& args) {
    std::string text = "vardock";
    for (const std::string& a : args) text += " " + shellQuoted(a);
    return text;
}

std::string undoHintLine(const std::string& journalPath, const ProgramOptions& options) {
    std::string command = "vardock";
    for (std::size_t n = 0; n < options.diskPaths.size(); ++n) {
        // Number and path are quoted as one word, so disk 0 at "my disk.img" gives --disk '0=my
        // disk.img'. Unbound disks have an empty path and are skipped.
        if (!options.diskPaths[n].empty()) command += " --disk " + shellQuoted(std::to_string(n) + "=" + options.diskPaths[n]);
    }
    return "vardock: undo journal " + journalPath + "; to take this run back: " + command + " --undo " +
           shellQuoted(journalPath) + "\n";
}

int runUndo(const ProgramOptions& options, DiskSetup& setup) {
    const UndoPlace place = undoPlace();
    const std::vector<JournalDisk> present = presentIdentities(setup.disks());
    std::optional<ChosenJournal> chosen = chooseJournal(options, place, present, setup.files().directoryIdentity());
    if (!chosen) return 1;
    UnwritableFiles unwritable(setup.files());
    Files& files = options.readOnly ? static_cast<Files&>(unwritable) : setup.files();
    const TakeBack result = takeBackJournal(setup.disks(), files, chosen->stored.reading.journal, chosen->where,
                                            baseName(chosen->stored.path), options.force, options.noAct);
    const std::optional<std::string> journal = setup.closeJournal();
    if (!result.summary.empty()) streams::writeOut(printableText(result.summary) + "\n");
    for (const std::string& line : result.errors) sayError(line);
    if (result.exitCode == 3) {
        for (const auto& [recorded, bound] : chosen->where) {
            if (const std::string cause = setup.writeRefusalCause(bound); !cause.empty()) streams::writeErr(cause + "\n");
        }
    }
    if (result.exitCode == 0 && journal && streams::errorIsTerminal()) streams::writeErr(undoHintLine(*journal, options));
    return result.exitCode;
}

int listUndoJournals(DiskSetup& setup) {
    const UndoPlace place = undoPlace();
    if (!place.problem.empty()) {
        sayError("--undo-list: " + place.problem + " (set VARDOCK_UNDO_DIR to the journals' directory)");
        return 1;
    }
    const std::vector<JournalDisk> present = presentIdentities(setup.disks());
    const std::optional<DirectoryIdentity> here = setup.files().directoryIdentity();
    std::string lines;
    for (const StoredJournal& stored : storedJournals(place.directory)) {
        const std::string name = baseName(stored.path);
        // Another user's journal in a shared directory is named and passed over: it does not
        // make the listing of the user's own journals fail.
        if (!stored.refusal.empty()) {
            sayError("--undo-list: refused " + stored.refusal);
            continue;
        }
        if (stored.reading.problem != JournalProblem::none) {
            lines += printableText(name + "  unreadable: " + stored.reading.detail) + "\n";
            continue;
        }
        const Journal& journal = stored.reading.journal;
        std::string standing = standingWhereNot(journal, here);
        if (const auto where = locateJournal(journal, present, here)) {
            standing = standingText(standingOf(undoPlanOn(setup.disks(), setup.files(), journal, *where)));
        }
        if (!journal.ended) standing += ", run interrupted";
        if (stored.reading.damage) standing += ", " + damageText(stored.reading);
        std::string diskNames;
        for (const JournalDisk& d : journal.disks) {
            diskNames += (diskNames.empty() ? "" : " ") + std::to_string(d.number) + "=" + shellQuoted(d.path);
        }
        // Paths and command lines come from outside: their control bytes are shown escaped.
        lines += printableText(journalTimeText(journal.header.startMicroseconds) + " UTC  " + name + "  " +
                               changesText(journal) + "  " + standing + placesText(journal, diskNames) + "  " +
                               journal.header.commandLine) +
                 "\n";
    }
    streams::writeOut(lines);
    return 0;
}

} // namespace vardock
