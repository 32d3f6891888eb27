#pragma once
#include "frame/run.h"

namespace vardock {

// Returns when the request may run (BCK's sector and file name possibly repaired, with a
// notice); otherwise prints the error block of the first rule that fails and aborts the command.
void validateRequest(Run& run, ActionRequest& request);

} // namespace vardock
