#pragma once
// Sector access of track 0 (cylinder 0, head 0) that reports its own failure: the disk error
// line "-! Could not read/write selected disk (RC=..)" and the exit level the caller names.
#include <cstdint>
#include <optional>

#include "core/drive.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// The sector's 512 bytes; nullopt, reported, when the read fails.
std::optional<SectorBuffer> readOrReport(Run& run, Drive drive, std::uint8_t sector,
                                         std::uint8_t failureLevel);
// False, reported, when the write fails.
bool writeOrReport(Run& run, Drive drive, std::uint8_t sector, const SectorBuffer& data,
                   std::uint8_t failureLevel);
// Tells the failure report that a request to the drive failed, so that a cause the screen's
// lines do not name (a disk that is not bound, or could not be opened) is named beside them.
void tellDiskFailure(Run& run, Drive drive, DiskRequest request);

} // namespace vardock
