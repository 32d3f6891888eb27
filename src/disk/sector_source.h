#pragma once
// A disk seen as numbered 512-byte sectors (LBA, counted from 0), for the pure rules that read
// a disk's tables and signatures without knowing how its sectors are fetched.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>

namespace vardock {

using SectorBytes = std::array<std::uint8_t, 512>;

// Reads the 512-byte sector lba into out; false when it cannot be read.
using SectorSource = std::function<bool(std::uint64_t lba, std::uint8_t* out)>;

// Fills out with the bytes of consecutive sectors from lba on; out may end inside a sector.
// How the pure rules read a logical block of 4096 bytes (eight sectors from lba = block * 8)
// or an array that spans sectors. False when a sector it needs cannot be read.
bool readSpan(const SectorSource& disk, std::uint64_t lba, std::span<std::uint8_t> out);

// The sectors of a source with some of them replaced: the disk as it will be once planned
// writes are done.
SectorSource overlaid(const SectorSource& disk, const std::map<std::uint64_t, SectorBytes>& replaced);

// A source that reads each sector of the underlying one at most once.
SectorSource cached(const SectorSource& disk);

// Little-endian numbers at bytes.
std::uint64_t littleEndian(const std::uint8_t* bytes, int count);

} // namespace vardock
