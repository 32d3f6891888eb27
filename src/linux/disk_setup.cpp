/*
 * Builds the disks and files of a run in a fixed order. The dry run's recorder and the journal
 * file come first, because the disks are handed plain pointers to both. The files come last and
 * share the disks' journal step where there is one. Afterwards the object answers why a disk takes
 * no write, and ends the journal.
 */
#include "linux/disk_setup.h"

#include "core/printable_text.h"
#include "linux/disk_failure_cause.h"
#include "linux/standard_streams.h"
#include "linux/write_guard.h"

namespace vardock {

DiskSetup::DiskSetup(const std::array<DiskBinding, 4>& bindings, const WritePolicy& policy, const std::string& commandLine)
    : diskBindings(bindings), writePolicy(policy) {
    if (writePolicy.noAct) {
        dryRun = std::make_unique<DryRun>([](const std::string& line) { streams::writeErr(printableText(line) + "\n"); });
    }
    if (writePolicy.keepsFileJournal()) journal = std::make_unique<UndoJournalFile>(*writePolicy.journal, commandLine);
    linuxDisks = std::make_unique<LinuxDisks>(bindings, writePolicy, dryRun.get(), writePolicy.keepsJournal() ? journal.get() : nullptr);
    // The disks must be built by now: filesJournal asks them for their step before it makes one
    // for the files alone.
    linuxFiles = std::make_unique<LinuxFiles>(".", dryRun.get(), filesJournal());
    std::vector<LinuxFiles::BoundDisk> bound;
    for (std::size_t n = 0; n < bindings.size(); ++n) {
        if (bindings[n].path.empty()) continue;
        // A path that yields no identity is left out, as there is nothing to compare a file with.
        if (const std::optional<DiskIdentity> identity = identityOf(bindings[n].path)) bound.push_back({static_cast<int>(n), *identity});
    }
    linuxFiles->protectDisks(std::move(bound));
}

JournalStep* DiskSetup::filesJournal() {
    if (JournalStep* shared = linuxDisks->journal()) return shared;
    if (journal) {
        fileJournalStep = std::make_unique<JournalStep>(journal.get(), noticeOnStandardError);
    } else if (writePolicy.journal && dryRun) {
        fileJournalStep = std::make_unique<JournalStep>(journalPlaceFailure(*writePolicy.journal), noticeOnStandardError);
    }
    return fileJournalStep.get();
}

std::string DiskSetup::writeRefusalCause(int n) const {
    if (n < 0 || n >= static_cast<int>(diskBindings.size())) return {};
    const DiskStanding standing{n, diskBindings[static_cast<std::size_t>(n)].path, linuxDisks->present(n), linuxDisks->openError(n),
                                linuxDisks->readOnlyRun()};
    return diskFailureLine(standing, DiskRequest::write);
}

std::optional<std::string> DiskSetup::closeJournal() {
    if (!journal) return std::nullopt;
    journal->close();
    // The journal object can exist without a journal having been made; then there is no path to
    // report.
    if (!journal->made()) return std::nullopt;
    return journal->path();
}

} // namespace vardock
