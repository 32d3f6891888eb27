#pragma once
// GPT disks laid out byte by byte for tests, as a partitioning tool lays them out, in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "disk/checksums.h"
#include "disk/sector_source.h"

namespace vardock {

constexpr std::uint64_t MiB = 1 << 20;

inline void putLe(std::uint8_t* at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A disk of 512-byte sectors in memory; sectors never written read as zeros.
struct GptImage {
    std::uint64_t sectors = 0;
    std::map<std::uint64_t, SectorBytes> bytes;

    SectorSource source() const {
        return [this](std::uint64_t lba, std::uint8_t* out) {
            if (lba >= sectors) return false;
            const auto found = bytes.find(lba);
            if (found == bytes.end()) {
                std::memset(out, 0, 512);
            } else {
                std::memcpy(out, found->second.data(), 512);
            }
            return true;
        };
    }
    // Writes bytes from byte offset on.
    void poke(std::uint64_t offset, const std::vector<std::uint8_t>& data) {
        for (std::size_t i = 0; i < data.size(); ++i) bytes[(offset + i) / 512][(offset + i) % 512] = data[i];
    }
    std::uint8_t byteAt(std::uint64_t offset) const {
        const auto found = bytes.find(offset / 512);
        return found == bytes.end() ? 0 : found->second[offset % 512];
    }
    void apply(const std::map<std::uint64_t, SectorBytes>& writes) {
        for (const auto& [lba, data] : writes) bytes[lba] = data;
    }
};

struct GptTestPartition {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// A GPT as a partitioning tool lays it out: a protective MBR over the whole disk, 128 entries
// (or entryCount) of 128 bytes at LBA 2 and before the last LBA, usable space between them.
inline GptImage gptDisk(std::uint64_t bytes, unsigned logical, const std::vector<GptTestPartition>& partitions,
                        std::uint32_t entryCount = 128) {
    GptImage disk;
    disk.sectors = bytes / 512;
    const std::uint64_t blocks = bytes / logical;
    const std::uint64_t last = blocks - 1;
    const std::uint64_t entryBlocks = (std::uint64_t {entryCount} * 128 + logical - 1) / logical;
    std::vector<std::uint8_t> mbr(512);
    mbr[446 + 4] = 0xEE;
    putLe(&mbr[446 + 8], 1, 4);
    putLe(&mbr[446 + 12], std::min<std::uint64_t>(last, 0xFFFFFFFF), 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    disk.poke(0, mbr);
    std::vector<std::uint8_t> entries(std::size_t {entryCount} * 128);
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        std::uint8_t* e = &entries[i * 128];
        for (int b = 0; b < 16; ++b) e[b] = static_cast<std::uint8_t>(0xA0 + b);  // a type GUID
        for (int b = 16; b < 32; ++b) e[b] = static_cast<std::uint8_t>(i + b);     // its own GUID
        putLe(e + 32, partitions[i].first, 8);
        putLe(e + 40, partitions[i].last, 8);
    }
    const auto header = [&](std::uint64_t mine, std::uint64_t other, std::uint64_t entriesAt) {
        std::vector<std::uint8_t> h(92);
        std::memcpy(h.data(), "EFI PART", 8);
        putLe(&h[8], 0x00010000, 4);
        putLe(&h[12], 92, 4);
        putLe(&h[24], mine, 8);
        putLe(&h[32], other, 8);
        putLe(&h[40], 2 + entryBlocks, 8);
        putLe(&h[48], last - entryBlocks - 1, 8);
        for (int b = 56; b < 72; ++b) h[b] = static_cast<std::uint8_t>(b);
        putLe(&h[72], entriesAt, 8);
        putLe(&h[80], entryCount, 4);
        putLe(&h[84], 128, 4);
        putLe(&h[88], crc32(entries), 4);
        putLe(&h[16], crc32(h), 4);
        return h;
    };
    disk.poke(logical, header(1, last, 2));
    disk.poke(2 * logical, entries);
    disk.poke((last - entryBlocks) * logical, entries);
    disk.poke(last * logical, header(last, 1, last - entryBlocks));
    return disk;
}

} // namespace vardock
