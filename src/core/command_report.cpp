/*
 * Records the results that set several fields of a disk at once; outcome() creates the disk's
 * entry on first use, so no earlier diskChosen is needed.
 */
#include "core/command_report.h"

namespace vardock {

void RecordedCommand::stored(Drive drive, const StoredPlace& place, bool written) {
    DiskOutcome& o = outcome(drive);
    o.stored = place;
    o.storedWritten = written;
    // A failed write does not take back an earlier success for the same disk.
    o.done = o.done || written;
}

void RecordedCommand::compared(Drive drive, const std::string& mbr, const std::string& backup) {
    DiskOutcome& o = outcome(drive);
    o.comparedMbr = mbr;
    o.comparedBackup = backup;
    o.done = true;
}

void RecordedCommand::track0Compared(Drive drive, const std::vector<bool>& equal) {
    DiskOutcome& o = outcome(drive);
    o.track0Equal = equal;
    o.done = true;
}

} // namespace vardock
