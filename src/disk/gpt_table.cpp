/*
 * Reads and grades the copies of a GUID partition table and plans the repair of a damaged or
 * misplaced one. inspectGptCopy is the base: it checks a header and its entry array and grades the
 * copy readable, kernel or sound, and the other readers build on that grade. planGptRepair picks
 * one copy as the authority, works out where both copies belong on the disk's present size, builds
 * their sectors in memory and keeps those that differ from the disk. Nothing is written here: the
 * plan carries the sectors, and it has some only once each ground for refusal has been ruled out.
 */
#include "disk/gpt_table.h"
#include "disk/checksums.h"
#include "disk/gpt_scan.h"
#include "disk/translated_geometry.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vardock {

namespace {

// The fields end with the CRC of the entries at bytes 88-91, so a header needs at least 92 bytes.
constexpr std::uint32_t headerFieldsSize = 92;
constexpr std::uint32_t smallestEntrySize = 128;
constexpr std::uint32_t kernelEntrySize = 128;
// The kernel reads the entry array into one allocation and gives up on a larger one.
constexpr std::uint64_t kernelEntryArrayLimit = 4u << 20;
constexpr std::uint64_t primaryLba = 1;
constexpr std::uint8_t protectiveType = 0xEE;
constexpr std::size_t mbrEntries = 446;
constexpr std::uint64_t largestMbrSize = 0xFFFFFFFFu;

// Lowest byte first, and only the low count bytes are kept: 1234h in 2 bytes becomes 34h 12h. A
// value wider than the field must be capped by the caller, as protectiveSizeOf does.
void putLittleEndian(std::uint8_t* bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The factor from LBAs to the 512-byte sectors that a SectorSource reads: 1 for 512-byte blocks, 8
// for 4096-byte ones.
std::uint64_t unitOf(const GptDisk& disk) { return disk.logicalSectorSize / 512; }

// count 512-byte sectors from first, or nullopt when one cannot be read.
std::optional<std::vector<std::uint8_t>> readSectors(const SectorSource& read, std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint8_t> bytes(count * 512);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!read(first + i, bytes.data() + i * 512)) return std::nullopt;
    }
    return bytes;
}

// Rounds up: 128 entries of 128 bytes are 16384 bytes and take 32 blocks of 512, while 129 entries
// are 16512 bytes and take 33.
std::uint64_t blocksFor(std::uint64_t bytes, unsigned logicalSectorSize) {
    return (bytes + logicalSectorSize - 1) / logicalSectorSize;
}

// Widened before the multiplication: 65536 entries of 65536 bytes would come out as 0 in 32 bits.
std::uint64_t entryBytesOf(const GptHeaderFields& f) { return std::uint64_t {f.entryCount} * f.entrySize; }

bool headerChecksOut(const std::vector<std::uint8_t>& block, const GptHeaderFields& f, std::uint64_t lba) {
    if (std::memcmp(block.data(), "EFI PART", 8) != 0) return false;
    // The bound comes before the copy below, which takes headerSize bytes from the block.
    if (f.headerSize < headerFieldsSize || f.headerSize > block.size()) return false;
    std::vector<std::uint8_t> zeroedCrc(block.begin(), block.begin() + f.headerSize);
    // The header's CRC is computed with its own four bytes taken as zero. They are zeroed in a
    // copy, because the block itself is kept as read for GptCopy.
    std::fill_n(zeroedCrc.begin() + 16, 4, std::uint8_t {0});
    const auto stored = static_cast<std::uint32_t>(littleEndian(block.data() + 16, 4));
    // A header must also name the block it was read from, so a primary header copied to the last
    // block does not pass as a backup.
    return crc32(zeroedCrc) == stored && f.myLba == lba;
}

bool entryArrayOnDisk(const GptDisk& disk, const GptHeaderFields& f) {
    if (f.entrySize < smallestEntrySize || f.entrySize % 8 != 0) return false;
    const std::uint64_t bytes = entryBytesOf(f);
    if (bytes == 0) return false;
    const std::uint64_t blocks = blocksFor(bytes, disk.logicalSectorSize);
    // Counts the blocks left from entriesLba instead of adding to it, since a huge entriesLba
    // would wrap the sum. With last LBA 999 and 32 blocks, an array at 968 just fits and one at
    // 969 does not.
    return f.entriesLba <= disk.lastLba() && disk.lastLba() - f.entriesLba + 1 >= blocks;
}

// The entry array, read a logical block at a time, when every sector of it can be read.
std::optional<std::vector<std::uint8_t>> entryArrayOf(const GptDisk& disk, const GptHeaderFields& f) {
    const std::uint64_t bytes = entryBytesOf(f);
    const std::uint64_t blockBytes = disk.logicalSectorSize;
    std::vector<std::uint8_t> entries;
    for (std::uint64_t offset = 0; offset < bytes; offset += blockBytes) {
        const std::optional<std::vector<std::uint8_t>> block =
            readSectors(disk.read, (f.entriesLba + offset / blockBytes) * unitOf(disk), unitOf(disk));
        if (!block) return std::nullopt;
        // The last block may be needed only in part, so the result is exactly entryBytesOf long,
        // the length that the CRC covers and the entry loops index. For 16512 bytes in 512-byte
        // blocks, the 33rd block adds 128.
        entries.insert(entries.end(), block->begin(), block->begin() + static_cast<std::ptrdiff_t>(std::min(blockBytes, bytes - offset)));
    }
    return entries;
}

// What the kernel asks beyond a readable copy. The array limit of 4 MiB allows 32768 entries of
// 128 bytes, and the usable range must be in order and end on the disk.
bool kernelReads(const GptDisk& disk, const GptHeaderFields& f) {
    return f.entrySize == kernelEntrySize && entryBytesOf(f) <= kernelEntryArrayLimit && f.firstUsableLba <= f.lastUsableLba &&
           f.lastUsableLba <= disk.lastLba();
}

bool usedEntry(const std::uint8_t* entry) {
    // The first 16 bytes are the partition type GUID, and all zeros there mark an unused entry.
    return !std::all_of(entry, entry + 16, [](std::uint8_t b) { return b == 0; });
}

bool insideUsable(const GptHeaderFields& f, std::uint64_t lba) { return lba >= f.firstUsableLba && lba <= f.lastUsableLba; }

// Whether the block range [first, end) holds lba.
bool spans(std::uint64_t first, std::uint64_t end, std::uint64_t lba) { return lba >= first && lba < end; }

bool partitionsWithinUsable(const GptHeaderFields& f, const std::vector<std::uint8_t>& entries) {
    for (std::uint32_t i = 0; i < f.entryCount; ++i) {
        // Steps by the header's own entry size, which may be above 128, and relies on entries
        // holding entryCount times that many bytes, as entryArrayOf returns them.
        const std::uint8_t* entry = entries.data() + std::size_t {i} * f.entrySize;
        if (!usedEntry(entry)) continue;
        const std::uint64_t first = littleEndian(entry + 32, 8);
        const std::uint64_t last = littleEndian(entry + 40, 8);
        if (first > last || !insideUsable(f, first) || !insideUsable(f, last)) return false;
    }
    return true;
}

// The demands on a copy before a table is rebuilt from it: array, headers and usable range must
// not overlap, and the partitions must lie in the usable range. It expects a header that has
// passed entryArrayOnDisk and kernelReads, so the array fits the disk and the usable range is in
// order.
bool laidOutSoundly(const GptDisk& disk, const GptHeaderFields& f, const std::vector<std::uint8_t>& entries) {
    // The block after the array: 32 blocks from LBA 2 end at 34, so a first usable LBA of 34 is
    // accepted and 33 is not.
    const std::uint64_t arrayEnd = f.entriesLba + blocksFor(entryBytesOf(f), disk.logicalSectorSize);
    const bool arrayOutsideUsable = arrayEnd <= f.firstUsableLba || f.entriesLba > f.lastUsableLba;
    const bool arrayClearOfHeaders = !spans(f.entriesLba, arrayEnd, f.myLba) && !spans(f.entriesLba, arrayEnd, f.alternateLba);
    const bool headersOutsideUsable = !insideUsable(f, f.myLba) && !insideUsable(f, f.alternateLba);
    const bool alternateOnDisk = f.alternateLba != f.myLba && f.alternateLba != 0;
    // One of the two headers has to be at LBA 1: a copy read elsewhere must name it as its
    // alternate.
    const bool backupNamesPrimary = f.myLba == primaryLba || f.alternateLba == primaryLba;
    return f.entriesLba >= 2 && arrayOutsideUsable && arrayClearOfHeaders && headersOutsideUsable && alternateOnDisk &&
           backupNamesPrimary && partitionsWithinUsable(f, entries);
}

// Leaves out the three LBAs that differ between a primary and its backup by design: own place,
// alternate and entry array. The header size is not compared either; nameUnexplainedWrites
// accounts for a rebuild that changes it.
bool sameTable(const GptCopy& a, const GptCopy& b) {
    const GptHeaderFields fa = a.fields();
    const GptHeaderFields fb = b.fields();
    return fa.diskGuid == fb.diskGuid && fa.firstUsableLba == fb.firstUsableLba && fa.lastUsableLba == fb.lastUsableLba &&
           fa.entryCount == fb.entryCount && fa.entrySize == fb.entrySize && a.entries == b.entries;
}

// The first used entry (numbered from 1) that ends past lastUsable or starts before
// firstUsable; 0 when every one fits.
std::uint32_t partitionOutside(const GptCopy& copy, std::uint64_t firstUsable, std::uint64_t lastUsable) {
    const GptHeaderFields f = copy.fields();
    for (std::uint32_t i = 0; i < f.entryCount; ++i) {
        const std::uint8_t* entry = copy.entries.data() + std::size_t {i} * f.entrySize;
        if (!usedEntry(entry)) continue;
        const std::uint64_t first = littleEndian(entry + 32, 8);
        const std::uint64_t last = littleEndian(entry + 40, 8);
        // Returns the number, not the index, which keeps 0 free to mean that all partitions fit.
        if (last > lastUsable || first < firstUsable) return i + 1;
    }
    return 0;
}

// A primary that was sound on the disk it was made for, one that reached as far as the backup
// it names: the disk shrank under it, and the repair moves its backup to the end it has now.
bool soundBeforeShrinking(const GptDisk& disk, const GptCopy& copy) {
    const GptHeaderFields f = copy.fields();
    // An alternate within the present disk means that it did not shrink below this table, so the
    // ordinary grade stands.
    if (f.myLba != primaryLba || f.alternateLba <= disk.lastLba()) return false;
    // A disk just long enough to end at the named backup. With last LBA 999 and alternate 1999,
    // the header is judged as on 2000 blocks, where its usable range fits again. No sector is read
    // through it, as the entries are already in the copy.
    const GptDisk madeFor{disk.read, (f.alternateLba + 1) * unitOf(disk), disk.logicalSectorSize};
    return kernelReads(madeFor, f) && laidOutSoundly(madeFor, f, copy.entries);
}

// The copy that the repair rebuilds the table from.
struct Authority {
    GptCopy copy;
    // placesFor reads this: a primary keeps the place of its entry array, and only a primary can
    // have a backup that needs to move.
    bool isPrimary = true;
};

// The valid primary, else the backup at the last logical block; what is wrong is added to
// problems. None when neither copy is valid.
std::optional<Authority> authorityOf(const GptDisk& disk, std::vector<GptProblem>& problems) {
    const std::uint64_t last = disk.lastLba();
    std::optional<GptCopy> primary = inspectGptCopy(disk, primaryLba);
    // A sound primary wins even if the backup is sound too and differs; the backup is then only
    // compared with it.
    if (primary && (primary->meets(GptRules::repair) || soundBeforeShrinking(disk, *primary))) {
        const GptHeaderFields f = primary->fields();
        // Looks where the primary says, if that is on the disk. When a disk has grown from 1000 to
        // 2000 blocks, the backup is still at 999: it is found there and reported as misplaced,
        // not as damaged. After a shrink the named place is gone, so the last block is tried.
        const std::uint64_t backupAt = f.alternateLba > primaryLba && f.alternateLba <= last ? f.alternateLba : last;
        const std::optional<GptCopy> backup = readGptCopy(disk, backupAt, GptRules::repair);
        if (!backup) {
            problems.push_back(GptProblem::backupDamaged);
        } else if (!sameTable(*primary, *backup)) {
            problems.push_back(GptProblem::copiesDiffer);
        }
        if (f.alternateLba != last) problems.push_back(GptProblem::backupMisplaced);
        return Authority{std::move(*primary), true};
    }
    // Without a usable primary no header names another place, so the last block is the only one
    // tried. Both problems are noted when that fails as well.
    problems.push_back(GptProblem::primaryDamaged);
    if (std::optional<GptCopy> backup = readGptCopy(disk, last, GptRules::repair)) return Authority{std::move(*backup), false};
    problems.push_back(GptProblem::backupDamaged);
    return std::nullopt;
}

// Where each copy goes on the disk as it is now (logical blocks).
struct TargetPlaces {
    std::uint64_t primaryEntries = 2;
    std::uint64_t primaryEntriesEnd = 2;  // the block after them
    std::uint64_t backupHeader = 0;
    std::uint64_t backupEntries = 0;
    // The last LBA that partitions may use in both rebuilt headers; planGptRepair refuses when a
    // partition reaches past it.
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
    // The array sits right before the backup header: with last LBA 999 and 32 blocks it takes
    // 967-998, and the highest usable LBA is 966. On a disk too small for that both become 0,
    // which planGptRepair refuses.
    places.backupEntries = places.backupHeader > entryBlocks ? places.backupHeader - entryBlocks : 0;
    const std::uint64_t highestUsable = places.backupEntries > 0 ? places.backupEntries - 1 : 0;
    // A backup that serves as the authority was read from the last block, so it is already in
    // place.
    const bool moved = authority.isPrimary && f.alternateLba != places.backupHeader;
    // A moved backup sets the limit anew: growing from 1000 to 2000 blocks raises it from 966 to
    // 1966 with 32 array blocks. Otherwise a header that stops lower keeps its own limit.
    places.lastUsable = moved ? highestUsable : std::min(f.lastUsableLba, highestUsable);
    return places;
}

// The logical blocks from lba on, holding bytes (the last block padded with zeros), as
// 512-byte sectors into wanted.
void want(std::map<std::uint64_t, SectorBytes>& wanted, std::uint64_t lba, const std::vector<std::uint8_t>& bytes,
          const GptDisk& disk) {
    // Counts whole logical blocks, so the padding is written too: 16512 bytes on 4096-byte blocks
    // take 5 blocks, which are 40 sectors.
    const std::uint64_t sectors = blocksFor(bytes.size(), disk.logicalSectorSize) * unitOf(disk);
    for (std::uint64_t i = 0; i < sectors; ++i) {
        SectorBytes sector {};
        const std::size_t from = static_cast<std::size_t>(i * 512);
        // The sectors past the data skip the copy and stay zero. In the 40-sector case, sector 32
        // gets the last 128 bytes and sectors 33-39 get none.
        if (from < bytes.size()) std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), std::min<std::size_t>(512, bytes.size() - from), sector.begin());
        wanted[lba * unitOf(disk) + i] = sector;
    }
}

std::vector<std::uint8_t> headerBlockAt(const GptCopy& source, GptHeaderFields fields, std::uint64_t myLba,
                                        std::uint64_t alternateLba, std::uint64_t entriesLba) {
    // Starts from the authority's whole block, so the bytes that no field covers, such as the
    // revision, go into both headers unchanged. setGptHeaderFields then renews the CRC.
    std::vector<std::uint8_t> block = source.headerBlock;
    fields.myLba = myLba;
    fields.alternateLba = alternateLba;
    fields.entriesLba = entriesLba;
    setGptHeaderFields(block, fields);
    return block;
}

// Both headers and both entry arrays at their places, as 512-byte sectors.
std::map<std::uint64_t, SectorBytes> tableSectors(const GptDisk& disk, const GptCopy& source, const TargetPlaces& places) {
    // Both headers share these fields and both arrays are the same bytes, so one entries CRC
    // serves both. Only the three LBAs set by headerBlockAt differ, with own place and alternate
    // swapped between the copies.
    GptHeaderFields target = source.fields();
    target.lastUsableLba = places.lastUsable;
    target.entriesCrc = crc32(source.entries);
    std::map<std::uint64_t, SectorBytes> wanted;
    want(wanted, primaryLba, headerBlockAt(source, target, primaryLba, places.backupHeader, places.primaryEntries), disk);
    want(wanted, places.primaryEntries, source.entries, disk);
    want(wanted, places.backupEntries, source.entries, disk);
    want(wanted, places.backupHeader, headerBlockAt(source, target, places.backupHeader, primaryLba, places.backupEntries), disk);
    return wanted;
}

// The disk's heads and sectors per track: as given, else the translation a PC BIOS computes.
std::array<std::uint32_t, 2> geometryOf(const GptDisk& disk) {
    // Heads and sectors count only as a pair; if one is zero both are computed. When that fails
    // too, the zeros make entryChs return its past-the-end value.
    if (disk.heads != 0 && disk.sectorsPerTrack != 0) return {disk.heads, disk.sectorsPerTrack};
    const std::optional<GeometryCounts> translated = translatedGeometry(disk.sectors);
    if (!translated) return {0, 0};
    return {static_cast<std::uint32_t>(translated->heads), static_cast<std::uint32_t>(translated->sectors)};
}

void setEndChs(std::uint8_t* entry, const GptDisk& disk, std::uint64_t lastLba512) {
    const auto [heads, sectorsPerTrack] = geometryOf(disk);
    const std::array<std::uint8_t, 3> chs = entryChs(lastLba512, heads, sectorsPerTrack);
    // Bytes 5-7 of an MBR entry hold its end as head, sector and cylinder.
    std::copy(chs.begin(), chs.end(), entry + 5);
}

// The size the protective entry gives the disk: every logical block after the first, as far
// as 32 bits reach.
std::uint64_t protectiveSizeOf(const GptDisk& disk) { return std::min(disk.lastLba(), largestMbrSize); }

// The protective entry sized to the disk, when it is the MBR's only entry; notes a hybrid MBR.
// FFFFFFFFh, which firmware and the kernel take as "to the end", covers any disk.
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
    if (used > 1) {
        // With other entries beside the protective one, sector 0 is left as it is: the plan only
        // notes the hybrid, and the GPT copies are still repaired.
        plan.hybridMbr = true;
        return;
    }
    const std::uint64_t size = protectiveSizeOf(disk);
    SectorBytes resized = mbr;
    std::uint8_t* entry = resized.data() + mbrEntries + 16 * protective;
    const std::uint64_t sizeNow = littleEndian(entry + 12, 4);
    // Both values cover the disk, so neither counts as a problem, and sector 0 stays out of
    // wanted.
    if (sizeNow == size || sizeNow == largestMbrSize) return;
    putLittleEndian(entry + 12, size, 4);
    // The only used entry is the one hasProtectiveMbr accepted, so it starts at block 1 and its
    // last block has the number of its size: a size of 999 ends at block 999.
    setEndChs(entry, disk, size * unitOf(disk));
    plan.problems.push_back(GptProblem::protectiveSize);
    wanted[0] = resized;
}

// A first sector that holds a partition table of its own: the DOS signature with an entry, or
// the magic of a Sun, SGI or Mac label. Empty when there is none.
std::string otherTableIn(const SectorBytes& first) {
    if (first[510] == 0x55 && first[511] == 0xAA) {
        for (int slot = 0; slot < 4; ++slot) {
            // The signature alone is not a table: a sector whose four type bytes are all zero goes
            // on to the label checks and may still get a protective MBR.
            if (first[mbrEntries + 16 * slot + 4] != 0) return "a DOS partition table";
        }
    }
    if (first[508] == 0xDA && first[509] == 0xBE) return "a Sun disk label";
    if (first[0] == 0x0B && first[1] == 0xE5 && first[2] == 0xA9 && first[3] == 0x41) return "an SGI disk label";
    if (first[0] == 'E' && first[1] == 'R' && first[2] == 0x02) return "an Apple partition map";
    return {};
}

// A protective MBR written in place of a first sector that lost it: its boot code and disk
// identifier (bytes 0-445) kept, one EEh entry from LBA 1 over the disk.
SectorBytes protectiveMbrFor(const GptDisk& disk, const SectorBytes& first) {
    SectorBytes mbr = first;
    // Clears the four slots and the signature in one go, so the signature has to be set again at
    // the end.
    std::fill(mbr.begin() + mbrEntries, mbr.end(), std::uint8_t {0});
    std::uint8_t* entry = mbr.data() + mbrEntries;
    // The entry starts at logical block 1, which is 512-byte sector 1 or 8. With 255 heads and 63
    // sectors per track, sector 1 becomes 00h 02h 00h.
    const std::array<std::uint8_t, 3> startChs = entryChs(unitOf(disk), geometryOf(disk)[0], geometryOf(disk)[1]);
    std::copy(startChs.begin(), startChs.end(), entry + 1);
    entry[4] = protectiveType;
    putLittleEndian(entry + 8, primaryLba, 4);
    putLittleEndian(entry + 12, protectiveSizeOf(disk), 4);
    setEndChs(entry, disk, protectiveSizeOf(disk) * unitOf(disk));
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

// Every write past sector 0 has a problem behind it: two copies that check out alike but differ
// in what the rebuild writes (a header size, a reserved byte) differ.
void nameUnexplainedWrites(GptRepairPlan& plan) {
    // Sector 0 is the lowest key, so a key above it means a write to a header or an entry array.
    const bool tablePart = plan.writes.upper_bound(0) != plan.writes.end();
    const bool explained = std::any_of(plan.problems.begin(), plan.problems.end(), [](GptProblem p) {
        // These two problems concern sector 0 alone and cannot account for a write to the table
        // itself.
        return p != GptProblem::protectiveSize && p != GptProblem::protectiveMissing;
    });
    if (tablePart && !explained) plan.problems.push_back(GptProblem::copiesDiffer);
}

} // namespace

// Decodes without checking, from a block of at least 92 bytes. The header's own CRC is not among
// the fields; headerChecksOut reads it from the block.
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
    std::copy_n(block + 56, f.diskGuid.size(), f.diskGuid.begin());
    return f;
}

void setGptHeaderFields(std::vector<std::uint8_t>& block, const GptHeaderFields& f) {
    if (block.size() < headerFieldsSize) block.resize(headerFieldsSize);
    std::memcpy(block.data(), "EFI PART", 8);
    putLittleEndian(block.data() + 12, f.headerSize, 4);
    // Zeroed first, because the CRC computed at the end covers these four bytes as well. That is
    // why it comes after all other fields.
    putLittleEndian(block.data() + 16, 0, 4);
    putLittleEndian(block.data() + 24, f.myLba, 8);
    putLittleEndian(block.data() + 32, f.alternateLba, 8);
    putLittleEndian(block.data() + 40, f.firstUsableLba, 8);
    putLittleEndian(block.data() + 48, f.lastUsableLba, 8);
    putLittleEndian(block.data() + 72, f.entriesLba, 8);
    putLittleEndian(block.data() + 80, f.entryCount, 4);
    putLittleEndian(block.data() + 84, f.entrySize, 4);
    putLittleEndian(block.data() + 88, f.entriesCrc, 4);
    std::copy(f.diskGuid.begin(), f.diskGuid.end(), block.begin() + 56);
    // The CRC covers headerSize bytes but no more than the block has, so the span stays inside the
    // vector.
    const std::size_t covered = std::min<std::size_t>(f.headerSize, block.size());
    putLittleEndian(block.data() + 16, crc32(std::span<const std::uint8_t>(block.data(), covered)), 4);
}

GptHeaderFields GptCopy::fields() const { return gptHeaderFields(headerBlock.data()); }

bool GptCopy::meets(GptRules rules) const {
    switch (rules) {
    case GptRules::gate: return true;
    // Relies on the order of the GptValidity values: a sound copy also meets the kernel's rules.
    case GptRules::kernel: return validity >= GptValidity::kernel;
    case GptRules::repair: return validity == GptValidity::sound;
    }
    return false;
}

std::optional<GptCopy> inspectGptCopy(const GptDisk& disk, std::uint64_t lba) {
    // Admits only the block sizes for which unitOf gives 1 or 8, before any LBA is turned into a
    // sector.
    if (disk.logicalSectorSize != 512 && disk.logicalSectorSize != 4096) return std::nullopt;
    if (disk.blocks() < 3 || lba > disk.lastLba()) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> block = readSectors(disk.read, lba * unitOf(disk), unitOf(disk));
    if (!block) return std::nullopt;
    const GptHeaderFields f = gptHeaderFields(block->data());
    // The header has to pass first: the place and length of the array come from its fields, and
    // they must lie on the disk before the array is read.
    if (!headerChecksOut(*block, f, lba) || !entryArrayOnDisk(disk, f)) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> entries = entryArrayOf(disk, f);
    if (!entries || crc32(*entries) != f.entriesCrc) return std::nullopt;
    GptValidity validity = GptValidity::readable;
    // A copy is tested for soundness only if the kernel would read it, so each grade includes the
    // ones below it.
    if (kernelReads(disk, f)) validity = laidOutSoundly(disk, f, *entries) ? GptValidity::sound : GptValidity::kernel;
    return GptCopy{std::move(*block), std::move(*entries), validity};
}

std::optional<GptCopy> readGptCopy(const GptDisk& disk, std::uint64_t lba, GptRules rules) {
    std::optional<GptCopy> copy = inspectGptCopy(disk, lba);
    if (copy && !copy->meets(rules)) return std::nullopt;
    return copy;
}

unsigned gptBlockSize(const SectorSource& read, std::uint64_t sectors, unsigned deviceBlockSize) {
    // A size reported by the device is taken as it is; the probing below is for sources that
    // report none.
    if (deviceBlockSize != 0) return deviceBlockSize;
    unsigned signatureLayout = 0;
    for (const unsigned layout : {512u, 4096u}) {
        const GptDisk disk{read, sectors, layout};
        if (disk.blocks() < 3) continue;
        for (const std::uint64_t lba : {primaryLba, disk.lastLba()}) {
            // A copy that checks out settles it at once. A header at byte 4096, for example, is
            // LBA 1 only in the 4096-byte layout.
            if (inspectGptCopy(disk, lba)) return layout;
            SectorBytes sector {};
            // A signature without a valid copy is the weaker sign: the first layout that shows one
            // is remembered, and used only if neither layout has a valid copy.
            if (signatureLayout == 0 && read(lba * unitOf(disk), sector.data()) && std::memcmp(sector.data(), "EFI PART", 8) == 0) {
                signatureLayout = layout;
            }
        }
    }
    return signatureLayout != 0 ? signatureLayout : 512;
}

std::vector<GptArea> readableGptAreas(const GptDisk& disk) {
    std::vector<GptArea> areas;
    if (disk.blocks() < 3) return areas;
    const std::uint64_t unit = unitOf(disk);
    // Adds two areas for one copy, the header and then its array, in 512-byte sectors with the end
    // excluded. On 4096-byte blocks the primary header is sectors 8 to 15.
    const auto add = [&](std::uint64_t lba, const GptCopy& copy) {
        const GptHeaderFields f = copy.fields();
        const bool primary = lba == primaryLba;
        const std::uint64_t arrayBlocks = blocksFor(entryBytesOf(f), disk.logicalSectorSize);
        areas.push_back(GptArea{primary, true, lba * unit, (lba + 1) * unit});
        areas.push_back(GptArea{primary, false, f.entriesLba * unit, (f.entriesLba + arrayBlocks) * unit});
    };
    const std::optional<GptCopy> primary = inspectGptCopy(disk, primaryLba);
    if (primary) add(primaryLba, *primary);
    std::vector<std::uint64_t> backups;
    if (primary) {
        const std::uint64_t named = primary->fields().alternateLba;
        if (named > primaryLba && named <= disk.lastLba()) backups.push_back(named);
    }
    // The last block is tried as well as the named place, but once only if they are the same. On a
    // disk that has grown this can find an old backup and a newer one.
    if (std::find(backups.begin(), backups.end(), disk.lastLba()) == backups.end()) backups.push_back(disk.lastLba());
    for (const std::uint64_t lba : backups) {
        if (const std::optional<GptCopy> backup = inspectGptCopy(disk, lba)) add(lba, *backup);
    }
    return areas;
}

std::string gptProblemName(GptProblem problem) {
    switch (problem) {
    case GptProblem::primaryDamaged: return "primary-damaged";
    case GptProblem::backupDamaged: return "backup-damaged";
    case GptProblem::copiesDiffer: return "copies-differ";
    case GptProblem::backupMisplaced: return "backup-misplaced";
    case GptProblem::protectiveSize: return "protective-size";
    case GptProblem::protectiveMissing: return "protective-missing";
    }
    return "";
}

int GptRepairPlan::exitCode() const {
    // A plan with repairs to make counts as success like a healthy disk; the other outcomes give
    // 2.
    return outcome == GptRepairOutcome::healthy || outcome == GptRepairOutcome::repair ? 0 : 2;
}

bool GptRepairPlan::has(GptProblem problem) const {
    return std::find(problems.begin(), problems.end(), problem) != problems.end();
}

GptRepairPlan planGptRepair(const GptDisk& disk) {
    GptRepairPlan plan;
    plan.logicalSectorSize = disk.logicalSectorSize;
    SectorBytes mbr {};
    if (disk.blocks() < 3 || !disk.read(0, mbr.data())) return plan;
    const bool protective = hasProtectiveMbr(mbr);
    // Runs even without a protective MBR, because a surviving copy is what tells a wiped GPT disk
    // from one that has none.
    const std::optional<Authority> authority = authorityOf(disk, plan.problems);
    if (!protective) {
        // Without a protective MBR only a copy to repair from makes the disk a GPT disk: what a
        // wipe of its first sectors leaves.
        if (!authority) {
            // A fresh plan drops the problems that authorityOf has just noted, since they mean
            // nothing on a disk without a GPT.
            GptRepairPlan none;
            none.logicalSectorSize = disk.logicalSectorSize;
            return none;
        }
        plan.problems.push_back(GptProblem::protectiveMissing);
        plan.otherTable = otherTableIn(mbr);
        // A table of another kind is not overwritten, even though a GPT copy could be rebuilt.
        if (!plan.otherTable.empty()) {
            plan.outcome = GptRepairOutcome::otherTable;
            return plan;
        }
    }
    if (!authority) {
        plan.outcome = GptRepairOutcome::noValidCopy;
        return plan;
    }
    const TargetPlaces places = placesFor(disk, *authority);
    const GptHeaderFields f = authority->copy.fields();
    // Keeps the parts in rising order: primary header, its entries, usable range, backup entries,
    // backup header. tableSectors fills one map by sector, where an overlap would let a later part
    // replace an earlier one.
    if (places.primaryEntries < 2 || places.lastUsable < f.firstUsableLba || places.primaryEntriesEnd > f.firstUsableLba) {
        plan.outcome = GptRepairOutcome::partitionCut;
        return plan;
    }
    // Tested against the new limit, since a shrunken disk may now end before a partition does. The
    // plan then names that partition and carries no writes.
    plan.cutPartition = partitionOutside(authority->copy, f.firstUsableLba, places.lastUsable);
    if (plan.cutPartition != 0) {
        plan.outcome = GptRepairOutcome::partitionCut;
        return plan;
    }
    std::map<std::uint64_t, SectorBytes> wanted = tableSectors(disk, authority->copy, places);
    if (protective) {
        planProtectiveEntry(disk, mbr, plan, wanted);
    } else {
        wanted[0] = protectiveMbrFor(disk, mbr);
    }
    for (const auto& [sector, bytes] : wanted) {
        SectorBytes now {};
        // A sector that cannot be read counts as different, so it is planned for writing too.
        if (!disk.read(sector, now.data()) || now != bytes) plan.writes[sector] = bytes;
    }
    // Needs the finished list of writes, so it has to follow the loop.
    nameUnexplainedWrites(plan);
    plan.outcome = plan.writes.empty() ? GptRepairOutcome::healthy : GptRepairOutcome::repair;
    return plan;
}

std::array<std::uint8_t, 3> entryChs(std::uint64_t lba, std::uint32_t heads, std::uint32_t sectorsPerTrack) {
    constexpr std::array<std::uint8_t, 3> pastCylinder1023 {0xFE, 0xFF, 0xFF};
    if (heads == 0 || sectorsPerTrack == 0) return pastCylinder1023;
    // Widened to 64 bits so that the product of two 32-bit counts cannot overflow.
    const std::uint64_t cylinder = lba / (std::uint64_t {heads} * sectorsPerTrack);
    if (cylinder > 1023) return pastCylinder1023;
    const auto head = static_cast<std::uint8_t>((lba / sectorsPerTrack) % heads);
    // Sectors count from 1, heads and cylinders from 0. With 255 heads and 63 sectors per track,
    // LBA 2048 is cylinder 0, head 32, sector 33, stored as 20h 21h 00h.
    const auto sector = static_cast<std::uint8_t>(lba % sectorsPerTrack + 1);
    // The cylinder has 10 bits: the upper two go into bits 6-7 of the sector byte and the rest
    // into the last byte. Cylinder 300 puts 40h into the sector byte and 2Ch into the last.
    return {head, static_cast<std::uint8_t>((sector & 0x3F) | ((cylinder >> 2) & 0xC0)), static_cast<std::uint8_t>(cylinder & 0xFF)};
}

} // namespace vardock
