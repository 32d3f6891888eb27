#pragma once
// The image of one sector as the program passes it around.
#include <string>

namespace vardock {

// A sector image: 512 bytes, or empty when no valid image was obtained.
using SectorBuffer = std::string;

} // namespace vardock
