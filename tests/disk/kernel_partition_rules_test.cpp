/*
 * Checks how DOS and GPT tables become lists of numbered partitions, and how two such lists become
 * a plan of changes. The DOS tests build sparse disks of single table sectors and hand them to the
 * parser through a reader callback. The GPT tests build a complete image with valid checksums and
 * then damage copies of it. Tables on disk count in logical sectors, while the expected partitions
 * and the disk sizes count in 512-byte sectors. The sync tests read no disk and compare plans made
 * straight from lists.
 */
#include "disk/kernel_partition_rules.h"
#include "disk/checksums.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vardock {
namespace {

using Kind = PartitionChange::Kind;

// Start and size are in logical sectors, as on disk. The boot flag comes last so that most cases
// can leave it out, and {} makes an empty slot that still takes up its number.
struct Entry {
    std::uint8_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::uint8_t bootFlag = 0;
};

// A sparse disk: first sectors of logical sectors that hold a table, all else unreadable.
class TableDisk {
public:
    // The unit is the number of 512-byte sectors in a logical one: 1 for 512, 8 for 4096.
    explicit TableDisk(unsigned logicalSectorSize = 512) : unit(logicalSectorSize / 512) {}

    // A table with a signature at logical sector lba.
    TableDisk& table(std::uint64_t lba, std::vector<Entry> entries, bool signature = true) {
        std::array<std::uint8_t, 512> sector {};
        // Entries take 16 bytes each from offset 446, so four of them end just before the
        // signature at 510. Callers must not pass more than four.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::uint8_t* raw = sector.data() + 446 + 16 * i;
            raw[0] = entries[i].bootFlag;
            raw[4] = entries[i].type;
            // Start and size are stored little-endian: 10240 (2800h) becomes 00 28 00 00.
            for (int b = 0; b < 4; ++b) {
                raw[8 + b] = static_cast<std::uint8_t>(entries[i].start >> (8 * b));
                raw[12 + b] = static_cast<std::uint8_t>(entries[i].size >> (8 * b));
            }
        }
        if (signature) {
            sector[510] = 0x55;
            sector[511] = 0xAA;
        }
        // Stored under its 512-byte sector number, so logical sector 1024 of a 4096-byte disk
        // lands at 8192. A second table at the same place replaces the first.
        sectors[lba * unit] = sector;
        return *this;
    }

    // The callback holds a pointer to this disk, so the disk must outlive it. A sector without a
    // table reports a failed read and leaves the output untouched.
    SectorSource reader() const {
        return [this](std::uint64_t lba, std::uint8_t* out) {
            const auto it = sectors.find(lba);
            if (it == sectors.end()) return false;
            std::copy(it->second.begin(), it->second.end(), out);
            return true;
        };
    }

private:
    std::uint64_t unit;
    std::map<std::uint64_t, std::array<std::uint8_t, 512>> sectors;
};

// An empty list means that the disk has no DOS partitions. No list at all means that the sector
// belongs to a GPT disk, which the DOS parser doesn't judge.
struct ScanCase {
    std::string name;
    TableDisk disk;
    DiskShape shape;
    std::optional<std::vector<KernelPartition>> expected;
};

TEST(DosPartitionsOnDisk, FollowsTheKernelsParser) {
    const DiskShape small{512, 32768};
    // Partitions are {number, start, size}. In the chain case the extended entry at 10240 is
    // listed with only 2 sectors, and logical numbers start at 5. Data entries count from their
    // own link (10240 + 60 = 10300), but the next link counts from the start of the extended
    // partition (10240 + 1100 = 11340), whose data lies at 11340 + 100 = 11440. In the 4096-byte
    // case everything is multiplied by 8, so the stub gets 8 sectors. A partition running past the
    // end keeps 32768 - 2048 = 30720 sectors.
    const std::vector<ScanCase> cases = {
        {"no signature: no table", TableDisk().table(0, {{0x83, 2048, 4096}}, false), small, std::vector<KernelPartition>{}},
        {"unreadable first sector", TableDisk(), small, std::vector<KernelPartition>{}},
        {"a boot flag other than 00h/80h: a boot sector, no table",
         TableDisk().table(0, {{0x83, 2048, 4096, 0x80}, {0x83, 8192, 100, 0x12}}), small, std::vector<KernelPartition>{}},
        {"a protective entry: a GPT disk, left alone", TableDisk().table(0, {{0xEE, 1, 32767}}), small, std::nullopt},
        {"primaries keep their slot numbers", TableDisk().table(0, {{0x83, 2048, 4096, 0x80}, {}, {}, {0x07, 8192, 100}}),
         small, std::vector<KernelPartition>{{1, 2048, 4096}, {4, 8192, 100}}},
        {"extended entry as a stub, logicals along the chain",
         TableDisk()
             .table(0, {{0x83, 2048, 4096}, {0x0F, 10240, 22528}})
             .table(10240, {{0x83, 60, 1000}, {0x05, 1100, 3000}})
             .table(11340, {{0x83, 100, 2000}}),
         small, std::vector<KernelPartition>{{1, 2048, 4096}, {2, 10240, 2}, {5, 10300, 1000}, {6, 11440, 2000}}},
        {"a chain link without signature ends the chain",
         TableDisk()
             .table(0, {{0x05, 10240, 22528}})
             .table(10240, {{0x83, 60, 1000}, {0x05, 1100, 3000}})
             .table(11340, {{0x83, 100, 2000}}, false),
         small, std::vector<KernelPartition>{{1, 10240, 2}, {5, 10300, 1000}}},
        {"third and fourth entries of a link only when they fit inside",
         TableDisk()
             .table(0, {{0x85, 10240, 4096}})
             .table(10240, {{0x83, 60, 100}, {}, {0x83, 200, 100}, {0x83, 200, 9000}}),
         small, std::vector<KernelPartition>{{1, 10240, 2}, {5, 10300, 100}, {6, 10440, 100}}},
        {"4096-byte sectors: places in logical sectors, stub of one logical sector",
         TableDisk(4096)
             .table(0, {{0x83, 256, 512}, {0x05, 1024, 2048}})
             .table(1024, {{0x83, 8, 100}}),
         DiskShape{4096, 8 * 4096}, std::vector<KernelPartition>{{1, 2048, 4096}, {2, 8192, 8}, {5, 8256, 800}}},
        {"past the end: left out; running past it: cut short",
         TableDisk().table(0, {{0x83, 2048, 40000}, {0x83, 40000, 10}}), small, std::vector<KernelPartition>{{1, 2048, 30720}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosPartitionsOnDisk(c.disk.reader(), c.shape), c.expected) << c.name;
    }
}

// A chain that links back ends at the first boot record read a second time, as libblkid ends
// it: each logical partition once.
TEST(DosPartitionsOnDisk, AChainThatLinksBackEndsAtABootRecordAlreadyRead) {
    const DiskShape small{512, 32768};
    // Links count from the extended start, so a link of 0 inside the chain at 2048 leads back to
    // 2048. The primary table at sector 0 counts as already read too, so an extended entry
    // starting at 0 gives its stub and no logical partitions. Boot records read are remembered
    // across extended entries: the second entry for the same chain adds only its stub. That stub
    // follows partition 5, because the list is in the order of the scan, not of the numbers.
    const std::vector<ScanCase> cases = {
        {"a link to itself, no data partition",
         TableDisk().table(0, {{0x05, 2048, 4096}}).table(2048, {{}, {0x05, 0, 4096}}), small,
         std::vector<KernelPartition>{{1, 2048, 2}}},
        {"a link to itself after a data partition",
         TableDisk().table(0, {{0x05, 2048, 4096}}).table(2048, {{0x83, 1, 10}, {0x05, 0, 4096}}), small,
         std::vector<KernelPartition>{{1, 2048, 2}, {5, 2049, 10}}},
        {"two links that point at each other",
         TableDisk()
             .table(0, {{0x05, 2048, 4096}})
             .table(2048, {{0x83, 1, 10}, {0x05, 100, 200}})
             .table(2148, {{0x83, 1, 10}, {0x05, 0, 4096}}),
         small, std::vector<KernelPartition>{{1, 2048, 2}, {5, 2049, 10}, {6, 2149, 10}}},
        {"a link back to the first sector of the disk",
         TableDisk().table(0, {{0x83, 1, 10}, {0x05, 0, 4096}}), small,
         std::vector<KernelPartition>{{1, 1, 10}, {2, 0, 2}}},
        {"two extended entries with one chain",
         TableDisk()
             .table(0, {{0x05, 2048, 4096}, {0x0F, 2048, 4096}})
             .table(2048, {{0x83, 1, 10}}),
         small, std::vector<KernelPartition>{{1, 2048, 2}, {5, 2049, 10}, {2, 2048, 2}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosPartitionsOnDisk(c.disk.reader(), c.shape), c.expected) << c.name;
    }
}

// A long chain of distinct links without a data partition ends after 100 links, as the
// kernel's does.
TEST(DosPartitionsOnDisk, ALongChainWithoutDataPartitionsEnds) {
    TableDisk disk;
    disk.table(0, {{0x05, 1000, 30000}});
    // Link n sits at 1000 + n and points to n + 1, counted from 1000. No boot record comes up
    // twice, so only the limit on links can end this chain.
    for (std::uint32_t link = 0; link < 150; ++link) disk.table(1000 + link, {{}, {0x05, link + 1, 1}});
    // Lies beyond the limit. If the chain were followed this far, a partition 5 at 1151 would show
    // up in the list.
    disk.table(1000 + 150, {{0x83, 1, 10}});
    EXPECT_EQ(dosPartitionsOnDisk(disk.reader(), DiskShape{512, 32768}), (std::vector<KernelPartition>{{1, 1000, 2}}));
}

// A whole disk in memory of 512-byte sectors: a first sector with the given table and
// signature, and, when asked, a GPT of four entries (partition 1 at LBA 40, 20 sectors;
// partition 3 at LBA 100, 10 sectors) with its backup.
std::vector<std::uint8_t> diskWithGpt(std::vector<Entry> mbrEntries, bool gpt) {
    constexpr std::size_t sectors = 200;
    std::vector<std::uint8_t> disk(sectors * 512);
    // Writes the low bytes of a value at a byte offset, lowest byte first, as both MBR and GPT
    // fields are stored.
    auto put = [&disk](std::size_t at, std::uint64_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) disk[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    for (std::size_t i = 0; i < mbrEntries.size(); ++i) {
        disk[446 + 16 * i] = mbrEntries[i].bootFlag;
        disk[446 + 16 * i + 4] = mbrEntries[i].type;
        put(446 + 16 * i + 8, mbrEntries[i].start, 4);
        put(446 + 16 * i + 12, mbrEntries[i].size, 4);
    }
    disk[510] = 0x55;
    disk[511] = 0xAA;
    if (!gpt) return disk;
    // Four entries of 128 bytes fill exactly one sector, so each entry array needs just one LBA
    // next to its header.
    std::vector<std::uint8_t> entries(4 * 128);
    // Slots count from 0 and partitions from 1, so slot 2 is partition 3, and the blank slot 1
    // shows that numbers aren't closed up. The last LBA is inclusive: 40 to 59 makes 20 sectors.
    for (const auto& [slot, first, last] : {std::tuple<std::size_t, std::uint64_t, std::uint64_t>{0, 40, 59},
                                              std::tuple<std::size_t, std::uint64_t, std::uint64_t>{2, 100, 109}}) {
        const std::size_t at = slot * 128;
        entries[at] = 0xAF;  // any type GUID but zero
        // First and last LBA, 8 bytes each, at offsets 32 and 40 of the entry.
        for (int b = 0; b < 8; ++b) {
            entries[at + 32 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(first >> (8 * b));
            entries[at + 40 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(last >> (8 * b));
        }
    }
    // Writes one copy, header and entries. Each header names its own LBA and the place of its own
    // entries, so the two copies have different checksums.
    const auto header = [&](std::uint64_t myLba, std::uint64_t entriesLba) {
        const std::size_t at = myLba * 512;
        std::copy_n("EFI PART", 8, disk.begin() + static_cast<std::ptrdiff_t>(at));
        put(at + 8, 0x10000, 4);
        put(at + 12, 92, 4);
        put(at + 24, myLba, 8);
        put(at + 40, 34, 8);
        put(at + 48, sectors - 34, 8);
        put(at + 72, entriesLba, 8);
        put(at + 80, 4, 4);
        put(at + 84, 128, 4);
        // The checksum of the entries must be in place before the header's own is taken, because
        // it lies within the 92 bytes that the latter covers.
        put(at + 88, crc32(entries), 4);
        // The header checksum is defined with its own field as zero. That holds here because the
        // image starts zeroed and this field is written last.
        put(at + 16, crc32(std::span(disk).subspan(at, 92)), 4);
        std::copy(entries.begin(), entries.end(), disk.begin() + static_cast<std::ptrdiff_t>(entriesLba * 512));
    };
    // The primary has its header at LBA 1 and entries at 2. The backup mirrors it at the end,
    // header at 199 and entries at 198.
    header(1, 2);
    header(sectors - 1, sectors - 2);
    return disk;
}

TEST(PartitionsOnDisk, ReadsTheGptBehindAProtectiveMbrElseTheDosTable) {
    const DiskShape shape{512, 200};
    const std::vector<KernelPartition> gptPartitions{{1, 40, 20}, {3, 100, 10}};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> disk;
        TableRead table;
        std::vector<KernelPartition> partitions;
    };
    auto damagedPrimary = diskWithGpt({{0xEE, 1, 199}}, true);
    // One flipped bit in the header at LBA 1 makes its checksum fail, while the entries stay as
    // they were.
    damagedPrimary[512 + 30] ^= 1;
    // Copied after the first damage, so this image has the bad primary as well as the bad backup
    // header at LBA 199.
    auto bothDamaged = damagedPrimary;
    bothDamaged[199 * 512 + 30] ^= 1;
    // The MBR decides which table counts. An EEh entry starting at LBA 1 leads to the GPT, even
    // beside other entries or with a boot flag that the DOS parser would reject. An EEh entry
    // starting elsewhere gives no partitions, although the GPT behind it is intact. Without an EEh
    // entry a valid GPT is ignored.
    const std::vector<Case> cases = {
        {"a DOS table", diskWithGpt({{0x83, 40, 20}}, false), TableRead::dos, {{1, 40, 20}}},
        {"a protective MBR and a GPT", diskWithGpt({{0xEE, 1, 199}}, true), TableRead::gptPrimary, gptPartitions},
        {"a hybrid MBR: the GPT's partitions",
         diskWithGpt({{0xEE, 1, 39}, {0x83, 40, 20}}, true), TableRead::gptPrimary, gptPartitions},
        {"boot flags that no DOS table has: still the GPT",
         diskWithGpt({{0xEE, 1, 199, 0x12}}, true), TableRead::gptPrimary, gptPartitions},
        {"a damaged primary: the backup", damagedPrimary, TableRead::gptBackup, gptPartitions},
        {"an EEh entry, no valid GPT: no partitions", bothDamaged, TableRead::noValidGpt, {}},
        {"an EEh entry not at LBA 1: no partitions", diskWithGpt({{0xEE, 2, 198}}, true), TableRead::noValidGpt, {}},
        {"a GPT behind a DOS table: the DOS table", diskWithGpt({{0x83, 40, 20}}, true), TableRead::dos, {{1, 40, 20}}},
    };
    for (const Case& c : cases) {
        const SectorSource read = [&c](std::uint64_t lba, std::uint8_t* out) {
            // Refuses sectors past the image, as a real disk would, instead of reading outside the
            // vector.
            if (lba >= c.disk.size() / 512) return false;
            std::copy_n(c.disk.begin() + static_cast<std::ptrdiff_t>(lba * 512), 512, out);
            return true;
        };
        const PartitionsOnDisk found = partitionsOnDisk(read, shape);
        EXPECT_EQ(found.table, c.table) << c.name;
        EXPECT_EQ(found.partitions, c.partitions) << c.name;
    }
}

TEST(PartitionTableDiffers, OnlyEntriesAndSignatureCount) {
    // Boot code and disk signature, up to byte 445, may change without the table counting as
    // changed. The entries from 446 and the signature up to 511 may not.
    for (const auto& [byte, differs] : std::vector<std::pair<int, bool>>{{0, false}, {440, false}, {445, false},
                                                                         {446, true}, {509, true}, {511, true}}) {
        std::array<std::uint8_t, 512> before {};
        std::array<std::uint8_t, 512> after {};
        // The sectors differ in this one byte, so the result depends on its position alone.
        after[static_cast<std::size_t>(byte)] = 1;
        EXPECT_EQ(partitionTableDiffers(before.data(), after.data()), differs) << byte;
    }
}

// Partitions in use are given by number. The changes are compared in order, since they are meant
// to be carried out one after another.
struct PlanCase {
    std::string name;
    std::vector<KernelPartition> kernel;
    std::vector<KernelPartition> onDisk;
    std::set<int> inUse;
    std::vector<PartitionChange> changes;
    std::vector<int> keptInUse;
};

TEST(PlanKernelSync, ChangesOnlyWhatDiffers) {
    const KernelPartition p1{1, 2048, 4096};
    const KernelPartition p2{2, 8192, 2048};
    // A new size at the same start is a resize, while a new start takes a removal and an addition.
    // In the ordering case 3 is gone and 4 has moved, so both are removed first. Then 2 shrinks
    // from 2048 to 1000 sectors before 1 grows from 4096 to 8000, and the additions come last:
    // partition 5 starts at 20000, which is free only once 3 is removed. A partition in use is
    // reported only if it would have had to change.
    const std::vector<PlanCase> cases = {
        {"equal: nothing", {p1, p2}, {p1, p2}, {}, {}, {}},
        {"zapped entry removed", {p1, p2}, {p1}, {}, {{Kind::remove, p2}}, {}},
        {"new entry added", {p1}, {p1, p2}, {}, {{Kind::add, p2}}, {}},
        {"new size resized", {p1}, {{1, 2048, 6000}}, {}, {{Kind::resize, {1, 2048, 6000}}}, {}},
        {"new start removed and added", {p1}, {{1, 4096, 4096}}, {}, {{Kind::remove, p1}, {Kind::add, {1, 4096, 4096}}}, {}},
        {"removals, shrinks, grows, then additions",
         {p1, p2, {3, 20000, 100}, {4, 30000, 10}},
         {{1, 2048, 8000}, {2, 8192, 1000}, {4, 31000, 10}, {5, 20000, 50}},
         {},
         {{Kind::remove, {3, 20000, 100}}, {Kind::remove, {4, 30000, 10}}, {Kind::resize, {2, 8192, 1000}},
          {Kind::resize, {1, 2048, 8000}}, {Kind::add, {4, 31000, 10}}, {Kind::add, {5, 20000, 50}}},
         {}},
        {"in use and changed: kept and reported; the others still change",
         {p1, p2},
         {{1, 2048, 8000}, {3, 10240, 100}},
         {1},
         {{Kind::remove, p2}, {Kind::add, {3, 10240, 100}}},
         {1}},
        {"in use and removed: kept", {p1, p2}, {p1}, {2}, {}, {2}},
        {"in use but unchanged: not reported", {p1, p2}, {p1}, {1}, {{Kind::remove, p2}}, {}},
    };
    for (const auto& c : cases) {
        const SyncPlan plan = planKernelSync(c.kernel, c.onDisk, c.inUse);
        EXPECT_EQ(plan.changes, c.changes) << c.name;
        EXPECT_EQ(plan.keptInUse, c.keptInUse) << c.name;
    }
}

} // namespace
} // namespace vardock
