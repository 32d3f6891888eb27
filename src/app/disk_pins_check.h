#pragma once
// The run's pins (--expect) checked on its disks once they are open, before the run reads
// anything for its work: a disk that is not the one the run expects is not touched.
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_identities.h"
#include "disk/disk_pins.h"
#include "platform/disks.h"

namespace vardock {

// The disk's value of the field as a pin reads it (as a mismatch names it); nullopt when the
// disk has none of it or is not present.
std::optional<std::string> diskFieldValue(PinField field, int disk, Disks& disks, DiskIdentities& identities);

// An empty text when every pin holds; else the one line for standard error that names the
// first pin that fails and what the disk holds ("not known" when it holds nothing of the field),
// or that its disk is not present.
std::string checkDiskPins(const std::vector<DiskPin>& pins, Disks& disks, DiskIdentities& identities);

} // namespace vardock
