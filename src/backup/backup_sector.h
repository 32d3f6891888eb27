#pragma once
// MBR backups in the spare sectors 2 to 10 of track 0: the saved MBR's bytes 0-509 followed by
// the backup marker BBh BBh in place of the signature.
#include <cstdint>

#include "core/drive.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// The spare sectors of track 0 that hold MBR backups.
inline constexpr std::uint8_t firstSpareSector = 2;
inline constexpr std::uint8_t lastSpareSector = 10;

inline constexpr unsigned char backupMarker[2] = {0xBB, 0xBB};

// True when the last two bytes of the 512-byte image are the backup marker.
bool endsInBackupMarker(const SectorBuffer& image);
// The stored form: bytes 0-509 of the image followed by BBh BBh.
SectorBuffer backupForm(const SectorBuffer& image);
// The MBR image of a stored backup: its bytes 0-509 followed by the signature 55h AAh.
SectorBuffer withSignature(const SectorBuffer& storedImage);

// Stores the image in sector s of track 0; prints "Target is sector s" and the result line.
bool writeBackupSector(Run& run, const SectorBuffer& image, Drive drive, std::uint8_t sector);
// Reads and validates sector s; returns the MBR image with 55h AAh restored, or empty.
SectorBuffer readBackupSector(Run& run, Drive drive, std::uint8_t sector);

} // namespace vardock
