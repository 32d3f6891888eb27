#pragma once
// The disk services as Vardock uses them, after the BIOS fixed-disk services (interrupt 13h):
// one 512-byte sector per call, addressed by disk number and cylinder, head and sector, each
// call answering with the BIOS status byte (00h success).
#include <array>
#include <cstdint>
#include <span>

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
    bool operator==(const Chs&) const = default;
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

// The answer to a geometry query. A disk that does not answer yields the all-zero geometry.
struct DiskGeometry {
    std::uint8_t status = statusNoSuchDrive;
    Geometry geometry;
};

// One sector write that an action means to make.
struct PlannedWrite {
    Chs at;
    std::array<std::uint8_t, sectorSize> data {};
};

// One sector write by its absolute address: 512-byte sectors counted from 0 at the start of the
// disk, whatever its geometry.
struct SectorWrite {
    std::uint64_t sector = 0;
    std::array<std::uint8_t, sectorSize> data {};
};

// Disks are numbered 0 to 3 (BIOS drives 128 to 131); any other number is an absent disk
// (01h). Addresses come as the BIOS would see them: cylinder 0 to 1023, head 0 to 255; a
// sector of 0 or above the sectors per track, a head at or above the heads, or an address past
// the end of the disk is not found (04h).
class Disks {
public:
    virtual ~Disks() = default;
    // Reads one sector into the buffer, which is left as it was when the read fails.
    virtual std::uint8_t read(int disk, Chs at, std::span<std::uint8_t, sectorSize> buffer) = 0;
    // Writes one sector. Success means the data is durable.
    virtual std::uint8_t write(int disk, Chs at, std::span<const std::uint8_t, sectorSize> data) = 0;
    // Announces every sector that an action of several writes to one disk means to write, before
    // the first of them, so that they are judged as a whole: 00h when they may go ahead, else the
    // status that each of them would meet (03h when one of them is refused: then none is
    // written, and a write of the plan that is still made fails with that status). The plan
    // lasts until its writes are made, or the next plan. A write outside any plan is judged on
    // its own. One plan is one action: its warnings come once, and the undo journal's records of
    // its sectors are flushed once, before the first of them is written.
    virtual std::uint8_t planWrites(int /*disk*/, std::span<const PlannedWrite> /*writes*/) { return statusSuccess; }
    // The same by absolute sector, for the work that is not bound to a geometry (taking a run
    // back from its journal): the same checks, and every write through the same steps. A sector
    // past the end of the disk is not found (04h).
    virtual std::uint8_t readAbsolute(int disk, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) = 0;
    virtual std::uint8_t writeAbsolute(int disk, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) = 0;
    virtual std::uint8_t planAbsoluteWrites(int /*disk*/, std::span<const SectorWrite> /*writes*/) { return statusSuccess; }
    // The geometry: highest cylinder 0 to 1023, highest head 0 to 254, 1 to 63 sectors per track.
    virtual DiskGeometry geometry(int disk) = 0;
    // Closes and opens every bound disk again (a restart of the program).
    virtual void reopen() {}
    // The bytes of one logical block of the disk as its device addresses it (512 or 4096);
    // sectors are still read and written 512 bytes at a time. 512 when it cannot be told.
    virtual int logicalSectorSize(int /*disk*/) { return sectorSize; }
    // The disk's size in 512-byte sectors; 0 for an absent disk or one whose size is not known.
    virtual std::uint64_t sectorCount(int /*disk*/) { return 0; }
    // The command goes on to read what it will write to the disk, and then to write it: from
    // here until the command ends, no other program may write the disk (the Linux binding takes
    // the disk's lock). A write without it asks for the same. A command that only reads asks
    // for nothing, so it never waits for another program.
    virtual void beginWriting(int /*disk*/) {}
    // The command has ended, however it ended: what it held for writing is given back. Called
    // before the program waits for a key or runs another program.
    virtual void commandEnded() {}
};

} // namespace vardock
