#pragma once
// Taking a run back from its undo journal (--undo), and the list of journals (--undo-list).
#include <string>
#include <vector>

#include "app/options.h"

namespace vardock {

// Takes back the journal that options name, or the newest whose disks are bound. Returns the
// exit code: 0 done, 1 no such journal, a damaged one or a different disk, 2 refused because
// sectors were written since, 3 a sector that could not be read or written.
int runUndo(const ProgramOptions& options, const std::string& commandLine);
// Prints one line per journal, newest first. Returns the exit code (1: no journal directory).
int listUndoJournals(const ProgramOptions& options);

// A word as the shell would take it back: bare when safe, else in single quotes.
std::string shellQuoted(const std::string& word);
// "vardock" and the arguments, each quoted for the shell.
std::string commandLineText(const std::vector<std::string>& args);
// The line on standard error after a run that wrote: its journal and the command taking it back.
std::string undoHintLine(const std::string& journalPath, const ProgramOptions& options);

} // namespace vardock
