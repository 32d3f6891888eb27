#pragma once
// What each disk of a run is, as an undo journal names a disk: so that a journal is taken back
// only onto the disks that its run wrote.
#include <optional>

#include "disk/disk_pins.h"
#include "disk/undo_journal.h"

namespace vardock {

class DiskIdentities {
public:
    virtual ~DiskIdentities() = default;
    // The identity of disk n (0-3), or nullopt for a disk that is absent.
    virtual std::optional<JournalDisk> journalIdentity(int disk) = 0;
    // What the system knows disk n by (serial, WWID, model); nothing for an image file or an
    // absent disk.
    virtual DiskLabels diskLabels(int /*disk*/) { return {}; }
};

} // namespace vardock
