#pragma once
#include "frame/run.h"

namespace vardock {

// The main menu; returns when the user leaves it with Esc.
void mainMenu(Run& run);

} // namespace vardock
