#include "disk/signatures.h"

#include <cstring>

namespace vardock {

namespace {

using Probe = std::optional<FoundSignature> (*)(const SectorSource&, std::uint64_t);

std::uint64_t bigEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

bool readAt(const SectorSource& disk, std::uint64_t lba, std::uint8_t* out) { return disk(lba, out); }

FoundSignature found(const char* type, std::uint64_t start, std::uint64_t bytes) {
    return FoundSignature{type, start, bytes / 512};
}

// ext2/3/4: the superblock 1024 bytes in, magic EF53h at its byte 56.
std::optional<FoundSignature> ext(const SectorSource& disk, std::uint64_t start) {
    std::uint8_t sb[512];
    if (!readAt(disk, start + 2, sb) || sb[56] != 0x53 || sb[57] != 0xEF) return std::nullopt;
    const std::uint64_t logBlock = littleEndian(sb + 24, 4);
    if (logBlock > 6) return std::nullopt;
    const std::uint64_t blocks = littleEndian(sb + 4, 4);
    const std::uint64_t compat = littleEndian(sb + 92, 4);
    const std::uint64_t incompat = littleEndian(sb + 96, 4);
    const char* type = (incompat & 0x2C0) != 0 ? "ext4" : (compat & 0x4) != 0 ? "ext3" : "ext2";
    return found(type, start, blocks * (1024u << logBlock));
}

// XFS: "XFSB" at byte 0, block size and data blocks big-endian after it.
std::optional<FoundSignature> xfs(const SectorSource& disk, std::uint64_t start) {
    std::uint8_t sb[512];
    if (!readAt(disk, start, sb) || std::memcmp(sb, "XFSB", 4) != 0) return std::nullopt;
    return found("xfs", start, bigEndian(sb + 4, 4) * bigEndian(sb + 8, 8));
}

// Btrfs: the superblock at 64 KiB, "_BHRfS_M" at its byte 64, the total bytes at 112.
std::optional<FoundSignature> btrfs(const SectorSource& disk, std::uint64_t start) {
    std::uint8_t sb[512];
    if (!readAt(disk, start + 128, sb) || std::memcmp(sb + 64, "_BHRfS_M", 8) != 0) return std::nullopt;
    return found("btrfs", start, littleEndian(sb + 112, 8));
}

// FAT and NTFS: a boot sector with 55h AAh and its name at a fixed place.
std::optional<FoundSignature> bootSectorVolume(const SectorSource& disk, std::uint64_t start) {
    std::uint8_t bs[512];
    if (!readAt(disk, start, bs) || bs[510] != 0x55 || bs[511] != 0xAA) return std::nullopt;
    const std::uint64_t bytesPerSector = littleEndian(bs + 11, 2);
    const bool sane = bytesPerSector >= 512 && bytesPerSector <= 4096 && (bytesPerSector & (bytesPerSector - 1)) == 0;
    if (!sane) return std::nullopt;
    if (std::memcmp(bs + 3, "NTFS    ", 8) == 0) return found("ntfs", start, littleEndian(bs + 40, 8) * bytesPerSector);
    const bool fat = std::memcmp(bs + 54, "FAT12   ", 8) == 0 || std::memcmp(bs + 54, "FAT16   ", 8) == 0 ||
                     std::memcmp(bs + 82, "FAT32   ", 8) == 0 || std::memcmp(bs + 54, "FAT     ", 8) == 0;
    if (!fat) return std::nullopt;
    std::uint64_t sectors = littleEndian(bs + 19, 2);
    if (sectors == 0) sectors = littleEndian(bs + 32, 4);
    return found("vfat", start, sectors * bytesPerSector);
}

// Swap: "SWAPSPACE2" (or the old "SWAP-SPACE") in the last 10 bytes of the first page, for
// pages of 4, 8, 16 and 64 KiB; the last page's number follows the 1024 bytes of boot block.
std::optional<FoundSignature> swap(const SectorSource& disk, std::uint64_t start) {
    for (std::uint64_t page : {4096u, 8192u, 16384u, 65536u}) {
        std::uint8_t tail[512];
        if (!readAt(disk, start + page / 512 - 1, tail)) continue;
        if (std::memcmp(tail + 502, "SWAPSPACE2", 10) != 0 && std::memcmp(tail + 502, "SWAP-SPACE", 10) != 0) continue;
        std::uint8_t head[512];
        std::uint64_t lastPage = 0;
        if (readAt(disk, start + 2, head)) lastPage = littleEndian(head + 4, 4);
        return found("swap", start, lastPage == 0 ? 0 : (lastPage + 1) * page);
    }
    return std::nullopt;
}

// LVM2: "LABELONE" in one of the first four sectors, "LVM2 001" at its byte 24; the device
// size follows the 32-byte UUID of the PV header the label points to.
std::optional<FoundSignature> lvm(const SectorSource& disk, std::uint64_t start) {
    for (std::uint64_t s = 0; s < 4; ++s) {
        std::uint8_t label[512];
        if (!readAt(disk, start + s, label) || std::memcmp(label, "LABELONE", 8) != 0 ||
            std::memcmp(label + 24, "LVM2 001", 8) != 0) {
            continue;
        }
        if (littleEndian(label + 8, 8) != s) continue;
        const std::uint64_t header = littleEndian(label + 20, 4);
        const std::uint64_t size = header + 40 <= 512 ? littleEndian(label + header + 32, 8) : 0;
        return found("LVM2_member", start, size);
    }
    return std::nullopt;
}

// MD RAID, superblock 1.1 (at the start) or 1.2 (4 KiB in): magic A92B4EFCh, major version 1;
// the data ends at data offset + data size (sectors, bytes 128 and 136).
std::optional<FoundSignature> mdRaid(const SectorSource& disk, std::uint64_t start) {
    for (std::uint64_t at : {0u, 8u}) {
        std::uint8_t sb[512];
        if (!readAt(disk, start + at, sb) || littleEndian(sb, 4) != 0xA92B4EFCu || littleEndian(sb + 4, 4) != 1) continue;
        if (littleEndian(sb + 144, 8) != at) continue;  // the superblock's own place
        const std::uint64_t end = littleEndian(sb + 128, 8) + littleEndian(sb + 136, 8);
        return FoundSignature{"linux_raid_member", start, end};
    }
    return std::nullopt;
}

constexpr Probe probes[] = {mdRaid, lvm, ext, xfs, btrfs, bootSectorVolume, swap};

} // namespace

std::optional<FoundSignature> signatureAt(const SectorSource& disk, std::uint64_t start) {
    for (Probe probe : probes) {
        if (std::optional<FoundSignature> signature = probe(disk, start)) return signature;
    }
    return std::nullopt;
}

std::vector<FoundSignature> signaturesStartingIn(const SectorSource& disk, std::uint64_t first, std::uint64_t last) {
    std::vector<FoundSignature> found;
    for (std::uint64_t start = first; start <= last; ++start) {
        if (std::optional<FoundSignature> signature = signatureAt(disk, start)) found.push_back(*signature);
    }
    return found;
}

} // namespace vardock
