#include "app/take_back.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/text.h"

namespace vardock {

namespace {

constexpr std::size_t sectorsNamed = 12;

std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string diskText(const JournalDisk& disk) { return "disk " + std::to_string(disk.number) + " (" + disk.path + ")"; }

std::string statusText(std::uint8_t status) { return "status " + hexByte(status) + "h"; }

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

std::optional<std::string> sectorNow(Disks& disks, int disk, std::uint64_t sector) {
    std::array<std::uint8_t, sectorSize> bytes {};
    if (disks.readAbsolute(disk, sector, bytes) != statusSuccess) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

SectorWrite oldBytesOf(const JournalSector& sector) {
    SectorWrite write;
    write.sector = sector.sector;
    std::copy_n(sector.oldBytes.begin(), std::min<std::size_t>(sector.oldBytes.size(), sectorSize), write.data.begin());
    return write;
}

// Writes the old bytes back, one action per disk; the count written and the failures.
std::size_t putBack(Disks& disks, const std::vector<const JournalSector*>& sectors, const std::map<int, int>& where,
                    std::vector<std::string>& failures) {
    std::map<int, std::vector<SectorWrite>> byDisk;
    for (const JournalSector* s : sectors) byDisk[where.at(s->disk)].push_back(oldBytesOf(*s));
    std::size_t written = 0;
    for (const auto& [disk, writes] : byDisk) {
        if (const std::uint8_t status = disks.planAbsoluteWrites(disk, writes); status != statusSuccess) {
            failures.push_back("disk " + std::to_string(disk) + " (" + statusText(status) + ")");
            continue;
        }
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

UndoPlan undoPlanOn(Disks& disks, const Journal& journal, const std::map<int, int>& where) {
    return planUndo(journal, [&](const JournalSector& s) { return sectorNow(disks, where.at(s.disk), s.sector); });
}

namespace {

// The judging and the writing, with every disk of the journal held: what another program wrote
// since is seen, and nothing can come between the judging and the writes.
TakeBack takeBackHeld(Disks& disks, const Journal& journal, const std::map<int, int>& where,
                      const std::string& journalName, bool force) {
    TakeBack result;
    const UndoPlan plan = undoPlanOn(disks, journal, where);
    if (!plan.unreadable.empty()) {
        result.errors.push_back("--undo: cannot read " + sectorList(plan.unreadable, journal) + "; nothing was written");
        result.exitCode = 3;
        return result;
    }
    if (!plan.changedSince.empty() && !force) {
        result.errors.push_back("--undo: written since the run: " + sectorList(plan.changedSince, journal) +
                                "; nothing was written (--force puts them back anyway)");
        result.exitCode = 2;
        return result;
    }
    std::vector<const JournalSector*> writes = plan.putBack;
    if (force) writes.insert(writes.end(), plan.changedSince.begin(), plan.changedSince.end());
    std::vector<std::string> failures;
    result.sectorsWritten = putBack(disks, writes, where, failures);
    result.summary = "Took back " + journalName + " (" + journalTimeText(journal.header.startMicroseconds) + " UTC, " +
                     journal.header.commandLine + "): " + plural(result.sectorsWritten, "sector") + " put back, " +
                     std::to_string(plan.alreadyOld.size()) + " already as before";
    if (!failures.empty()) {
        std::string list;
        for (const std::string& f : failures) list += (list.empty() ? "" : ", ") + f;
        result.errors.push_back("--undo: not written: " + list);
        result.exitCode = 3;
    }
    return result;
}

} // namespace

TakeBack takeBackJournal(Disks& disks, const Journal& journal, const std::map<int, int>& where,
                         const std::string& journalName, bool force) {
    for (const auto& [recorded, bound] : where) disks.beginWriting(bound);
    TakeBack result = takeBackHeld(disks, journal, where, journalName, force);
    disks.commandEnded();
    return result;
}

std::vector<JournalDisk> presentIdentities(DiskIdentities& identities) {
    std::vector<JournalDisk> present;
    for (int n = 0; n < 4; ++n) {
        if (auto identity = identities.journalIdentity(n)) present.push_back(std::move(*identity));
    }
    return present;
}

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

} // namespace vardock
