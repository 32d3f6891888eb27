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

void readDriveGeometry(Run& run, std::uint8_t drive) {
    if (run.state.customGeometry == "1") return;
    DriveParameters p = run.disks.driveParameters(drive);
    const unsigned cl = p.cx & 0xFFu;
    const unsigned ch = p.cx >> 8;
    run.state.maxCylinder = static_cast<std::int16_t>(((cl & 0xC0u) >> 6) * 256 + ch);
    run.state.maxHead = static_cast<std::int16_t>(p.dx >> 8);
    run.state.sectorsPerTrack = static_cast<std::int16_t>(cl & 0x3Fu);
}

std::int64_t chsToLba(const RunState& state, std::int64_t cylinder, std::int64_t head, std::int64_t sector) {
    if (cylinder == 0 && head == 0 && sector == 0) return 0;
    return (cylinder * (state.maxHead + 1) + head) * state.sectorsPerTrack + sector - 1;
}

std::string hexNumber(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A backup file holds 512 of these, so they are looked up rather than formatted.
std::string hexByte(std::uint8_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0x0F]};
}

void printDiskError(Run& run, std::uint8_t status) {
    run.screen.printLine("-! Could not read/write selected disk (RC=" + hexNumber(status) + ")");
}

} // namespace vardock
