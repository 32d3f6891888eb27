#pragma once
#include "frame/run.h"

namespace vardock {

// The single entry for commands: prints the banner, parses run.state.commandLine, shows help
// or validates, and calls the action.
void runCommandLine(Run& run);

} // namespace vardock
