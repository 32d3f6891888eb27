#pragma once
#include "core/request.h"
#include "core/run.h"

namespace vardock {

// Returns when the request may run; otherwise prints the error block of the first rule that
// fails and aborts the command. Reads the request only.
void validateRequest(Run& run, const Request& request);

// The repairs of a valid backup request (BCK): a sector outside 2-10 becomes auto-select, a
// missing or too long file name the default, each with its notice line.
void repairBackupTarget(Run& run, Request& request);

} // namespace vardock
