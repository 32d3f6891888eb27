#pragma once
// Repairing a disk's GPT (--repair-gpt N): both copies made one table again at the places the
// disk's size asks for, as one action through the disk's write pipeline.
#include <string>
#include <vector>

#include "platform/disks.h"

namespace vardock {

struct GptRepairRun {
    // 0 repaired or healthy, 1 no such disk, 2 nothing to repair from or a partition would be
    // cut, 3 a write failed or was refused.
    int exitCode = 0;
    // For standard output: what was found, and what was done.
    std::string found;
    std::string done;
    // For standard error, one line each (without "vardock: ").
    std::vector<std::string> notices;
};

// Plans the repair of disk n and writes it as one plan. The logical sector size is the disk's
// when it reports one above 512, else that of the layout whose GPT header is found.
// A dry run (the disks' writes only told) says what it would write: "Would repair: ...".
GptRepairRun repairGpt(Disks& disks, int n, bool dryRun = false);

} // namespace vardock
