#pragma once
// Which commands write to their disks, so that a disk is held for writing before the command
// reads what it rewrites, and only then.
#include "core/request.h"

namespace vardock {

// Whether carrying out the validated request writes sectors of its disk (or of every present
// disk for /DSK:A): the MBR, a backup sector or track 0. A command that keeps its backup in a
// file writes no sector. EPT is left out: it writes only after S, and nothing may be held
// while the editor waits for keys.
bool writesDisk(const Request& request);

} // namespace vardock
