/*
 * Turns cylinder, head and sector addresses into calls on Disks and hands the status byte back
 * untouched. Reads, writes and CHS plans put the address through biosVisible, so the same typed
 * address reaches the same sector in all three. The planning functions only announce; the caller
 * still makes the writes afterwards.
 */
#include "disk/sector_access.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"

namespace vardock {

Chs biosVisible(const Chs& at) { return Chs{at.cylinder % 1024, at.head % 256, at.sector}; }

SectorRead readSector(Disks& disks, Drive drive, std::uint16_t cylinder, std::uint16_t head,
                      std::uint8_t sector) {
    SectorRead result;
    // The string gets its full length before the span is taken, since the span points into its
    // storage.
    result.data.assign(sectorSize, '\x41');
    const std::span<std::uint8_t, sectorSize> buffer(reinterpret_cast<std::uint8_t*>(result.data.data()), sectorSize);
    result.status = disks.read(drive.disk(), biosVisible(Chs{cylinder, head, sector}), buffer);
    return result;
}

std::uint8_t writeSector(Disks& disks, Drive drive, std::uint16_t cylinder, std::uint16_t head,
                         std::uint8_t sector, const SectorBuffer& data) {
    SectorBuffer sized = data;
    // Shorter images are filled up with zeros and longer ones cut, so the fixed-size span below
    // never reaches past the string.
    sized.resize(sectorSize, '\0');
    const std::span<const std::uint8_t, sectorSize> bytes(reinterpret_cast<const std::uint8_t*>(sized.data()),
                                                          sectorSize);
    return disks.write(drive.disk(), biosVisible(Chs{cylinder, head, sector}), bytes);
}

std::uint8_t planTrack0Writes(Disks& disks, Drive drive, const std::vector<Track0Write>& writes) {
    std::vector<PlannedWrite> plan;
    plan.reserve(writes.size());
    for (const Track0Write& w : writes) {
        PlannedWrite planned;
        planned.at = biosVisible(Chs{0, 0, w.sector});
        std::copy_n(w.data.begin(), std::min<std::size_t>(w.data.size(), sectorSize), planned.data.begin());
        plan.push_back(planned);
    }
    return disks.planWrites(drive.disk(), plan);
}

std::uint8_t planTrack0Writes(Disks& disks, Drive drive, const std::vector<Track0Write>& writes,
                              const std::vector<SectorWrite>& beyondTrack0) {
    // With nothing beyond track 0 the plan stays in CHS form; otherwise all of it is in absolute
    // sectors, because one plan has one kind of address.
    if (beyondTrack0.empty()) return planTrack0Writes(disks, drive, writes);
    std::vector<SectorWrite> plan;
    plan.reserve(writes.size() + beyondTrack0.size());
    for (const Track0Write& w : writes) {
        SectorWrite planned;
        planned.sector = w.sector - 1u;
        std::copy_n(w.data.begin(), std::min<std::size_t>(w.data.size(), sectorSize), planned.data.begin());
        plan.push_back(planned);
    }
    plan.insert(plan.end(), beyondTrack0.begin(), beyondTrack0.end());
    return disks.planAbsoluteWrites(drive.disk(), plan);
}

std::optional<Geometry> biosGeometry(Disks& disks, Drive drive) {
    // No status test: a failed query is known by its missing sectors per track.
    const DiskGeometry answer = disks.geometry(drive.disk());
    if (answer.geometry.sectorsPerTrack <= 0) return std::nullopt;
    return answer.geometry;
}

std::int64_t chsToLba(const Geometry& geometry, const Chs& at) {
    // The formula would give -1 here.
    if (at.cylinder == 0 && at.head == 0 && at.sector == 0) return 0;
    // Widened before multiplying, so the product is made in 64 bits. With maxHead 254 and 63
    // sectors per track, 1/0/1 gives (1 x 255 + 0) x 63 + 1 - 1 = 16065.
    const std::int64_t heads = std::int64_t{geometry.maxHead} + 1;
    return (at.cylinder * heads + at.head) * geometry.sectorsPerTrack + at.sector - 1;
}

void printDiskError(Screen& screen, std::uint8_t status) {
    screen.printLine("-! Could not read/write selected disk (RC=" + hexNumber(status) + ")");
}

} // namespace vardock
