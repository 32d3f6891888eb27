#pragma once
#include <cstdint>
#include <string_view>

#include "core/request.h"

namespace vardock {

// Turns one command line into a request. A /SEC value outside 0-255 is run-time failure 6.
Request parseCommandLine(std::string_view text);

// The backup sector number of a /SEC value, rounded half to even; a value that does not fit a
// byte is run-time failure 6.
std::uint8_t sectorNumber(std::string_view value);

} // namespace vardock
