#pragma once
// Which disk a journal's disk is now: a disk that an undo journal recorded, found again among the
// disks bound now by what it is, not by the path it was bound by; and where a whole journal
// applies. Pure.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/undo_journal.h"
#include "platform/files.h"

namespace vardock {

// True when now is the disk that was recorded (the path it is bound by may differ).
bool sameDisk(const JournalDisk& recorded, const JournalDisk& now);
// What differs, as a phrase ("a different file", "size 1048576 bytes, not 2097152"), or "".
std::string diskDifference(const JournalDisk& recorded, const JournalDisk& now);

// Where the disks of a journal are now: for each disk number of the journal, the number of
// the disk of present whose identity it is; nullopt when one of them is not there, or when the
// journal has no committed disk record (it applies to no disk).
std::optional<std::map<int, int>> locateDisks(const Journal& journal, const std::vector<JournalDisk>& present);
// Where a journal applies: its disks located as locateDisks does (none when it has no disk
// record), and its files in the directory here. nullopt when a disk is not there, when its files
// are of another directory (or here is unknown), or when it records neither disks nor files.
std::optional<std::map<int, int>> locateJournal(const Journal& journal, const std::vector<JournalDisk>& present,
                                                const std::optional<DirectoryIdentity>& here);

} // namespace vardock
