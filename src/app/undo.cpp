#include "app/undo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "disk/undo_journal.h"
#include "linux/linux_disks.h"
#include "linux/standard_streams.h"
#include "linux/undo_journal_file.h"

namespace vardock {

namespace {

constexpr std::size_t sectorsNamed = 12;

void sayError(const std::string& line) { streams::writeErr("vardock: " + line + "\n"); }

std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The identities of the disks bound (or found) now.
std::vector<JournalDisk> presentIdentities(LinuxDisks& disks) {
    std::vector<JournalDisk> present;
    for (int n = 0; n < 4; ++n) {
        if (auto identity = disks.journalIdentity(n)) present.push_back(std::move(*identity));
    }
    return present;
}

std::string diskText(const JournalDisk& disk) { return "disk " + std::to_string(disk.number) + " (" + disk.path + ")"; }

// Why a journal's disks are not those bound: one phrase per disk of the journal.
std::string identityMismatch(const Journal& journal, const std::vector<JournalDisk>& present) {
    std::string why;
    for (const JournalDisk& recorded : journal.disks) {
        if (std::any_of(present.begin(), present.end(), [&](const JournalDisk& now) { return sameDisk(recorded, now); })) {
            continue;
        }
        if (!why.empty()) why += "; ";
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

bool allNumbersBound(const Journal& journal, const std::vector<JournalDisk>& present) {
    if (journal.disks.empty()) return false;
    for (const JournalDisk& recorded : journal.disks) {
        if (std::none_of(present.begin(), present.end(), [&](const JournalDisk& now) { return now.number == recorded.number; })) {
            return false;
        }
    }
    return true;
}

// The sectors as "disk 0 (a.img) sectors 1, 2, 5", at most a dozen named.
std::string sectorList(const std::vector<const JournalSector*>& sectors, const Journal& journal) {
    std::map<int, std::vector<std::uint64_t>> byDisk;
    for (const JournalSector* s : sectors) byDisk[s->disk].push_back(s->sector);
    std::string text;
    std::size_t named = 0;
    for (const auto& [disk, numbers] : byDisk) {
        if (!text.empty()) text += "; ";
        const int number = disk;  // a structured binding cannot be captured by every compiler we build with
        const auto recorded = std::find_if(journal.disks.begin(), journal.disks.end(),
                                           [number](const JournalDisk& d) { return d.number == number; });
        text += (recorded != journal.disks.end() ? diskText(*recorded) : "disk " + std::to_string(disk)) +
                (numbers.size() == 1 ? " sector " : " sectors ");
        for (std::size_t i = 0; i < numbers.size(); ++i) {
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

std::optional<std::string> sectorNow(LinuxDisks& disks, int disk, std::uint64_t sector) {
    std::array<std::uint8_t, sectorSize> bytes {};
    if (disks.readSector(disk, sector, bytes) != statusSuccess) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

UndoPlan planFor(LinuxDisks& disks, const Journal& journal, const std::map<int, int>& where) {
    return planUndo(journal, [&](const JournalSector& s) { return sectorNow(disks, where.at(s.disk), s.sector); });
}

// A journal named on the command line: a path, or a name in the journal directory.
std::string journalPathOf(const std::string& named, const UndoPlace& place) {
    if (named.find('/') != std::string::npos || place.directory.empty() || fileExists(named)) return named;
    return place.directory + "/" + named;
}

struct ChosenJournal {
    StoredJournal stored;
    std::map<int, int> where;  // journal disk number -> disk number now
};

// "damaged after byte 4242, 2 batches usable"
std::string damageText(const JournalReading& reading) {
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
    sayError("--undo: " + stored.path + ": " + reading.damage->what + " (" + damageText(reading) + "): " +
             (reading.damage->laterRecords ? "the batches before the damage are taken back, as --force asks"
                                           : "its last batch was cut short and is passed over"));
    return false;
}

// The journal to take back, or the exit code 1 after saying why there is none.
std::optional<ChosenJournal> chooseJournal(const ProgramOptions& options, const UndoPlace& place,
                                           const std::vector<JournalDisk>& present) {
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
        if (stored.reading.journal.disks.empty()) {
            sayError("--undo: " + stored.path + ": no disk record was committed, so it applies to no disk; nothing was written");
            return std::nullopt;
        }
        auto where = locateDisks(stored.reading.journal, present);
        if (!where) {
            sayError("--undo: " + identityMismatch(stored.reading.journal, present) + "; nothing was written");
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
        if (auto where = locateDisks(stored.reading.journal, present)) {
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

// Writes the old bytes back, one journal flush per disk. The sectors that failed, with status.
std::vector<std::string> putBack(LinuxDisks& disks, const std::vector<const JournalSector*>& sectors,
                                 const std::map<int, int>& where) {
    std::vector<std::string> failures;
    std::map<int, std::vector<std::pair<std::uint64_t, std::string>>> byDisk;
    for (const JournalSector* s : sectors) byDisk[where.at(s->disk)].emplace_back(s->sector, s->oldBytes);
    for (const auto& [disk, writes] : byDisk) {
        if (const std::uint8_t status = disks.planSectors(disk, writes); status != statusSuccess) {
            failures.push_back("disk " + std::to_string(disk) + ": status " + std::to_string(status));
            continue;
        }
        for (const auto& [sector, bytes] : writes) {
            std::array<std::uint8_t, sectorSize> data {};
            std::copy(bytes.begin(), bytes.end(), data.begin());
            if (const std::uint8_t status = disks.writeSector(disk, sector, data); status != statusSuccess) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02Xh", status);
                failures.push_back("disk " + std::to_string(disk) + " sector " + std::to_string(sector) + " (status " + hex + ")");
            }
        }
    }
    return failures;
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

int runUndo(const ProgramOptions& options, const std::string& commandLine) {
    const UndoPlace place = undoPlace();
    LinuxDisks disks(diskBindingsOf(options), false);
    const std::vector<JournalDisk> present = presentIdentities(disks);
    std::optional<ChosenJournal> chosen = chooseJournal(options, place, present);
    if (!chosen) return 1;
    const Journal& journal = chosen->stored.reading.journal;
    const UndoPlan plan = planFor(disks, journal, chosen->where);
    if (!plan.unreadable.empty()) {
        sayError("--undo: cannot read " + sectorList(plan.unreadable, journal) + "; nothing was written");
        return 3;
    }
    if (!plan.changedSince.empty() && !options.force) {
        sayError("--undo: written since the run: " + sectorList(plan.changedSince, journal) +
                 "; nothing was written (--force puts them back anyway)");
        return 2;
    }
    std::vector<const JournalSector*> writes = plan.putBack;
    if (options.force) writes.insert(writes.end(), plan.changedSince.begin(), plan.changedSince.end());
    std::optional<UndoJournalFile> undoJournal;
    if (!options.noUndo) {
        undoJournal.emplace(place, commandLine);
        disks.setUndoJournal(&*undoJournal);
    }
    const std::vector<std::string> failures = putBack(disks, writes, chosen->where);
    if (undoJournal) undoJournal->close();
    streams::writeOut("Took back " + baseName(chosen->stored.path) + " (" + journalTimeText(journal.header.startMicroseconds) +
                      " UTC, " + journal.header.commandLine + "): " + plural(writes.size() - failures.size(), "sector") +
                      " put back, " + std::to_string(plan.alreadyOld.size()) + " already as before\n");
    if (!failures.empty()) {
        std::string list;
        for (const std::string& f : failures) list += (list.empty() ? "" : ", ") + f;
        sayError("--undo: not written: " + list);
        return 3;
    }
    if (undoJournal && undoJournal->made() && streams::errorIsTerminal()) {
        streams::writeErr(undoHintLine(undoJournal->path(), options));
    }
    return 0;
}

int listUndoJournals(const ProgramOptions& options) {
    const UndoPlace place = undoPlace();
    if (!place.problem.empty()) {
        sayError("--undo-list: " + place.problem + " (set VARDOCK_UNDO_DIR to the journals' directory)");
        return 1;
    }
    LinuxDisks disks(diskBindingsOf(options), true);
    const std::vector<JournalDisk> present = presentIdentities(disks);
    std::string lines;
    bool refused = false;
    for (const StoredJournal& stored : storedJournals(place.directory)) {
        const std::string name = baseName(stored.path);
        if (!stored.refusal.empty()) {
            sayError("--undo-list: refused " + stored.refusal);
            refused = true;
            continue;
        }
        if (stored.reading.problem != JournalProblem::none) {
            lines += name + "  unreadable: " + stored.reading.detail + "\n";
            continue;
        }
        const Journal& journal = stored.reading.journal;
        std::string standing = journal.disks.empty() ? "applies to no disk" : "disks not bound";
        if (const auto where = locateDisks(journal, present)) standing = standingText(standingOf(planFor(disks, journal, *where)));
        if (!journal.ended) standing += ", run interrupted";
        if (stored.reading.damage) standing += ", " + damageText(stored.reading);
        std::string diskNames;
        for (const JournalDisk& d : journal.disks) {
            diskNames += (diskNames.empty() ? "" : " ") + std::to_string(d.number) + "=" + shellQuoted(d.path);
        }
        lines += journalTimeText(journal.header.startMicroseconds) + " UTC  " + name + "  " +
                 plural(journal.sectors.size(), "sector") + "  " + standing + "  disks " + diskNames + "  " +
                 journal.header.commandLine + "\n";
    }
    streams::writeOut(lines);
    return refused ? 1 : 0;
}

} // namespace vardock
