#pragma once
// A GUID partition table read and written whole: both headers and both entry arrays at a
// logical sector size of 512 or 4096 bytes, and the repair that makes the two copies one
// table again at the places the disk's size asks for. Pure: sectors come through a
// SectorSource, and a repair is a set of 512-byte sectors to write.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/sector_source.h"

namespace vardock {

// The fields of a GPT header, as bytes 0-91 of its logical block hold them.
struct GptHeaderFields {
    std::uint32_t headerSize = 92;
    std::uint64_t myLba = 0;
    std::uint64_t alternateLba = 0;
    std::uint64_t firstUsableLba = 0;
    std::uint64_t lastUsableLba = 0;
    std::uint64_t entriesLba = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t entriesCrc = 0;
};

// One copy of the table: its header block (one logical block, reserved bytes included) and
// its entry array (entryCount x entrySize bytes).
struct GptCopy {
    std::vector<std::uint8_t> headerBlock;
    std::vector<std::uint8_t> entries;
    GptHeaderFields fields() const;
};

// A disk as the table sees it: its 512-byte sectors and the bytes of a logical block.
struct GptDisk {
    const SectorSource& read;
    std::uint64_t sectors = 0;          // 512-byte sectors
    unsigned logicalSectorSize = 512;  // 512 or 4096
    std::uint64_t blocks() const { return sectors / (logicalSectorSize / 512); }
    std::uint64_t lastLba() const { return blocks() - 1; }
};

// The fields of the header block; nothing is checked.
GptHeaderFields gptHeaderFields(const std::uint8_t* block);
// The header block with the fields written in and both CRCs (the entries' as given) set.
void setGptHeaderFields(std::vector<std::uint8_t>& block, const GptHeaderFields& fields);

// The copy whose header is at logical block lba, when it is valid: the "EFI PART"
// signature, a header size of 92 bytes up to a block, the header's CRC-32, its own LBA, a
// usable range and entry array on the disk, entries of 128 bytes or more (a multiple of 8),
// at most 4 MiB of them, and the entries' CRC-32.
std::optional<GptCopy> readGptCopy(const GptDisk& disk, std::uint64_t lba);

// The logical sector size of the layout whose GPT header signature is found at logical block
// 1 or at the disk's last logical block, 512 tried first; 0 when neither has one.
unsigned gptLayoutOf(const SectorSource& read, std::uint64_t sectors);

enum class GptProblem { primaryDamaged, backupDamaged, copiesDiffer, backupMisplaced, protectiveSize };
// "primary-damaged", "backup-damaged", "copies-differ", "backup-misplaced", "protective-size"
std::string gptProblemName(GptProblem problem);

enum class GptRepairOutcome {
    healthy,          // nothing to write
    repair,           // the writes make the table whole
    notGpt,           // no protective MBR: a DOS or empty disk
    noValidCopy,      // neither header with its entries is valid
    partitionCut,     // a partition would end past the last usable sector of the disk as it is
};

struct GptRepairPlan {
    GptRepairOutcome outcome = GptRepairOutcome::notGpt;
    unsigned logicalSectorSize = 512;
    std::vector<GptProblem> problems;
    // The MBR holds the protective entry beside others: it is left as it is.
    bool hybridMbr = false;
    // The first partition (its number, from 1) that would be cut, for partitionCut.
    std::uint32_t cutPartition = 0;
    // The 512-byte sectors to write and their new bytes; only sectors that change.
    std::map<std::uint64_t, SectorBytes> writes;
    // 0 healthy or repaired, 2 nothing to repair from or a partition would be cut.
    int exitCode() const;
    bool has(GptProblem problem) const;
};

// What the disk's GPT needs, read as the firmware reads it: the primary, when valid, is
// authoritative and the backup is rebuilt from it at the last logical block (moving there on
// a disk that grew, the last usable LBA raised in both headers); else the backup at the last
// logical block rebuilds the primary. The protective MBR entry is sized to the disk when it
// is the MBR's only entry.
GptRepairPlan planGptRepair(const GptDisk& disk);

} // namespace vardock
