#pragma once
#include <functional>
#include <string_view>

#include "core/request.h"
#include "core/run.h"

namespace vardock {

// The entry for a command line: prints the banner, parses the command line and runs the
// request as runRequest does.
void runCommandLine(Run& run, std::string_view commandLine);

// The entry for a request that a menu built: prints the banner, reads the request (which may
// end in a run-time failure, as the parsing of a command line may), then shows the help page
// or validates the request, repairs a backup request and calls the command's handler.
void runRequest(Run& run, const std::function<Request()>& readRequest);

} // namespace vardock
