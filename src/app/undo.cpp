#include "app/undo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "app/take_back.h"
#include "core/printable_text.h"
#include "disk/undo_journal.h"
#include "linux/disk_setup.h"
#include "linux/standard_streams.h"
#include "linux/undo_journal_file.h"

namespace vardock {

namespace {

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
    if (named.find('/') != std::string::npos || place.directory.empty()) return named;
    std::string problem;
    if (storedJournal(named, problem)) return named;
    return place.directory + "/" + named;
}

struct ChosenJournal {
    StoredJournal stored;
    std::map<int, int> where;  // journal disk number -> disk number now
};

// The journal to take back, or the exit code 1 after saying why there is none.
std::optional<ChosenJournal> chooseJournal(const ProgramOptions& options, const UndoPlace& place,
                                           const std::vector<JournalDisk>& present) {
    if (!options.undoJournal.empty()) {
        std::string problem;
        std::optional<StoredJournal> stored = storedJournal(journalPathOf(options.undoJournal, place), problem);
        if (!stored) {
            sayError("--undo: " + problem);
            return std::nullopt;
        }
        if (stored->reading.problem != JournalProblem::none) {
            sayError("--undo: " + stored->path + ": " + stored->reading.detail + "; nothing was written");
            return std::nullopt;
        }
        auto where = locateDisks(stored->reading.journal, present);
        if (!where) {
            sayError("--undo: " + identityMismatch(stored->reading.journal, present) + "; nothing was written");
            return std::nullopt;
        }
        return ChosenJournal{std::move(*stored), std::move(*where)};
    }
    if (!place.problem.empty()) {
        sayError("--undo: " + place.problem + " (set VARDOCK_UNDO_DIR to the journals' directory)");
        return std::nullopt;
    }
    std::vector<StoredJournal> journals = storedJournals(place.directory);
    for (StoredJournal& stored : journals) {
        if (stored.reading.problem != JournalProblem::none) {
            sayError("--undo: skipped " + stored.path + ": " + stored.reading.detail);
            continue;
        }
        if (auto where = locateDisks(stored.reading.journal, present)) return ChosenJournal{std::move(stored), std::move(*where)};
    }
    for (const StoredJournal& stored : journals) {
        if (stored.reading.problem == JournalProblem::none && allNumbersBound(stored.reading.journal, present)) {
            sayError("--undo: the newest journal of these disk numbers, " + stored.path + ", is not theirs: " +
                     identityMismatch(stored.reading.journal, present) + "; nothing was written");
            return std::nullopt;
        }
    }
    sayError("--undo: no journal in " + place.directory + " wrote the disks bound; nothing was written");
    return std::nullopt;
}

} // namespace

std::string shellQuoted(const std::string& word) {
    const bool bare = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789/._-+=:,@%") == std::string::npos;
    if (bare) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandLineText(const std::vector<std::string>& args) {
    std::string text = "vardock";
    for (const std::string& a : args) text += " " + shellQuoted(a);
    return text;
}

std::string undoHintLine(const std::string& journalPath, const ProgramOptions& options) {
    std::string command = "vardock";
    for (std::size_t n = 0; n < options.diskPaths.size(); ++n) {
        if (!options.diskPaths[n].empty()) command += " --disk " + shellQuoted(std::to_string(n) + "=" + options.diskPaths[n]);
    }
    return "vardock: undo journal " + journalPath + "; to take this run back: " + command + " --undo " +
           shellQuoted(journalPath) + "\n";
}

int runUndo(const ProgramOptions& options, DiskSetup& setup) {
    const UndoPlace place = undoPlace();
    const std::vector<JournalDisk> present = presentIdentities(setup.disks());
    std::optional<ChosenJournal> chosen = chooseJournal(options, place, present);
    if (!chosen) return 1;
    const TakeBack result = takeBackJournal(setup.disks(), chosen->stored.reading.journal, chosen->where,
                                            baseName(chosen->stored.path), options.force);
    const std::optional<std::string> journal = setup.closeJournal();
    if (!result.summary.empty()) streams::writeOut(printableText(result.summary) + "\n");
    for (const std::string& line : result.errors) sayError(line);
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
    std::string lines;
    for (const StoredJournal& stored : storedJournals(place.directory)) {
        const std::string name = baseName(stored.path);
        if (stored.reading.problem != JournalProblem::none) {
            lines += name + "  unreadable: " + stored.reading.detail + "\n";
            continue;
        }
        const Journal& journal = stored.reading.journal;
        std::string standing = "disks not bound";
        if (const auto where = locateDisks(journal, present)) standing = standingText(standingOf(undoPlanOn(setup.disks(), journal, *where)));
        if (!journal.ended) standing += ", run interrupted";
        std::string diskNames;
        for (const JournalDisk& d : journal.disks) {
            diskNames += (diskNames.empty() ? "" : " ") + std::to_string(d.number) + "=" + shellQuoted(d.path);
        }
        lines += journalTimeText(journal.header.startMicroseconds) + " UTC  " + name + "  " +
                 plural(journal.sectors.size(), "sector") + "  " + standing + "  disks " + diskNames + "  " +
                 journal.header.commandLine + "\n";
    }
    streams::writeOut(lines);
    return 0;
}

} // namespace vardock
