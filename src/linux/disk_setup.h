#pragma once
// The disks and files of one run, built from its write policy. This is the one place that
// builds them, for every mode that opens a disk: a command, the menus, --undo and --undo-list.
// The dry run's recorder and the undo journal are made here too, each only when the policy
// asks for it, so that no mode can write past --no-act or --read-only, nor without its journal.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "disk/dry_run.h"
#include "linux/linux_disks.h"
#include "linux/linux_files.h"
#include "linux/undo_journal_file.h"
#include "linux/write_pipeline.h"
#include "linux/write_policy.h"

namespace vardock {

class DiskSetup {
public:
    // commandLine: the run's words, as its journal names the run.
    DiskSetup(const std::array<DiskBinding, 4>& bindings, const WritePolicy& policy, const std::string& commandLine);
    DiskSetup(const DiskSetup&) = delete;
    DiskSetup& operator=(const DiskSetup&) = delete;

    const WritePolicy& policy() const { return writePolicy; }
    const std::array<DiskBinding, 4>& bindings() const { return diskBindings; }
    LinuxDisks& disks() { return *linuxDisks; }
    LinuxFiles& files() { return *linuxFiles; }
    // Why a write to disk n is refused where no line of the mode says so (a device the system
    // keeps read-only, a disk open only to read), as its stderr line; empty when nothing is known.
    std::string writeRefusalCause(int n) const;
    // Marks the journal's run as ended; the journal's path when the run made one.
    std::optional<std::string> closeJournal();

private:
    // The journal step of the files: the disks' own, so that a refusal is said once a run.
    JournalStep* filesJournal();

    std::array<DiskBinding, 4> diskBindings;
    WritePolicy writePolicy;
    std::unique_ptr<DryRun> dryRun;
    std::unique_ptr<UndoJournalFile> journal;
    std::unique_ptr<LinuxDisks> linuxDisks;
    // The files' journal step when the disks have none to share (--read-only).
    std::unique_ptr<JournalStep> fileJournalStep;
    std::unique_ptr<LinuxFiles> linuxFiles;
};

} // namespace vardock
