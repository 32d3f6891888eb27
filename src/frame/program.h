#pragma once
#include <string>

#include "frame/run.h"

namespace vardock {

// One process start: the error trap, the run state, disk detection, then one command line or
// the main menu, and the end of the run. Restarts in menu mode after a trapped file failure.
// Returns the exit code; the caller ends the process with it.
int runProgram(Platform& platform, const std::string& commandTail);

// Fills diskPresence by reading the MBR of drives 128 to 131 once.
void initRunState(Run& run);

} // namespace vardock
