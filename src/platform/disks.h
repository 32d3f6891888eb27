#pragma once
// The BIOS fixed-disk services (interrupt 13h) as Vardock uses them: one sector per call,
// addressed by the CX and DX register values, each call answering with the status byte (AH).
#include <cstdint>

namespace vardock {

// BIOS status bytes that the Linux binding reports.
inline constexpr std::uint8_t statusSuccess = 0x00;
inline constexpr std::uint8_t statusNoSuchDrive = 0x01;
inline constexpr std::uint8_t statusWriteProtected = 0x03;
inline constexpr std::uint8_t statusSectorNotFound = 0x04;
inline constexpr std::uint8_t statusReadError = 0x10;
inline constexpr std::uint8_t statusUndefinedError = 0xBB;
inline constexpr std::uint8_t statusWriteFault = 0xCC;

inline constexpr int sectorSize = 512;

// A cylinder, head and sector address. Cylinders and heads count from 0, sectors from 1.
struct Chs {
    std::uint32_t cylinder = 0;
    std::uint32_t head = 0;
    std::uint32_t sector = 0;
};

// A disk's geometry as the BIOS reports it: the highest cylinder and the highest head, both
// counted from 0, and the sectors per track. Sectors per track 0 is no geometry. A geometry
// typed in the partition-table editor may hold any 16-bit values.
struct Geometry {
    std::int16_t maxCylinder = 0;
    std::int16_t maxHead = 0;
    std::int16_t sectorsPerTrack = 0;
    bool operator==(const Geometry&) const = default;
};

// Result of function 08h (get drive parameters): the status and CX, DX as the BIOS leaves them.
// A drive that does not answer yields CX = 0 (sectors per track 0).
struct DriveParameters {
    std::uint8_t status = statusNoSuchDrive;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

class Disks {
public:
    virtual ~Disks() = default;
    // Function 02h: reads one sector into buffer (512 bytes). The buffer is left as it was when
    // the read fails.
    virtual std::uint8_t readSector(std::uint16_t cx, std::uint16_t dx, std::uint8_t* buffer) = 0;
    // Function 03h: writes one sector from buffer (512 bytes). Success means the data is durable.
    virtual std::uint8_t writeSector(std::uint16_t cx, std::uint16_t dx, const std::uint8_t* buffer) = 0;
    // Function 08h for the BIOS drive number in DL.
    virtual DriveParameters driveParameters(std::uint8_t drive) = 0;
    // Closes and opens every bound disk again (a restart of the program).
    virtual void reopen() {}
};

} // namespace vardock
