#pragma once
// The BIOS geometry of a disk that none is given for: the LBA-assisted translation of a PC BIOS.
// Pure.
#include <cstdint>
#include <optional>

namespace vardock {

// The cylinders, heads and sectors per track that a --geometry option gives a disk.
struct GeometryCounts {
    int cylinders = 0;  // 1-1024
    int heads = 0;      // 1-255
    int sectors = 0;    // 1-63
};

// The LBA-assisted translation of a PC BIOS for a disk of the given number of sectors:
// 63 sectors per track, the fewest heads of 16, 32, 64, 128 and 255 that keep the cylinders
// within 1024, cylinders = whole tracks / heads, at least 1 and at most 1024. No geometry
// (nullopt) for an empty disk.
std::optional<GeometryCounts> translatedGeometry(std::uint64_t totalSectors);

} // namespace vardock
