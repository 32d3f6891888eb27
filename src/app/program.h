#pragma once
#include <string>

#include "core/run.h"

namespace vardock {

// One process start: the error trap, the run state, disk detection, then one command line or
// the main menu, and the end of the run. Restarts in menu mode after a trapped file failure.
// Returns the exit code; the caller ends the process with it.
int runProgram(Services& platform, const std::string& commandTail);

struct RuntimeFailure;
enum class TrapOutcome { end, restart };

// The error trap: reports a run-time failure. It ends the run (exitCode set), or, for a
// recoverable failure in menu mode, asks for a key and wants the program restarted.
TrapOutcome errorTrap(Run& run, const RuntimeFailure& failure, int& exitCode);

// Fills presentDisks by reading the MBR of drives 128 to 131 once.
void initRunState(Run& run);

} // namespace vardock
