#pragma once
#include "core/run.h"

namespace vardock {

// The syntax page on the 80x50 screen; waits for a key and gives back an empty 80x25 screen.
void showHelpScreen(Run& run);

} // namespace vardock
