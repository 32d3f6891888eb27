/*
 * Reads and checks either copy of a GPT and works out which sectors must change to make both
 * copies agree and fit the disk. planGptRepair chooses a valid copy through authorityOf, gets the
 * positions from placesFor and refuses when the table or a partition would not fit. Only then does
 * tableSectors build the complete wanted table, and the plan keeps the sectors that differ from
 * the disk. Nothing is written here: the caller receives the sectors in GptRepairPlan::writes.
 * Positions are logical blocks until want and the reads multiply them by unitOf.
 */
#include "disk/gpt_table.h"
#include "disk/checksums.h"
#include "disk/gpt_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vardock {

namespace {

constexpr std::uint32_t headerFieldsSize = 92;
constexpr std::uint32_t smallestEntrySize = 128;
constexpr std::uint64_t largestEntryArray = 4u << 20;
constexpr std::uint64_t primaryLba = 1;
constexpr std::uint8_t protectiveType = 0xEE;
constexpr std::size_t mbrEntries = 446;
constexpr std::uint64_t largestMbrSize = 0xFFFFFFFFu;

void putLittleEndian(std::uint8_t* bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t unitOf(const GptDisk& disk) { return disk.logicalSectorSize / 512; }

// count 512-byte sectors from first, or nullopt when one cannot be read.
std::optional<std::vector<std::uint8_t>> readSectors(const SectorSource& read, std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint8_t> bytes(count * 512);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!read(first + i, bytes.data() + i * 512)) return std::nullopt;
    }
    return bytes;
}

// Rounds up, so a partly filled last block counts in full: 16640 bytes need 33 blocks of 512 or 5
// of 4096.
std::uint64_t blocksFor(std::uint64_t bytes, unsigned logicalSectorSize) {
    return (bytes + logicalSectorSize - 1) / logicalSectorSize;
}

// Widened before the multiplication so that large counts and sizes reach the limit check without
// wrapping at 32 bits.
std::uint64_t entryBytesOf(const GptHeaderFields& f) { return std::uint64_t {f.entryCount} * f.entrySize; }

bool headerChecksOut(const std::vector<std::uint8_t>& block, const GptHeaderFields& f, std::uint64_t lba) {
    if (std::memcmp(block.data(), "EFI PART", 8) != 0) return false;
    if (f.headerSize < headerFieldsSize || f.headerSize > block.size()) return false;
    // The CRC field is zeroed in a copy because the caller keeps the block as it was read. The
    // size check above must come first: it keeps this range inside the block.
    std::vector<std::uint8_t> zeroedCrc(block.begin(), block.begin() + f.headerSize);
    std::fill_n(zeroedCrc.begin() + 16, 4, std::uint8_t {0});
    const auto stored = static_cast<std::uint32_t>(littleEndian(block.data() + 16, 4));
    return crc32(zeroedCrc) == stored && f.myLba == lba;
}

// Relies on headerChecksOut having passed. The usable range is tested only for its order here;
// placesFor later brings its end below the backup entries.
bool layoutChecksOut(const GptDisk& disk, const GptHeaderFields& f) {
    if (f.firstUsableLba > f.lastUsableLba) return false;
    if (f.entrySize < smallestEntrySize || f.entrySize % 8 != 0) return false;
    const std::uint64_t bytes = entryBytesOf(f);
    if (bytes == 0 || bytes > largestEntryArray) return false;
    const std::uint64_t blocks = blocksFor(bytes, disk.logicalSectorSize);
    // The first comparison keeps the subtraction from wrapping. With last LBA 999 and 32 blocks of
    // entries, 968 is the highest start that passes.
    return f.entriesLba <= disk.lastLba() && disk.lastLba() - f.entriesLba + 1 >= blocks;
}

// Compares what both copies must share. Their own LBA, the alternate LBA and the entries' LBA are
// left out because they differ between the copies of a sound table.
bool sameTable(const GptCopy& a, const GptCopy& b) {
    const GptHeaderFields fa = a.fields();
    const GptHeaderFields fb = b.fields();
    // Bytes 56-71 hold the disk GUID, which GptHeaderFields does not carry.
    const bool sameGuid = std::equal(a.headerBlock.begin() + 56, a.headerBlock.begin() + 72, b.headerBlock.begin() + 56);
    return sameGuid && fa.firstUsableLba == fb.firstUsableLba && fa.lastUsableLba == fb.lastUsableLba &&
           fa.entryCount == fb.entryCount && fa.entrySize == fb.entrySize && a.entries == b.entries;
}

// The first used entry (numbered from 1) that ends past lastUsable or starts before
// firstUsable; 0 when every one fits.
std::uint32_t partitionOutside(const GptCopy& copy, std::uint64_t firstUsable, std::uint64_t lastUsable) {
    const GptHeaderFields f = copy.fields();
    for (std::uint32_t i = 0; i < f.entryCount; ++i) {
        // Steps by the header's entry size, which may be larger than 128; the fields read below
        // lie in the first 48 bytes of an entry.
        const std::uint8_t* entry = copy.entries.data() + std::size_t {i} * f.entrySize;
        if (std::all_of(entry, entry + 16, [](std::uint8_t b) { return b == 0; })) continue;
        const std::uint64_t first = littleEndian(entry + 32, 8);
        const std::uint64_t last = littleEndian(entry + 40, 8);
        if (last > lastUsable || first < firstUsable) return i + 1;
    }
    return 0;
}

// The copy that the repair rebuilds the table from.
struct Authority {
    GptCopy copy;
    // Decides in placesFor whether the primary entries keep their place and whether the last
    // usable LBA may be raised.
    bool isPrimary = true;
};

// The valid primary, else the backup at the last logical block; what is wrong is added to
// problems. None when neither copy is valid.
std::optional<Authority> authorityOf(const GptDisk& disk, std::vector<GptProblem>& problems) {
    const std::uint64_t last = disk.lastLba();
    if (std::optional<GptCopy> primary = readGptCopy(disk, primaryLba)) {
        const GptHeaderFields f = primary->fields();
        // The backup is looked for where the primary names it, which on a disk that grew is the
        // old end. A place outside the disk falls back to the last block.
        const std::uint64_t backupAt = f.alternateLba > primaryLba && f.alternateLba <= last ? f.alternateLba : last;
        const std::optional<GptCopy> backup = readGptCopy(disk, backupAt);
        if (!backup) {
            problems.push_back(GptProblem::backupDamaged);
        } else if (!sameTable(*primary, *backup)) {
            problems.push_back(GptProblem::copiesDiffer);
        }
        // Separate from the checks above: on a grown disk the old backup can be valid and equal,
        // and still has to move.
        if (f.alternateLba != last) problems.push_back(GptProblem::backupMisplaced);
        return Authority{std::move(*primary), true};
    }
    problems.push_back(GptProblem::primaryDamaged);
    // Without a valid primary there is no trusted pointer to the backup, so only the last block is
    // tried.
    if (std::optional<GptCopy> backup = readGptCopy(disk, last)) return Authority{std::move(*backup), false};
    problems.push_back(GptProblem::backupDamaged);
    return std::nullopt;
}

// Where each copy goes on the disk as it is now (logical blocks).
struct TargetPlaces {
    std::uint64_t primaryEntries = 2;
    std::uint64_t primaryEntriesEnd = 2;  // the block after them
    std::uint64_t backupHeader = 0;
    std::uint64_t backupEntries = 0;
    std::uint64_t lastUsable = 0;
};

// The primary entries stay where a valid primary has them (else LBA 2); the backup goes to the
// end. A backup that moves (the disk grew or shrank) takes the last usable LBA with it, as far
// as its entries allow.
TargetPlaces placesFor(const GptDisk& disk, const Authority& authority) {
    const GptHeaderFields f = authority.copy.fields();
    const std::uint64_t entryBlocks = blocksFor(entryBytesOf(f), disk.logicalSectorSize);
    TargetPlaces places;
    places.primaryEntries = authority.isPrimary ? f.entriesLba : 2;
    places.primaryEntriesEnd = places.primaryEntries + entryBlocks;
    places.backupHeader = disk.lastLba();
    // The backup entries end right before the backup header: with last LBA 999 and 32 blocks of
    // entries they fill 967-998, and 966 is the highest usable block. When there is no room for
    // them, the zero carries over to lastUsable and planGptRepair refuses the table.
    places.backupEntries = places.backupHeader > entryBlocks ? places.backupHeader - entryBlocks : 0;
    const std::uint64_t highestUsable = places.backupEntries > 0 ? places.backupEntries - 1 : 0;
    const bool moved = authority.isPrimary && f.alternateLba != places.backupHeader;
    // A backup that stays put keeps the last usable LBA it has, even a lower one, unless it would
    // overlap the entries. For one that moves, the value follows the new end, up or down.
    places.lastUsable = moved ? highestUsable : std::min(f.lastUsableLba, highestUsable);
    return places;
}

// The logical blocks from lba on, holding bytes (the last block padded with zeros), as
// 512-byte sectors into wanted.
void want(std::map<std::uint64_t, SectorBytes>& wanted, std::uint64_t lba, const std::vector<std::uint8_t>& bytes,
          const GptDisk& disk) {
    const std::uint64_t sectors = blocksFor(bytes.size(), disk.logicalSectorSize) * unitOf(disk);
    for (std::uint64_t i = 0; i < sectors; ++i) {
        SectorBytes sector {};
        const std::size_t from = static_cast<std::size_t>(i * 512);
        // Sectors of the last block beyond the data stay zero: 512 bytes of entries in a 4096-byte
        // block give one sector of data and seven of zeros.
        if (from < bytes.size()) std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), std::min<std::size_t>(512, bytes.size() - from), sector.begin());
        wanted[lba * unitOf(disk) + i] = sector;
    }
}

std::vector<std::uint8_t> headerBlockAt(const GptCopy& source, GptHeaderFields fields, std::uint64_t myLba,
                                        std::uint64_t alternateLba, std::uint64_t entriesLba) {
    // Starting from the source's whole block carries over the disk GUID and the reserved bytes,
    // which the fields do not include.
    std::vector<std::uint8_t> block = source.headerBlock;
    fields.myLba = myLba;
    fields.alternateLba = alternateLba;
    fields.entriesLba = entriesLba;
    setGptHeaderFields(block, fields);
    return block;
}

// Both headers and both entry arrays at their places, as 512-byte sectors.
std::map<std::uint64_t, SectorBytes> tableSectors(const GptDisk& disk, const GptCopy& source, const TargetPlaces& places) {
    GptHeaderFields target = source.fields();
    // Set once in the fields that both headers are built from, so the two copies cannot disagree
    // on it.
    target.lastUsableLba = places.lastUsable;
    target.entriesCrc = crc32(source.entries);
    std::map<std::uint64_t, SectorBytes> wanted;
    want(wanted, primaryLba, headerBlockAt(source, target, primaryLba, places.backupHeader, places.primaryEntries), disk);
    want(wanted, places.primaryEntries, source.entries, disk);
    want(wanted, places.backupEntries, source.entries, disk);
    // The mirror of the primary header: own and alternate LBA change places, and the entries' LBA
    // names the backup array. Each header therefore gets a CRC of its own.
    want(wanted, places.backupHeader, headerBlockAt(source, target, places.backupHeader, primaryLba, places.backupEntries), disk);
    return wanted;
}

// The protective entry sized to the disk, when it is the MBR's only entry; notes a hybrid MBR.
void planProtectiveEntry(const GptDisk& disk, const SectorBytes& mbr, GptRepairPlan& plan,
                         std::map<std::uint64_t, SectorBytes>& wanted) {
    int used = 0;
    int protective = -1;
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t type = mbr[mbrEntries + 16 * slot + 4];
        if (type == 0) continue;
        ++used;
        if (type == protectiveType && protective < 0) protective = slot;
    }
    if (protective < 0) return;
    // A second entry of type EEh counts as well, so the MBR is then left alone.
    if (used > 1) {
        plan.hybridMbr = true;
        return;
    }
    // The protective entry starts at LBA 1, so its size is the block count less one, which equals
    // the last LBA: 1000 blocks give 999. The field has 32 bits, so larger disks get FFFFFFFFh.
    const std::uint64_t size = std::min(disk.lastLba(), largestMbrSize);
    // A copy of the whole sector, so that the boot code, the signature and the rest of the entry
    // are written back unchanged.
    SectorBytes resized = mbr;
    std::uint8_t* sizeField = resized.data() + mbrEntries + 16 * protective + 12;
    if (littleEndian(sizeField, 4) == size) return;
    putLittleEndian(sizeField, size, 4);
    plan.problems.push_back(GptProblem::protectiveSize);
    wanted[0] = resized;
}

} // namespace

// The block must hold at least 92 bytes. Callers check the values before they use them as sizes or
// places.
GptHeaderFields gptHeaderFields(const std::uint8_t* block) {
    GptHeaderFields f;
    f.headerSize = static_cast<std::uint32_t>(littleEndian(block + 12, 4));
    f.myLba = littleEndian(block + 24, 8);
    f.alternateLba = littleEndian(block + 32, 8);
    f.firstUsableLba = littleEndian(block + 40, 8);
    f.lastUsableLba = littleEndian(block + 48, 8);
    f.entriesLba = littleEndian(block + 72, 8);
    f.entryCount = static_cast<std::uint32_t>(littleEndian(block + 80, 4));
    f.entrySize = static_cast<std::uint32_t>(littleEndian(block + 84, 4));
    f.entriesCrc = static_cast<std::uint32_t>(littleEndian(block + 88, 4));
    return f;
}

void setGptHeaderFields(std::vector<std::uint8_t>& block, const GptHeaderFields& f) {
    if (block.size() < headerFieldsSize) block.resize(headerFieldsSize);
    std::memcpy(block.data(), "EFI PART", 8);
    putLittleEndian(block.data() + 12, f.headerSize, 4);
    // The CRC field must be zero while the checksum is taken, and the checksum must come last,
    // after every other field is in place.
    putLittleEndian(block.data() + 16, 0, 4);
    putLittleEndian(block.data() + 24, f.myLba, 8);
    putLittleEndian(block.data() + 32, f.alternateLba, 8);
    putLittleEndian(block.data() + 40, f.firstUsableLba, 8);
    putLittleEndian(block.data() + 48, f.lastUsableLba, 8);
    putLittleEndian(block.data() + 72, f.entriesLba, 8);
    putLittleEndian(block.data() + 80, f.entryCount, 4);
    putLittleEndian(block.data() + 84, f.entrySize, 4);
    putLittleEndian(block.data() + 88, f.entriesCrc, 4);
    // Keeps the checksum inside the block when the header size given is larger than it.
    const std::size_t covered = std::min<std::size_t>(f.headerSize, block.size());
    putLittleEndian(block.data() + 16, crc32(std::span<const std::uint8_t>(block.data(), covered)), 4);
}

GptHeaderFields GptCopy::fields() const { return gptHeaderFields(headerBlock.data()); }

std::optional<GptCopy> readGptCopy(const GptDisk& disk, std::uint64_t lba) {
    if (disk.logicalSectorSize != 512 && disk.logicalSectorSize != 4096) return std::nullopt;
    // Also guards the block arithmetic: with no blocks at all, lastLba() would wrap to a huge
    // number.
    if (disk.blocks() < 3 || lba > disk.lastLba()) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> block = readSectors(disk.read, lba * unitOf(disk), unitOf(disk));
    if (!block) return std::nullopt;
    const GptHeaderFields f = gptHeaderFields(block->data());
    // Both checks must pass before the entry count and size are used to allocate and read the
    // array.
    if (!headerChecksOut(*block, f, lba) || !layoutChecksOut(disk, f)) return std::nullopt;
    const std::uint64_t bytes = entryBytesOf(f);
    std::optional<std::vector<std::uint8_t>> entries =
        readSectors(disk.read, f.entriesLba * unitOf(disk), (bytes + 511) / 512);
    if (!entries) return std::nullopt;
    // Drops what follows the last entry in its sector, as the CRC covers the entries alone.
    entries->resize(bytes);
    if (crc32(*entries) != f.entriesCrc) return std::nullopt;
    return GptCopy{std::move(*block), std::move(*entries)};
}

unsigned gptLayoutOf(const SectorSource& read, std::uint64_t sectors) {
    for (const unsigned layout : {512u, 4096u}) {
        const std::uint64_t unit = layout / 512;
        const std::uint64_t blocks = sectors / unit;
        if (blocks < 3) continue;
        // Block 1 is sector 1 in the 512-byte layout and sector 8 in the 4096-byte one. Only the
        // signature is compared, so a damaged header still tells the layout.
        for (const std::uint64_t lba : {primaryLba, blocks - 1}) {
            SectorBytes sector {};
            if (read(lba * unit, sector.data()) && std::memcmp(sector.data(), "EFI PART", 8) == 0) return layout;
        }
    }
    return 0;
}

std::string gptProblemName(GptProblem problem) {
    switch (problem) {
    case GptProblem::primaryDamaged: return "primary-damaged";
    case GptProblem::backupDamaged: return "backup-damaged";
    case GptProblem::copiesDiffer: return "copies-differ";
    case GptProblem::backupMisplaced: return "backup-misplaced";
    case GptProblem::protectiveSize: return "protective-size";
    }
    return "";
}

int GptRepairPlan::exitCode() const {
    // A disk without a protective MBR also gives 2.
    return outcome == GptRepairOutcome::healthy || outcome == GptRepairOutcome::repair ? 0 : 2;
}

bool GptRepairPlan::has(GptProblem problem) const {
    return std::find(problems.begin(), problems.end(), problem) != problems.end();
}

GptRepairPlan planGptRepair(const GptDisk& disk) {
    GptRepairPlan plan;
    plan.logicalSectorSize = disk.logicalSectorSize;
    SectorBytes mbr {};
    // The plan starts as notGpt, so a disk that is too small or whose first sector cannot be read
    // is reported that way too.
    if (disk.blocks() < 3 || !disk.read(0, mbr.data()) || !hasProtectiveMbr(mbr)) return plan;
    const std::optional<Authority> authority = authorityOf(disk, plan.problems);
    if (!authority) {
        plan.outcome = GptRepairOutcome::noValidCopy;
        return plan;
    }
    const TargetPlaces places = placesFor(disk, *authority);
    const GptHeaderFields f = authority->copy.fields();
    // Keeps the parts of the table apart: the header in block 1, the primary entries from block 2
    // up to the first usable block, then the usable range, then the backup. Without this, the
    // sectors gathered in tableSectors could overwrite one another. cutPartition stays 0 here, as
    // no single partition is the cause.
    if (places.primaryEntries < 2 || places.lastUsable < f.firstUsableLba || places.primaryEntriesEnd > f.firstUsableLba) {
        plan.outcome = GptRepairOutcome::partitionCut;
        return plan;
    }
    plan.cutPartition = partitionOutside(authority->copy, f.firstUsableLba, places.lastUsable);
    if (plan.cutPartition != 0) {
        plan.outcome = GptRepairOutcome::partitionCut;
        return plan;
    }
    std::map<std::uint64_t, SectorBytes> wanted = tableSectors(disk, authority->copy, places);
    planProtectiveEntry(disk, mbr, plan, wanted);
    for (const auto& [sector, bytes] : wanted) {
        SectorBytes now {};
        // A sector that cannot be read counts as different, so it is written as well.
        if (!disk.read(sector, now.data()) || now != bytes) plan.writes[sector] = bytes;
    }
    // Judged by the sectors to write, not by the list of problems; a hybrid MBR alone leaves the
    // disk healthy.
    plan.outcome = plan.writes.empty() ? GptRepairOutcome::healthy : GptRepairOutcome::repair;
    return plan;
}

} // namespace vardock
