#pragma once
// Sector access by cylinder, head and sector through the BIOS disk services: one sector per
// call, no retry, no read-back.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/drive.h"
#include "disk/sector_buffer.h"
#include "platform/disks.h"
#include "ui/screen.h"

namespace vardock {

struct SectorRead {
    SectorBuffer data;  // always 512 bytes
    std::uint8_t status = 0;
};

// The address as it reaches the BIOS: the registers carry 10 bits of the cylinder and 8 of
// the head, so cylinder 1024 is cylinder 0 again. Sectors are 1 to 63 and pass unchanged.
Chs biosVisible(const Chs& at);

// Reads one sector into a fresh buffer filled with 41h, so that a failed read can never pass
// for a backup or a blank sector.
SectorRead readSector(Disks& disks, Drive drive, std::uint16_t cylinder, std::uint16_t head,
                      std::uint8_t sector);
std::uint8_t writeSector(Disks& disks, Drive drive, std::uint16_t cylinder, std::uint16_t head,
                         std::uint8_t sector, const SectorBuffer& data);
// One sector of track 0 (cylinder 0, head 0) that an action of several writes means to write.
struct Track0Write {
    std::uint8_t sector = 0;
    SectorBuffer data;
};
// Announces all of an action's writes before the first (Disks::planWrites): 00h when they may
// go ahead, else the status that every one of them meets, so that a refused action writes none.
std::uint8_t planTrack0Writes(Disks& disks, Drive drive, const std::vector<Track0Write>& writes);
// The same for an action that also writes past track 0 (by absolute sector): one plan holds
// them all. Sector k of track 0 is absolute sector k - 1.
std::uint8_t planTrack0Writes(Disks& disks, Drive drive, const std::vector<Track0Write>& writes,
                              const std::vector<SectorWrite>& beyondTrack0);
// The drive's geometry as the BIOS reports it; nullopt when the query fails, which shows as
// no sectors per track.
std::optional<Geometry> biosGeometry(Disks& disks, Drive drive);
// (cylinder x (maxHead + 1) + head) x sectorsPerTrack + sector - 1, exact in 64 bits;
// 0/0/0 gives 0. A typed geometry or cylinder can take it past 32 bits.
std::int64_t chsToLba(const Geometry& geometry, const Chs& at);
// "-! Could not read/write selected disk (RC=" + status in hexadecimal + ")".
void printDiskError(Screen& screen, std::uint8_t status);

} // namespace vardock
