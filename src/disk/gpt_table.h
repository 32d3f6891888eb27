#pragma once
// A GUID partition table read and written whole: both headers and both entry arrays at a
// logical sector size of 512 or 4096 bytes, and the repair that makes the two copies one
// table again at the places the disk's size asks for. Pure: sectors come through a
// SectorSource, and a repair is a set of 512-byte sectors to write.
//
// This is the one reader of a GPT copy. It decides once how far a copy goes in being a table
// (GptValidity), and each use asks with the rule set it needs (GptRules): the write gate keeps
// back every copy some reader may take for the table, the kernel's partitions come from the
// copies Linux reads, and --list's health, the pins, the notices and the repair trust only a
// sound copy.
#include <array>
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
    std::array<std::uint8_t, 16> diskGuid {};  // bytes 56-71, as stored (mixed-endian)
};

// How far a copy goes in being a table; each level holds all the checks of the ones before.
enum class GptValidity {
    // The "EFI PART" signature, a header size from 92 bytes up to the logical block, the
    // header's CRC-32 and its own LBA; entries of 128 bytes or more (a multiple of 8), at least
    // one, the entry array on the disk, however long, and its CRC-32. Some tool may read it.
    readable,
    // As Linux reads it: entries of exactly 128 bytes, a usable range that lies on the disk.
    kernel,
    // Laid out as a table must be: the entry array starts at LBA 2 or later and lies outside
    // the usable range, its own header and the other copy's header; both headers outside the
    // usable range; a backup names the primary at LBA 1; every partition within the usable
    // range. Only a sound copy is healthy, and only a sound copy is the authority of a repair.
    sound,
};

// The rule set a use of the reader asks with.
enum class GptRules {
    gate,    // what the --force gate keeps back: every readable copy
    kernel,  // the copies whose partitions Linux lists
    repair,  // the sound copies: health, authority, the disk's identity
};

// One copy of the table: its header block (one logical block, reserved bytes included) and
// its entry array (entryCount x entrySize bytes).
struct GptCopy {
    std::vector<std::uint8_t> headerBlock;
    std::vector<std::uint8_t> entries;
    GptValidity validity = GptValidity::readable;
    GptHeaderFields fields() const;
    bool meets(GptRules rules) const;
};

// A disk as the table sees it: its 512-byte sectors and the bytes of a logical block.
struct GptDisk {
    const SectorSource& read;
    std::uint64_t sectors = 0;          // 512-byte sectors
    unsigned logicalSectorSize = 512;  // 512 or 4096
    // The BIOS geometry that a protective entry's CHS fields count in; 0 heads: the one a PC
    // BIOS computes from the size (63 sectors per track, 16 to 255 heads).
    std::uint32_t heads = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint64_t blocks() const { return sectors / (logicalSectorSize / 512); }
    std::uint64_t lastLba() const { return blocks() - 1; }
};

// The fields of the header block; nothing is checked.
GptHeaderFields gptHeaderFields(const std::uint8_t* block);
// The header block with the fields written in and both CRCs (the entries' as given) set.
void setGptHeaderFields(std::vector<std::uint8_t>& block, const GptHeaderFields& fields);

// The copy whose header is at logical block lba, when it is readable; its validity says how
// far it goes. The entry array is read a block at a time; the disk alone bounds its length.
std::optional<GptCopy> inspectGptCopy(const GptDisk& disk, std::uint64_t lba);
// The copy at lba when the rules accept it.
std::optional<GptCopy> readGptCopy(const GptDisk& disk, std::uint64_t lba, GptRules rules);

// The logical block size a disk's GPT counts in: the device's own when it is a block device
// (deviceBlockSize; 0 for an image file, which holds a copy of either kind of disk); else the
// layout (512 or 4096, 512 first) in which a readable copy stands at logical block 1 or at the
// last logical block, else the one in which a header signature is found there; 512 when
// neither has one. The one place where that is decided.
unsigned gptBlockSize(const SectorSource& read, std::uint64_t sectors, unsigned deviceBlockSize);

// Every readable copy of the disk: the primary at logical block 1, the backup it names, and
// the one at the last logical block; each header with its entry array, in 512-byte sectors.
// What the --force gate keeps back.
struct GptArea {
    bool primary = true;      // the primary's structures, else a backup's
    bool header = true;       // the header's block, else the entry array
    std::uint64_t first = 0;  // 512-byte sectors, first up to (not including) end
    std::uint64_t end = 0;
};
std::vector<GptArea> readableGptAreas(const GptDisk& disk);

enum class GptProblem { primaryDamaged, backupDamaged, copiesDiffer, backupMisplaced, protectiveSize, protectiveMissing };
// "primary-damaged", "backup-damaged", "copies-differ", "backup-misplaced", "protective-size",
// "protective-missing"
std::string gptProblemName(GptProblem problem);

enum class GptRepairOutcome {
    healthy,          // nothing to write
    repair,           // the writes make the table whole
    notGpt,           // no protective MBR: a DOS or empty disk
    noValidCopy,      // neither header with its entries is valid
    partitionCut,     // a partition would end past the last usable sector of the disk as it is
    otherTable,       // no protective MBR, and sector 0 holds another partition table
};

struct GptRepairPlan {
    GptRepairOutcome outcome = GptRepairOutcome::notGpt;
    unsigned logicalSectorSize = 512;
    std::vector<GptProblem> problems;
    // The MBR holds the protective entry beside others: it is left as it is.
    bool hybridMbr = false;
    // The first partition (its number, from 1) that would be cut, for partitionCut.
    std::uint32_t cutPartition = 0;
    // What sector 0 holds in place of a protective MBR, for otherTable: "a DOS partition table".
    std::string otherTable;
    // The 512-byte sectors to write and their new bytes; only sectors that change.
    std::map<std::uint64_t, SectorBytes> writes;
    // 0 healthy or repaired, 2 nothing to repair from or a partition would be cut.
    int exitCode() const;
    bool has(GptProblem problem) const;
    // A protective MBR stands in sector 0 and its GPT was read: the disk is a GPT disk as the
    // kernel and the firmware take it, whatever the state of the copies.
    bool behindProtectiveMbr() const { return outcome != GptRepairOutcome::notGpt && !has(GptProblem::protectiveMissing); }
};

// What the disk's GPT needs, read as the firmware reads it: the primary, when sound, is
// authoritative and the backup is rebuilt from it at the last logical block (moving there on
// a disk that grew, the last usable LBA raised in both headers); else the sound backup at the
// last logical block rebuilds the primary. The protective MBR entry is sized to the disk
// (FFFFFFFFh counts as covering it) when it is the MBR's only entry, its end CHS with it; a
// disk whose first sector lost its protective MBR gets a new one, boot code and disk
// identifier kept, unless that sector holds another partition table. Healthy means that the
// plan writes nothing, and every plan that writes names a problem.
//
// The order of the writes: ascending sectors, sector 0 first. Every prefix of them leaves one
// sound copy: when the primary is the authority, only the backup's sectors change (and the
// primary header, in one sector, only when the disk grew, staying sound with its entries,
// which do not change); when the backup is, the primary's sectors are written while the
// backup, which lies after them, still stands as it was.
GptRepairPlan planGptRepair(const GptDisk& disk);

// The bytes 1-3 of a partition entry (head, sector with the cylinder's high bits, cylinder)
// for logical block lba of 512-byte sectors, in the BIOS geometry of heads and sectorsPerTrack:
// FEh FFh FFh past cylinder 1023.
std::array<std::uint8_t, 3> entryChs(std::uint64_t lba, std::uint32_t heads, std::uint32_t sectorsPerTrack);

} // namespace vardock
