#pragma once
// Taking a run back from its undo journal (--undo), and the list of journals (--undo-list).
#include <string>
#include <vector>

#include "app/options.h"
#include "linux/disk_setup.h"

namespace vardock {

// Takes back the journal that options name, or the newest whose disks are bound. Returns the
// exit code: 0 done, 1 no such journal, a damaged one or a different disk, 2 refused because
// sectors were written since, 3 a sector that could not be read or written.
// The disks are the run's, from its write policy: the take-back is itself journalled, guarded and
// locked, and --no-act and --read-only keep it from writing.
int runUndo(const ProgramOptions& options, DiskSetup& setup);
// Prints one line per journal, newest first, judged on disks opened for reading. Returns the
// exit code (1: no journal directory).
int listUndoJournals(DiskSetup& setup);

// A word as the shell would take it back: bare when safe, else in single quotes.
std::string shellQuoted(const std::string& word);
// "vardock" and the arguments, each quoted for the shell.
std::string commandLineText(const std::vector<std::string>& args);
// The line on standard error after a run that wrote: its journal and the command taking it back.
std::string undoHintLine(const std::string& journalPath, const ProgramOptions& options);

} // namespace vardock
