#pragma once
#include "frame/run.h"

namespace vardock {

// The single entry for commands: prints the banner, parses run.state.commandLine, shows help
// or validates, and calls the action.
void runCommandLine(Run& run);
// Calls the action of a validated request.
void dispatchRequest(Run& run, const ActionRequest& request);
// The banner line: "Vardock, version " + version + ". " + notice, in 1 on 7.
void printBanner(Run& run);

} // namespace vardock
