#include "disk/sector_access.h"

#include <cstdio>

namespace vardock {

ChsRegisters packChs(std::uint8_t drive, std::uint16_t cylinder, std::uint16_t head, std::uint8_t sector) {
    ChsRegisters r;
    r.cx = static_cast<std::uint16_t>((sector + 256 * (cylinder & 255)) | ((cylinder & 768) / 4));
    r.dx = static_cast<std::uint16_t>((128 | drive) + 256 * (head & 255));
    return r;
}

SectorRead readSector(Run& run, std::uint8_t drive, std::uint16_t cylinder, std::uint16_t head,
                      std::uint8_t sector) {
    SectorRead result;
    result.data.assign(sectorSize, '\x41');
    ChsRegisters r = packChs(drive, cylinder, head, sector);
    result.status = run.disks.readSector(r.cx, r.dx, reinterpret_cast<std::uint8_t*>(result.data.data()));
    return result;
}

std::uint8_t writeSector(Run& run, std::uint8_t drive, std::uint16_t cylinder, std::uint16_t head,
                         std::uint8_t sector, const SectorBuffer& data) {
    SectorBuffer sized = data;
    sized.resize(sectorSize, '\0');
    ChsRegisters r = packChs(drive, cylinder, head, sector);
    return run.disks.writeSector(r.cx, r.dx, reinterpret_cast<const std::uint8_t*>(sized.data()));
}

std::optional<Geometry> biosGeometry(Disks& disks, std::uint8_t drive) {
    DriveParameters p = disks.driveParameters(drive);
    const unsigned cl = p.cx & 0xFFu;
    const unsigned ch = p.cx >> 8;
    Geometry g;
    g.maxCylinder = static_cast<std::int16_t>(((cl & 0xC0u) >> 6) * 256 + ch);
    g.maxHead = static_cast<std::int16_t>(p.dx >> 8);
    g.sectorsPerTrack = static_cast<std::int16_t>(cl & 0x3Fu);
    if (g.sectorsPerTrack <= 0) return std::nullopt;
    return g;
}

std::int64_t chsToLba(const Geometry& geometry, const Chs& at) {
    if (at.cylinder == 0 && at.head == 0 && at.sector == 0) return 0;
    const std::int64_t heads = std::int64_t{geometry.maxHead} + 1;
    return (at.cylinder * heads + at.head) * geometry.sectorsPerTrack + at.sector - 1;
}

std::string hexNumber(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string hexByte(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

void printDiskError(Run& run, std::uint8_t status) {
    run.screen.printLine("-! Could not read/write selected disk (RC=" + hexNumber(status) + ")");
}

} // namespace vardock
