// The pure rules of the write guard: where a valid GPT lies, the DOS entries as the kernel
// numbers them, the signatures of volumes, and what a set of writes is refused or warned for.
#include "disk/write_rules.h"
#include "disk/checksums.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vardock {
namespace {

// A disk held in memory by 512-byte sectors; sectors never set read as zero bytes.
struct MemoryDisk {
    // 4096 sectors are 2 MiB, so the last LBA is 4095, and the backup GPT places expected below
    // follow from it. Table entries may name partitions longer than this, as no test reads their
    // far end.
    std::uint64_t sectors = 4096;
    std::map<std::uint64_t, SectorBytes> data;

    // The first access adds the sector to the map, zero-filled, so this can't serve const code;
    // gptHeader() and source() look sectors up without adding them.
    SectorBytes& at(std::uint64_t lba) { return data[lba]; }
    // The bytes must fit in one sector: offset + length may not pass 512.
    void put(std::uint64_t lba, std::size_t offset, const void* bytes, std::size_t length) {
        std::memcpy(at(lba).data() + offset, bytes, length);
    }
    // Stores the value little-endian, byte by byte, whatever the host's own order: 92 becomes 5C
    // 00 00 00.
    void put32(std::uint64_t lba, std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at(lba)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void put64(std::uint64_t lba, std::size_t offset, std::uint64_t value) {
        for (int i = 0; i < 8; ++i) at(lba)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // A table entry in the sector at lba: slot 0-3.
    void entry(std::uint64_t lba, int slot, std::uint8_t type, std::uint32_t start, std::uint32_t size) {
        // Slot 0 starts at byte 446 and slot 3 at 494, which ends at 509, just before the two
        // signature bytes.
        const std::size_t raw = 446 + 16 * static_cast<std::size_t>(slot);
        at(lba)[raw + 4] = type;
        put32(lba, raw + 8, start);
        put32(lba, raw + 12, size);
        // Each call sets the signature, so a sector with one entry already reads as a table,
        // whether it is the MBR or an extended record.
        at(lba)[510] = 0x55;
        at(lba)[511] = 0xAA;
    }
    // A GPT header at logical block place (blocks of unit sectors) with its entry array at
    // entries, 128 entries of 128 bytes as the disk holds them there, its CRC32 right unless
    // broken.
    void gptHeader(std::uint64_t place, std::uint64_t alternate, std::uint64_t entries, unsigned unit, bool broken = false) {
        // GPT fields count logical blocks while the map counts 512-byte sectors: block 1 with unit
        // 8 is sector 8.
        const std::uint64_t lba = place * unit;
        // Clearing the sector lets a test write a header twice. The CRC at byte 16 must be zero
        // while the header's own CRC is computed, and an old value there would spoil it.
        at(lba) = SectorBytes{};
        put(lba, 0, "EFI PART", 8);
        put32(lba, 8, 0x00010000);
        put32(lba, 12, 92);
        put64(lba, 24, place);
        put64(lba, 32, alternate);
        put64(lba, 72, entries);
        put32(lba, 80, 128);
        put32(lba, 84, 128);
        // 128 entries of 128 bytes are 16384 bytes, or 32 sectors. They are taken from the disk as
        // it stands, so entries must be written before the header that covers them.
        std::vector<std::uint8_t> array(128 * 128);
        for (std::uint64_t s = 0; s < 32; ++s) {
            const SectorBytes bytes = data.count(entries * unit + s) != 0 ? data.at(entries * unit + s) : SectorBytes{};
            std::copy(bytes.begin(), bytes.end(), array.begin() + static_cast<std::ptrdiff_t>(s * 512));
        }
        // The CRC of the array goes in first, because byte 88 lies within the 92 bytes that the
        // header's CRC covers.
        put32(lba, 88, crc32(array));
        // Flipping the lowest bit spoils the CRC alone; the other fields stay as in a good header.
        put32(lba, 16, crc32(std::span<const std::uint8_t>(at(lba).data(), 92)) ^ (broken ? 1u : 0u));
    }
    // A GPT over the disk; with a partition (first, last LBA) in its first entry.
    void gpt(unsigned unit, std::uint64_t first = 0, std::uint64_t lastOfPartition = 0) {
        // The last logical block: 4095 for unit 1, and 4096 / 8 - 1 = 511 for unit 8.
        const std::uint64_t last = sectors / unit - 1;
        entry(0, 0, protectiveGptType, 1, static_cast<std::uint32_t>(sectors / unit - 1));
        // A last LBA of zero means no partition, which leaves both entry arrays all zero.
        if (lastOfPartition != 0) {
            // Both copies of the array must be alike and filled before the headers are made. They
            // start at sectors 2 and 4063 for unit 1, and at 16 and (511 - 4) * 8 = 4056 for unit
            // 8.
            for (const std::uint64_t entries : {std::uint64_t {2} * unit, (last - 32 / unit) * unit}) {
                at(entries)[0] = 0xAF;  // a type GUID
                put64(entries, 32, first);
                // The last LBA is inclusive, so 2048 to 3047 is a partition of 1000 sectors.
                put64(entries, 40, lastOfPartition);
            }
        }
        // Each header names the other's block as its alternate, and each points to its own copy of
        // the entries.
        gptHeader(1, last, 2, unit);
        gptHeader(last, 1, last - 32 / unit, unit);
    }
    SectorSource source() const {
        // The function holds a pointer to this disk and looks sectors up when called. The disk
        // must therefore outlive it, and changes made after source() are seen by later reads.
        return [this](std::uint64_t lba, std::uint8_t* out) {
            // A read past the end fails instead of giving zeros.
            if (lba >= sectors) return false;
            const auto found = data.find(lba);
            const SectorBytes bytes = found == data.end() ? SectorBytes{} : found->second;
            std::copy(bytes.begin(), bytes.end(), out);
            return true;
        };
    }
    DiskFacts facts() const {
        DiskFacts f;
        f.read = source();
        f.sectors = sectors;
        // Stands for Vardock's own boot code: the first 440 bytes of sector 0, which end before
        // the table at 446. A test that puts these same bytes on the disk expects no warning when
        // they are replaced.
        f.ownBootCode = std::string(440, '\x5A');
        return f;
    }
};

// Covers the whole sector, so at LBA 0 it replaces boot code, table entries and signature
// together.
PlannedSector filled(std::uint64_t lba, std::uint8_t value) {
    PlannedSector w;
    w.lba = lba;
    w.data.fill(value);
    return w;
}

// Takes a snapshot of the sector, so a test can alter a few bytes of it and know that the rest
// matches the disk. Later changes to the disk don't reach the copy.
PlannedSector copyOf(MemoryDisk& disk, std::uint64_t lba) {
    PlannedSector w;
    w.lba = lba;
    w.data = disk.at(lba);
    return w;
}

// The expected value is the published one for this CRC. The GPT helpers above use the same crc32()
// as they build headers, so a wrong function could agree with itself there, but not here.
TEST(Crc32, TheCheckValueOfIeee8023) {
    EXPECT_EQ(crc32(std::string_view("123456789")), 0xCBF43926u);
}

TEST(ValidGptAreas, HeadersAndEntriesAtTheLogicalSectorSize) {
    struct Case {
        unsigned unit;
        // Counted in 512-byte sectors for both units, with end one past the last. For unit 8, the
        // backup header in block 511 covers sectors 4088 to 4095, and its entries from block 507
        // cover 4056 to 4087.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> areas;  // first, end
    };
    // 4096 sectors of 512 bytes: 128 entries of 128 bytes are 32 sectors, or 4 blocks of 4096.
    const Case cases[] = {
        {1, {{1, 2}, {2, 34}, {4095, 4096}, {4063, 4095}}},
        {8, {{8, 16}, {16, 48}, {4088, 4096}, {4056, 4088}}},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        disk.gpt(c.unit);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
        // The comparison also fixes the order: primary header, primary entries, backup header,
        // backup entries.
        for (const DiskArea& a : validGptAreas(disk.source(), disk.sectors, c.unit * 512)) found.emplace_back(a.first, a.end);
        EXPECT_EQ(found, c.areas) << c.unit;
        // Read at the other sector size, the header is not where that layout puts it.
        EXPECT_TRUE(validGptAreas(disk.source(), disk.sectors, c.unit == 1 ? 4096 : 512).empty()) << c.unit;
    }
}

TEST(ValidGptAreas, ABrokenPrimaryLeavesTheBackupAndABrokenPairNothing) {
    MemoryDisk disk;
    disk.gpt(1);
    // Writes the same primary header again with a wrong CRC. The entries are untouched, yet their
    // area drops out too, since no valid header vouches for them.
    disk.gptHeader(1, 4095, 2, 1, true);
    const auto areas = validGptAreas(disk.source(), disk.sectors, 512);
    // The backup header and its entries. The assertion stops the test here if the list is shorter,
    // as the next line indexes it.
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].what, "the backup GPT header");
    disk.gptHeader(4095, 1, 4063, 1, true);
    EXPECT_TRUE(validGptAreas(disk.source(), disk.sectors, 512).empty());
    // "EFI PART" alone is no valid header.
    MemoryDisk bare;
    bare.put(1, 0, "EFI PART", 8);
    EXPECT_TRUE(validGptAreas(bare.source(), bare.sectors, 512).empty());
}

TEST(DosEntries, PrimariesByTheirSlotsAndLogicalsFromFive) {
    MemoryDisk disk;
    disk.entry(0, 0, 0x83, 2, 100);
    // Slot 2 gives number 3 although slot 1 is empty: primaries are numbered by place, not by
    // count.
    disk.entry(0, 2, 0x05, 200, 1000);
    disk.entry(200, 0, 0x83, 2, 50);    // 5: 202-251
    // A link counts from the start of the extended partition, so the next record is at 200 + 100 =
    // 300. A logical partition counts from its own record, so number 6 starts at 300 + 4 = 304.
    disk.entry(200, 1, 0x05, 100, 300);
    disk.entry(300, 0, 0x82, 4, 60);    // 6: 304-363
    disk.entry(300, 1, 0x05, 0, 300);   // links back to the first record: the chain ends
    const std::vector<DosEntry> entries = dosEntries(disk.source(), 512);
    std::vector<std::tuple<int, int, std::uint64_t, std::uint64_t>> seen;
    for (const DosEntry& e : entries) seen.emplace_back(e.number, e.type, e.start, e.size);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, std::uint64_t, std::uint64_t>>{
                        {1, 0x83, 2, 100}, {3, 0x05, 200, 1000}, {5, 0x83, 202, 50}, {6, 0x82, 304, 60}}));
    MemoryDisk four;
    four.entry(0, 0, 0x83, 1, 10);  // 4096-byte logical sectors: places in 512-byte units
    EXPECT_EQ(dosEntries(four.source(), 4096).at(0).start, 8u);
    // Neither 0x00 nor 0x80, so the whole sector is refused as a table although its signature is
    // right.
    four.at(0)[446] = 0x12;  // a boot flag no table has
    EXPECT_TRUE(dosEntries(four.source(), 512).empty());
}

TEST(Signatures, EachKindFoundAtItsPlaceWithItsSize) {
    struct Case {
        const char* type;
        std::uint64_t size;  // sectors
        // Writes the least a volume needs to be recognised, with every offset relative to start.
        void (*make)(MemoryDisk&, std::uint64_t start);
    };
    const Case cases[] = {
        {"ext4", 60000, [](MemoryDisk& d, std::uint64_t s) {
             // The superblock lies 1024 bytes into the volume, hence start + 2. 30000 blocks of
             // two sectors each make 60000 sectors.
             d.put32(s + 2, 4, 30000);         // blocks of 1 KiB
             d.put32(s + 2, 96, 0x40);         // extents
             d.at(s + 2)[56] = 0x53;
             d.at(s + 2)[57] = 0xEF;
         }},
        {"ext2", 16, [](MemoryDisk& d, std::uint64_t s) {
             // 8 blocks of 1 KiB are 16 sectors. With no feature bits set the same magic is named
             // ext2, not ext4.
             d.put32(s + 2, 4, 8);
             d.at(s + 2)[56] = 0x53;
             d.at(s + 2)[57] = 0xEF;
         }},
        {"xfs", 8 * 1000, [](MemoryDisk& d, std::uint64_t s) {
             // XFS stores its numbers big-endian: 00 00 10 00 is 4096, and the eight bytes ending
             // in 03 E8 are 1000. The length is given because the text holds zero bytes.
             d.put(s, 0, "XFSB\0\0\x10\0\0\0\0\0\0\0\x03\xE8", 16);  // 4096-byte blocks, 1000 of them
         }},
        {"btrfs", 2048, [](MemoryDisk& d, std::uint64_t s) {
             // The btrfs superblock is 64 KiB into the volume, which is sector 128.
             d.put(s + 128, 64, "_BHRfS_M", 8);
             // The size is in bytes: 1 MiB is 2048 sectors.
             d.put64(s + 128, 112, 1 << 20);
         }},
        {"vfat", 4000, [](MemoryDisk& d, std::uint64_t s) {
             d.put(s, 54, "FAT16   ", 8);
             // The high byte of the 16-bit field at byte 11: 0x0200 is 512.
             d.at(s)[12] = 2;  // 512 bytes per sector
             // The low byte of the 16-bit sector count; with the next byte it makes 0x0FA0, which
             // is 4000.
             d.at(s)[19] = 0xA0;
             d.at(s)[20] = 0x0F;
             d.at(s)[510] = 0x55;
             d.at(s)[511] = 0xAA;
         }},
        {"ntfs", 5000, [](MemoryDisk& d, std::uint64_t s) {
             d.put(s, 3, "NTFS    ", 8);
             d.at(s)[12] = 2;
             d.put64(s, 40, 5000);
             d.at(s)[510] = 0x55;
             d.at(s)[511] = 0xAA;
         }},
        {"swap", 80, [](MemoryDisk& d, std::uint64_t s) {
             // The magic fills the last ten bytes of the first 4 KiB page: 7 * 512 + 502 = 4086.
             // Ten pages of eight sectors give the size of 80.
             d.put(s + 7, 502, "SWAPSPACE2", 10);
             d.put32(s + 2, 4, 9);  // last page 9: 10 pages of 4 KiB
         }},
        {"LVM2_member", 4096, [](MemoryDisk& d, std::uint64_t s) {
             d.put(s + 1, 0, "LABELONE", 8);
             // The label records the sector it is in, counted from the start of the volume, so
             // this is 1 wherever the volume lies.
             d.put64(s + 1, 8, 1);
             d.put32(s + 1, 20, 32);
             d.put(s + 1, 24, "LVM2 001", 8);
             // The header starts 32 bytes into the sector, as the field at byte 20 says, and its
             // size field follows a 32-byte identifier. The size is in bytes, here 4096 sectors.
             d.put64(s + 1, 32 + 32, 4096 * 512);
         }},
        {"linux_raid_member", 3000, [](MemoryDisk& d, std::uint64_t s) {
             d.put32(s + 8, 0, 0xA92B4EFC);
             d.put32(s + 8, 4, 1);
             // The expected size spans the member from its start to the end of its data: an offset
             // of 2048 plus 952 sectors of data is 3000.
             d.put64(s + 8, 128, 2048);
             d.put64(s + 8, 136, 952);
             // The superblock's own place, in sectors from the start of the member; it agrees with
             // the start + 8 it is written at.
             d.put64(s + 8, 144, 8);
         }},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        // Starting at sector 2 and not 0 shows that the start is worked back from where the magic
        // lies.
        c.make(disk, 2);
        const auto found = signaturesStartingIn(disk.source(), 0, 62);
        // Exactly one hit: no sample may also pass for another type.
        ASSERT_EQ(found.size(), 1u) << c.type;
        EXPECT_EQ(found[0].type, c.type);
        EXPECT_EQ(found[0].start, 2u) << c.type;
        EXPECT_EQ(found[0].size, c.size) << c.type;
    }
    MemoryDisk empty;
    EXPECT_TRUE(signaturesStartingIn(empty.source(), 0, 62).empty());
}

// Refused without --force: what each write would take from a GPT or a partition in use.
TEST(ReviewWrites, GuardsAValidGptAndPartitionsInUse) {
    struct Case {
        const char* name;
        // Sets up the disk, what is in use and the planned writes. It may change the disk after
        // planning a write, as the cases of a rebuilt primary do.
        void (*make)(MemoryDisk&, DiskFacts&, std::vector<PlannedSector>&);
        std::vector<std::string> guarded;
    };
    const Case cases[] = {
        {"the primary header", [](MemoryDisk& d, DiskFacts&, std::vector<PlannedSector>& w) {
             d.gpt(1);
             w = {filled(1, 0)};
         }, {"the primary GPT header (bytes 512-1023)"}},
        {"a sector of the entries, and the backup header", [](MemoryDisk& d, DiskFacts&, std::vector<PlannedSector>& w) {
             d.gpt(1);
             // Sector 9 is one of the entry sectors 2 to 33, and the message names the whole area:
             // 2 * 512 = 1024 up to 34 * 512 - 1 = 17407.
             w = {filled(9, 0x11), filled(4095, 0)};
         }, {"the primary GPT partition entries (bytes 1024-17407)", "the backup GPT header (bytes 2096640-2097151)"}},
        {"an entry sector that keeps its bytes", [](MemoryDisk& d, DiskFacts&, std::vector<PlannedSector>& w) {
             d.gpt(1);
             // The GPT has no partitions, so sector 9 is already zero and the write changes
             // nothing. Only changed bytes count.
             w = {filled(9, 0)};
         }, {}},
        {"a 4096-byte layout on an image", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.gpt(8);
             // Both sector sizes are tried. Block 1 of the 4096-byte layout is sectors 8 to 15,
             // and a write to one of them names the whole block.
             f.gptLayouts = {512, 4096};
             w = {filled(8, 0)};
         }, {"the primary GPT header (bytes 4096-8191)"}},
        {"a sector of a mounted partition", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.entry(0, 0, 0x83, 2, 60000);
             // Number, start, size and use. LBA 9 is reported as sector 10, because messages count
             // sectors from one.
             f.inUse = {{1, 2, 60000, "mounted on /mnt"}};
             w = {filled(9, 0x22)};
         }, {"sector 10 of partition 1, which is mounted on /mnt"}},
        {"the table entry of a mounted partition", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.entry(0, 0, 0x83, 2048, 60000);
             f.inUse = {{1, 2048, 60000, "used as swap"}};
             w = {copyOf(d, 0)};
             // Only the type byte differs. Start and size stay, and the partition itself lies far
             // from sector 0, yet the entry counts as changed.
             w[0].data[446 + 4] = 0x07;
         }, {"the table entry of partition 1, which is used as swap"}},
        {"boot code and a boot flag of a mounted partition", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.entry(0, 0, 0x83, 2048, 60000);
             f.inUse = {{1, 2048, 60000, "mounted on /"}};
             w = {copyOf(d, 0)};
             // The boot flag and the boot code say nothing about where the partition lies or what
             // type it has, so nothing is guarded.
             w[0].data[446] = 0x80;
             w[0].data[7] = 0x90;
         }, {}},
        {"a logical partition in use whose record is wiped", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.entry(0, 1, 0x05, 20, 1000);
             d.entry(20, 0, 0x83, 2, 500);
             f.inUse = {{5, 22, 500, "in use"}};
             // Sector 20 holds the record and lies before the partition, which starts at 20 + 2 =
             // 22. It is the loss of the entry that is refused, not a write into the partition.
             w = {filled(20, 0)};
         }, {"the table entry of partition 5, which is in use"}},
        {"the device itself in use", [](MemoryDisk&, DiskFacts& f, std::vector<PlannedSector>& w) {
             // Number 0 stands for the device as a whole. The neighbouring sectors 2 and 3 are
             // joined into one run in the message.
             f.inUse = {{0, 0, 4096, "mounted on /media/x"}};
             w = {filled(2, 1), filled(3, 1)};
         }, {"sectors 3-4 of the device, which is mounted on /media/x"}},
        {"the protective entry while a GPT partition is in use", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.gpt(1, 2048, 3047);
             f.inUse = {{1, 2048, 1000, "mounted on /boot"}};
             w = {copyOf(d, 0)};
             // Clears the four entries of 16 bytes and leaves the signature. The headers and
             // entries of the GPT are untouched, so the refusal rests on the protective entry
             // alone.
             std::memset(w[0].data.data() + 446, 0, 64);
         }, {"the protective MBR entry of the GPT that holds partition 1, which is mounted on /boot"}},
        // The primary header was lost and the kernel still has partition 1 as it was; the
        // backup, which a repair rebuilds the primary from, holds it smaller, or as it is.
        {"a primary rebuilt that shrinks a mounted GPT partition", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             // The entry holds 2500 - 2048 + 1 = 453 sectors where the kernel has 1000, so the
             // rebuilt primary would change a partition in use.
             d.gpt(1, 2048, 2500);
             f.inUse = {{1, 2048, 1000, "mounted on /boot"}};
             // The good header must be copied before the next line clears it on the disk.
             w = {copyOf(d, 1)};
             d.at(1) = SectorBytes{};
         }, {"the GPT entry of partition 1, which is mounted on /boot"}},
        {"a primary rebuilt that keeps a mounted GPT partition", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.gpt(1, 2048, 3047);
             f.inUse = {{1, 2048, 1000, "mounted on /boot"}};
             w = {copyOf(d, 1)};
             d.at(1) = SectorBytes{};
         }, {}},
        {"the primary header and a sector of a mounted partition", [](MemoryDisk& d, DiskFacts& f, std::vector<PlannedSector>& w) {
             d.gpt(1, 2048, 3047);
             f.inUse = {{1, 2048, 1000, "mounted on /boot"}};
             // Both are refused in one review, with the GPT's structure first.
             w = {filled(1, 0), filled(2048, 0x22)};
         }, {"the primary GPT header (bytes 512-1023)", "sector 2049 of partition 1, which is mounted on /boot"}},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        DiskFacts facts = disk.facts();
        std::vector<PlannedSector> writes;
        c.make(disk, facts, writes);
        facts.read = disk.source();
        const WriteReview review = reviewWrites(facts, writes);
        // Texts and order must match exactly, and an empty list means the writes are allowed
        // without --force.
        EXPECT_EQ(review.guarded, c.guarded) << c.name;
        // The GPT's own structures come first, and are counted: --repair-gpt may change them.
        const auto gptAreas = std::count_if(c.guarded.begin(), c.guarded.end(),
                                            [](const std::string& g) { return g.starts_with("the primary GPT") || g.starts_with("the backup GPT"); });
        // The entry of a GPT partition in use and the protective entry are guarded but not counted
        // here. The last case has two guarded items and a count of 1.
        EXPECT_EQ(review.gptAreas, static_cast<std::size_t>(gptAreas)) << c.name;
    }
}

// Warned about, with --force or not.
TEST(ReviewWrites, WarnsOfWhatTheDiskMeansAndOfVolumesInTrack0) {
    struct Case {
        const char* name;
        void (*make)(MemoryDisk&, std::vector<PlannedSector>&);
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"the protective entry blanked on a GPT disk", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.gpt(1);
             w = {copyOf(d, 0)};
             std::memset(w[0].data.data() + 446, 0, 64);
         }, {"removing or changing the protective (EEh) entry of a disk with a valid GPT"}},
        {"an EEh entry without a valid GPT", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.entry(0, 0, protectiveGptType, 1, 4095);
             // Sector 0 had no boot code either, so wiping it loses nothing to warn about.
             w = {filled(0, 0)};
         }, {}},
        {"GRUB's boot code replaced", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             // The text ends at 0x180 + 32 = 416, inside the 440 bytes of boot code where such
             // names are looked for.
             d.put(0, 0x180, "GRUB \0Geom\0Hard Disk\0Read\0 Error", 32);
             w = {filled(0, 0)};
         }, {"replacing boot code that is not Vardock's own (GRUB)"}},
        {"a DOS or Windows master boot program replaced", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.put(0, 0x100, "Invalid partition table\0Error loading operating system", 54);
             w = {filled(0, 0)};
         }, {"replacing boot code that is not Vardock's own (Windows or DOS)"}},
        {"unknown boot code replaced", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             // A few bytes that match no known text: the warning is given without a name.
             d.put(0, 0, "\xFA\x33\xC0", 3);
             w = {filled(0, 0)};
         }, {"replacing boot code that is not Vardock's own"}},
        {"Vardock's own boot code replaced", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.put(0, 0, std::string(440, '\x5A').data(), 440);
             w = {filled(0, 0)};
         }, {}},
        {"a table change that keeps the boot code", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.put(0, 0, "\xFA\x33\xC0", 3);
             w = {copyOf(d, 0)};
             // Byte 450 is the type of slot 0 (446 + 4). The boot code is the same before and
             // after, so it isn't reported as replaced.
             w[0].data[450] = 0x83;
         }, {}},
        {"a spare sector inside an ext2 partition at sector 3", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.entry(0, 0, 0x83, 2, 60000);
             // The superblock is at sector 2 + 2 = 4. It only supplies the name in the message;
             // the partition is known from the table.
             d.put32(4, 4, 30000);
             d.at(4)[56] = 0x53;
             d.at(4)[57] = 0xEF;
             w = {filled(9, 0x10)};
         }, {"overwriting sector 10 inside partition 1 (ext2), which starts at sector 3"}},
        {"a track wipe over a partition at sector 33 whose first sector stays", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.entry(0, 0, 0x83, 32, 20000);
             d.put32(34, 4, 10000);
             d.put32(34, 96, 0x40);
             d.at(34)[56] = 0x53;
             d.at(34)[57] = 0xEF;
             // Sectors 32 and 33 of the partition are already zero, so the first one that changes
             // is the superblock's at 34, reported as sector 35.
             for (std::uint64_t s = 1; s < 63; ++s) w.push_back(filled(s, 0));
         }, {"overwriting sector 35 inside partition 1 (ext4), which starts at sector 33"}},
        {"a logical partition inside its extended one", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.entry(0, 1, 0x05, 2, 1000);
             d.entry(2, 0, 0x83, 4, 500);
             // Sector 7 lies in both partitions, and only the inner one is named: number 5, which
             // starts at 2 + 4 = 6. Sector 3 is in the extended partition but before the logical
             // one.
             w = {filled(7, 9), filled(3, 9)};
         }, {"overwriting sector 8 inside partition 5, which starts at sector 7",
             "overwriting sector 4 inside partition 2 (extended), which starts at sector 3"}},
        {"a signature with no table", [](MemoryDisk& d, std::vector<PlannedSector>& w) {
             d.put(2, 0, "XFSB\0\0\x10\0\0\0\0\0\0\0\x03\xE8", 16);
             // With no table to go by, the signature's own size tells that sector 5 is inside: the
             // volume starts at 2 and is 8000 sectors long.
             w = {filled(5, 1)};
         }, {"overwriting sector 6 inside a xfs signature that starts at sector 3"}},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        std::vector<PlannedSector> writes;
        c.make(disk, writes);
        EXPECT_EQ(reviewWrites(disk.facts(), writes).warnings, c.warnings) << c.name;
    }
}

// What the system probe finds, as the binding hands it over: a table Vardock does not edit is
// kept by its label sectors, a DOS MBR or a GPT by their own rules; its partitions, and the
// volumes it names, are warned about.
ProbedSignature probedTable(const char* name, ByteSpan magic, std::vector<ProbedPartition> partitions = {}) {
    // The fourth value rounds the magic's offset down to its sector: 576 gives 512, and 508 gives
    // 0. No size is known for the table.
    return ProbedSignature{name, SignatureKind::partitionTable, magic, magic.offset / 512 * 512, std::nullopt, std::move(partitions)};
}

// A volume at byte 0 with its magic at 1024 and no known size, so writes behind the magic must
// still be taken as inside it.
ProbedSignature probedVolume(const char* name) {
    return ProbedSignature{name, SignatureKind::fileSystem, ByteSpan{1024, 2}, 0, std::nullopt, {}};
}

TEST(ReviewWrites, KeepsTheTablesThatVardockDoesNotEditAndNamesWhatTheProbeFinds) {
    struct Case {
        const char* name;
        std::vector<ProbedSignature> probed;
        std::vector<PlannedSector> writes;
        std::vector<std::string> guarded;
        std::vector<std::string> warnings;
    };
    // The slice starts at byte 0 and so covers its own label. Rewriting sector 0 is both refused
    // for the table and warned about for the slice.
    const ProbedPartition sunSlice{1, ByteSpan{0, 40960 * 512}};
    // A table is kept by the whole sectors its magic touches: bytes 510 to 513 give 0-1023, so a
    // write to sector 1 alone is refused. A magic of no length still keeps the sector it is placed
    // in.
    const Case cases[] = {
        {"a Sun label rewritten", {probedTable("sun", {508, 2}, {sunSlice})}, {filled(0, 1)},
         {"the sun partition table (bytes 0-511)"}, {"overwriting sector 1 inside sun partition 1, which starts at sector 1"}},
        {"a spare sector inside a Sun slice", {probedTable("sun", {508, 2}, {sunSlice})}, {filled(8, 1)},
         {}, {"overwriting sector 9 inside sun partition 1, which starts at sector 1"}},
        {"a BSD label in sector 2 under a track wipe", {probedTable("bsd", {576, 4})}, {filled(1, 1), filled(2, 1)},
         {"the bsd partition table (bytes 512-1023)"}, {}},
        {"a magic across two sectors", {probedTable("sgi", {510, 4})}, {filled(1, 1)},
         {"the sgi partition table (bytes 0-1023)"}, {}},
        {"a table known by its checksum alone", {probedTable("atari", {0, 0})}, {filled(0, 1)},
         {"the atari partition table (bytes 0-511)"}, {}},
        {"a DOS MBR and a GPT's, which have their own rules", {probedTable("dos", {510, 2}), probedTable("PMBR", {510, 2}),
         probedTable("gpt", {512, 8})}, {filled(0, 1), filled(1, 1)}, {}, {}},
        {"a superfloppy's file system by the probe's name", {probedVolume("hfsplus")}, {filled(4, 1)},
         {}, {"overwriting sector 5 inside a hfsplus signature that starts at sector 1"}},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        DiskFacts facts = disk.facts();
        facts.probed = c.probed;
        const WriteReview review = reviewWrites(facts, c.writes);
        EXPECT_EQ(review.guarded, c.guarded) << c.name;
        // Tables named by the probe never add to this count, not even the one called gpt: the disk
        // itself is blank and holds no valid header.
        EXPECT_EQ(review.gptAreas, 0u) << c.name;
        EXPECT_EQ(review.warnings, c.warnings) << c.name;
    }
}

TEST(ReviewWrites, TheProbesNameOutranksTheMagicNumbers) {
    // A journal device carries the ext superblock magic that the magic probe takes for ext2.
    MemoryDisk disk;
    disk.put32(2, 4, 30000);
    disk.at(2)[56] = 0x53;
    disk.at(2)[57] = 0xEF;
    DiskFacts facts = disk.facts();
    // Without a probe the magic in sector 2 decides, and it puts the start of the volume at sector
    // 0.
    EXPECT_EQ(reviewWrites(facts, {filled(5, 1)}).warnings,
              std::vector<std::string>{"overwriting sector 6 inside a ext2 signature that starts at sector 1"});
    // The probe's name replaces the one from the magic, so there is still a single warning for the
    // place.
    facts.probed = {probedVolume("jbd")};
    EXPECT_EQ(reviewWrites(facts, {filled(5, 1)}).warnings,
              std::vector<std::string>{"overwriting sector 6 inside a jbd signature that starts at sector 1"});
    // A RAID member whose superblock lies at its end holds the file system it shows.
    facts.probed = {probedVolume("linux_raid_member"), probedVolume("ext2")};
    // Both names start at the same sector; the first in the probe's list is used and the second
    // gives no warning of its own.
    EXPECT_EQ(reviewWrites(facts, {filled(5, 1)}).warnings,
              std::vector<std::string>{"overwriting sector 6 inside a linux_raid_member signature that starts at sector 1"});
}

TEST(RefusalLine, NamesWhatIsProtectedAndTheWayOn) {
    EXPECT_EQ(refusalLine("/dev/sdb", {"the primary GPT header (bytes 512-1023)"}),
              "vardock: /dev/sdb: not written: it would change the primary GPT header (bytes 512-1023); --force writes it");
    // Three items are written out and the rest are counted: 5 - 3 = 2.
    EXPECT_EQ(refusalLine("d.img", {"a", "b", "c", "d", "e"}),
              "vardock: d.img: not written: it would change a, b, c and 2 more; --force writes it");
}

} // namespace
} // namespace vardock
