#pragma once
#include <string_view>

#include "frame/run.h"

namespace vardock {

// Turns one command line into a request. A /SEC value outside 0-255 is run-time failure 6.
ActionRequest parseCommandLine(std::string_view text);

} // namespace vardock
