#pragma once
// What standard error adds to a failed request to a disk where the screen's lines name no
// cause: that the disk is not bound, or why it could not be opened, and the way on.
#include <string>

#include "platform/files.h"

namespace vardock {

// How disk n stands after the disks were opened.
struct DiskStanding {
    int number = 0;
    // The path it is bound to; empty when it is not bound.
    std::string path;
    bool open = false;
    // The errno of the open that failed: the disk is not open, or open only to read; 0 when
    // every open it needed succeeded.
    int openError = 0;
    // The run opens every disk to read only (--read-only).
    bool readOnlyRun = false;
};

// The line, without its line end; empty when there is nothing to add.
std::string diskFailureLine(const DiskStanding& disk, DiskRequest request);

} // namespace vardock
