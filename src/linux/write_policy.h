#pragma once
// What the program's options say of every write of a run, read once from them and handed to
// the one place that builds the disks and files of every mode: a command, the menus, --undo,
// --undo-list and --list.
#include <optional>
#include <string>

#include "linux/undo_journal_file.h"

namespace vardock {

struct WritePolicy {
    // --read-only: every disk is opened for reading only; every sector write fails with 03h.
    bool readOnly = false;
    // --no-act: every write is judged as it would be, then told on standard error, not made;
    // no lock is taken and no journal kept.
    bool noAct = false;
    // --force: writes may change what the write guards protect.
    bool force = false;
    // --repair-gpt: the run's writes may change the structures of a valid GPT, which the user
    // asked to be rewritten; partitions in use stay guarded.
    bool gptRepair = false;
    // Where the undo journal goes; none with --no-undo.
    std::optional<UndoPlace> journal;
    // The program's own 440 bytes of boot code, which the warnings do not call foreign.
    std::string ownBootCode;

    // A run that may write keeps a journal, unless told not to.
    bool keepsJournal() const { return journal.has_value() && !readOnly && !noAct; }
    // --read-only holds for the disks: a run that may write a file keeps a journal for it.
    bool keepsFileJournal() const { return journal.has_value() && !noAct; }
    // The same policy for a mode that only reads.
    WritePolicy readingOnly() const {
        WritePolicy reading = *this;
        reading.readOnly = true;
        reading.journal.reset();
        return reading;
    }
};

} // namespace vardock
