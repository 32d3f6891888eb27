#pragma once
// The MBR byte layout and the codec between the 64-byte partition table and four decoded
// entries of ten fields each.
#include <array>
#include <cstdint>
#include <string>

#include "disk/sector_buffer.h"

namespace vardock {

// MBR regions (offsets from 0).
inline constexpr int bootCodeOffset = 0;
inline constexpr int bootCodeLength = 440;
inline constexpr int volumeBytesOffset = 440;
inline constexpr int volumeBytesLength = 4;
inline constexpr int partitionTableOffset = 446;
inline constexpr int partitionEntryLength = 16;
inline constexpr int signatureOffset = 510;

// The ten fields in the byte order of an entry; the editor addresses them as fields 1 to 10.
struct PartitionEntry {
    std::uint32_t bootIndicator = 0;
    std::uint32_t startHead = 0;
    std::uint32_t startSector = 0;
    std::uint32_t startCylinder = 0;
    std::uint32_t partitionType = 0;
    std::uint32_t endHead = 0;
    std::uint32_t endSector = 0;
    std::uint32_t endCylinder = 0;
    std::uint32_t lbaStart = 0;
    std::uint32_t lbaLength = 0;

    bool operator==(const PartitionEntry&) const = default;
};

using PartitionTable = std::array<PartitionEntry, 4>;
using EncodedEntries = std::array<std::string, 4>;  // 16 bytes each

// The MBR's disk identifier: bytes 440-443 as a little-endian number; 0 for an image too short
// to hold it.
std::uint32_t diskIdentifierOf(const SectorBuffer& image);

PartitionTable decodePartitionTable(const SectorBuffer& image);
EncodedEntries encodePartitionTable(const PartitionTable& table);
// Replaces bytes 446-509; every other byte, the signature included, stays.
void replacePartitionTable(SectorBuffer& image, const EncodedEntries& entries);

} // namespace vardock
