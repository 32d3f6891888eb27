// GPTs laid out here byte by byte, at 512- and 4096-byte logical sectors, damaged in the ways
// disks are, and the repair that the table plans for them: what it finds, which sectors it
// writes, and that the disk it leaves reads as one healthy table.
#include "disk/gpt_table.h"
#include "disk/gpt_scan.h"
#include "support/gpt_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vardock {
namespace {

// disk.sectors counts 512-byte sectors whatever the logical size is; logical alone tells how the
// table's block numbers are to be read. The image is const here: a plan changes nothing until a
// test applies its writes.
GptRepairPlan planOf(const GptImage& disk, unsigned logical) {
    const SectorSource read = disk.source();
    return planGptRepair(GptDisk{read, disk.sectors, logical});
}

// The offset and the count are in bytes, and a vector made from a count alone holds zeros.
void zero(GptImage& disk, std::uint64_t offset, std::uint64_t count) { disk.poke(offset, std::vector<std::uint8_t>(count)); }

// A disk with its bytes past `bytes` gone, or zeros added up to it.
void resize(GptImage& disk, std::uint64_t bytes) {
    // The image keeps its sectors in a map by 512-byte sector number. Growing just raises the
    // count; shrinking also drops the sectors from the new end on, so the count has to be set
    // before the erase compares with it.
    disk.sectors = bytes / 512;
    std::erase_if(disk.bytes, [&](const auto& s) { return s.first >= disk.sectors; });
}

struct DamageCase {
    const char* name;
    std::function<void(GptImage&, unsigned logical)> damage;
    GptRepairOutcome outcome;
    // Compared as a whole vector, so the problems must be listed in the order in which the plan
    // reports them.
    std::vector<GptProblem> problems;
};

// 8 MiB is 16384 blocks of 512 bytes or 2048 blocks of 4096.
const std::uint64_t diskBytes = 8 * MiB;
// The numbers are logical blocks, so the same partition lies elsewhere in bytes at each size:
// block 256 is at 128 KiB with 512-byte blocks and at 1 MiB with 4096-byte ones.
const std::vector<GptTestPartition> onePartition = {{256, 1000}};

// The byte offset at which the last logical block starts, which is where the backup header lies:
// 8388608 - 4096 = 8384512 at 4096 bytes.
std::uint64_t lastByte(unsigned logical) { return diskBytes - logical; }

TEST(GptTable, RepairPlansRestoreOneHealthyTable) {
    // The offsets follow the GPT layout: the primary header in block 1, its entries from block 2,
    // the backup's 128 * 128 = 16384 bytes of entries right before the last block. In the MBR, 446
    // + 4 is the type of the first entry and 446 + 12 its size.
    const std::vector<DamageCase> cases = {
        {"healthy", [](GptImage&, unsigned) {}, GptRepairOutcome::healthy, {}},
        {"backup header zeroed", [](GptImage& d, unsigned l) { zero(d, lastByte(l), l); },
         GptRepairOutcome::repair, {GptProblem::backupDamaged}},
        {"backup entries changed", [](GptImage& d, unsigned l) { zero(d, lastByte(l) - 16384, 128); },
         GptRepairOutcome::repair, {GptProblem::backupDamaged}},
        {"primary entries damaged", [](GptImage& d, unsigned l) { zero(d, 2 * l, 64); },
         GptRepairOutcome::repair, {GptProblem::primaryDamaged}},
        {"primary header zeroed", [](GptImage& d, unsigned l) { zero(d, l, l); },
         GptRepairOutcome::repair, {GptProblem::primaryDamaged}},
        {"protective size wrong", [](GptImage& d, unsigned) { d.poke(446 + 12, {0x10, 0, 0, 0}); },
         GptRepairOutcome::repair, {GptProblem::protectiveSize}},
        {"disk grew by 16 MiB", [](GptImage& d, unsigned) { resize(d, diskBytes + 16 * MiB); },
         GptRepairOutcome::repair, {GptProblem::backupMisplaced, GptProblem::protectiveSize}},
        {"hybrid MBR left", [](GptImage& d, unsigned l) {
             // Fills the second MBR entry, at 446 + 16 = 462, with type 0Ch, start 256 and size
             // 256, next to the protective entry.
             d.poke(446 + 16, {0, 0, 0, 0, 0x0C, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});
             // The lost backup gives the repair something to do. The second MBR entry is not among
             // the problems expected, and it must still be there after the repair.
             zero(d, lastByte(l), l);
         }, GptRepairOutcome::repair, {GptProblem::backupDamaged}},
        {"shrunk under a partition", [](GptImage& d, unsigned l) { resize(d, 1000 * std::uint64_t{l}); },
         GptRepairOutcome::partitionCut, {GptProblem::backupDamaged, GptProblem::backupMisplaced}},
        {"shrunk under free space", [](GptImage& d, unsigned l) { resize(d, diskBytes - 64 * std::uint64_t{l}); },
         GptRepairOutcome::repair, {GptProblem::backupDamaged, GptProblem::backupMisplaced, GptProblem::protectiveSize}},
        {"first MiB wiped", [](GptImage& d, unsigned) { zero(d, 0, MiB); },
         GptRepairOutcome::repair, {GptProblem::primaryDamaged, GptProblem::protectiveMissing}},
        {"protective MBR zeroed", [](GptImage& d, unsigned) { zero(d, 0, 512); },
         GptRepairOutcome::repair, {GptProblem::protectiveMissing}},
        {"protective entry of FFFFFFFFh", [](GptImage& d, unsigned) { d.poke(446 + 12, {0xFF, 0xFF, 0xFF, 0xFF}); },
         GptRepairOutcome::healthy, {}},
        {"DOS table over a wiped primary", [](GptImage& d, unsigned l) { zero(d, l, l); d.poke(446 + 4, {0x83}); },
         GptRepairOutcome::otherTable, {GptProblem::primaryDamaged, GptProblem::protectiveMissing}},
        {"both copies damaged", [](GptImage& d, unsigned l) { zero(d, l, 8); zero(d, lastByte(l), 8); },
         GptRepairOutcome::noValidCopy, {GptProblem::primaryDamaged, GptProblem::backupDamaged}},
        {"a DOS table over a whole GPT", [](GptImage& d, unsigned) { d.poke(446 + 4, {0x83}); },
         GptRepairOutcome::otherTable, {GptProblem::protectiveMissing}},
        {"a DOS disk", [](GptImage& d, unsigned l) { d.poke(446 + 4, {0x83}); zero(d, l, l); zero(d, lastByte(l), l); },
         GptRepairOutcome::notGpt, {}},
    };
    for (const unsigned logical : {512u, 4096u}) {
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(logical));
            // A new disk for each case and size, since the damage and the repair both change the
            // image.
            GptImage disk = gptDisk(diskBytes, logical, onePartition);
            c.damage(disk, logical);
            const GptRepairPlan plan = planOf(disk, logical);
            EXPECT_EQ(plan.outcome, c.outcome);
            EXPECT_EQ(plan.problems, c.problems);
            // A disk that is healthy or can be repaired gives 0, and each outcome that leaves the
            // disk as it is for another reason gives 2.
            EXPECT_EQ(plan.exitCode(), c.outcome == GptRepairOutcome::healthy || c.outcome == GptRepairOutcome::repair ? 0 : 2);
            if (c.outcome != GptRepairOutcome::repair) {
                // Apart from a repair, no outcome may carry writes: a cut partition, a foreign
                // table or two bad copies are reported and left alone.
                EXPECT_TRUE(plan.writes.empty());
                continue;
            }
            EXPECT_FALSE(plan.writes.empty());
            disk.apply(plan.writes);
            // Planning again on the repaired image shows that the writes were complete: a second
            // run finds no problem and has nothing to do.
            const GptRepairPlan after = planOf(disk, logical);
            EXPECT_EQ(after.outcome, GptRepairOutcome::healthy);
            EXPECT_TRUE(after.problems.empty());
            // True for the hybrid case and false for all the others, so the repair neither removes
            // a hybrid MBR nor makes one.
            EXPECT_EQ(after.hybridMbr, std::string(c.name) == "hybrid MBR left");
        }
    }
}

TEST(GptTable, GrownDiskGetsItsBackupAtTheNewEndAndMoreUsableSpace) {
    for (const unsigned logical : {512u, 4096u}) {
        SCOPED_TRACE(logical);
        GptImage disk = gptDisk(diskBytes, logical, onePartition);
        resize(disk, diskBytes + 16 * MiB);
        disk.apply(planOf(disk, logical).writes);
        const SectorSource read = disk.source();
        const GptDisk grown{read, disk.sectors, logical};
        // With 24 MiB the last block is 49151 at 512 bytes and 6143 at 4096.
        const std::uint64_t last = grown.lastLba();
        const auto primary = readGptCopy(grown, 1, GptRules::repair);
        const auto backup = readGptCopy(grown, last, GptRules::repair);
        // The copies are optional; the assertion ends the test before a missing one would be
        // dereferenced below.
        ASSERT_TRUE(primary && backup);
        // 16384 bytes of entries take 32 blocks of 512 bytes or 4 of 4096. At 4096 the backup
        // entries thus start at 6143 - 4 = 6139 and the last usable block is 6138.
        const std::uint64_t entryBlocks = 16384 / logical;
        EXPECT_EQ(primary->fields().alternateLba, last);
        EXPECT_EQ(backup->fields().alternateLba, 1u);
        EXPECT_EQ(backup->fields().entriesLba, last - entryBlocks);
        EXPECT_EQ(primary->fields().lastUsableLba, last - entryBlocks - 1);
        EXPECT_EQ(backup->fields().lastUsableLba, last - entryBlocks - 1);
        EXPECT_EQ(primary->entries, backup->entries);
        std::uint32_t protectiveSize = 0;
        // Puts the size together from its four bytes at 458 to 461, lowest first. The protective
        // entry starts at block 1, so its size in blocks equals the number of the last block.
        for (int i = 0; i < 4; ++i) protectiveSize |= std::uint32_t {disk.byteAt(446 + 12 + i)} << (8 * i);
        EXPECT_EQ(protectiveSize, last);
    }
}

TEST(GptTable, RepairWritesOnlyTheDamagedCopy) {
    GptImage disk = gptDisk(diskBytes, 4096, onePartition);
    zero(disk, lastByte(4096), 4096);
    const GptRepairPlan plan = planOf(disk, 4096);
    ASSERT_EQ(plan.writes.size(), 1u);  // the backup header's first 512 bytes; the rest stays zero
    // Writes are keyed by 512-byte sector. The last 4096-byte block covers eight of them, and
    // 16384 - 8 = 16376 is its first.
    EXPECT_EQ(plan.writes.begin()->first, diskBytes / 512 - 8);
}

TEST(GptTable, LayoutIsTheOneWhoseHeaderIsFound) {
    for (const unsigned logical : {512u, 4096u}) {
        GptImage disk = gptDisk(diskBytes, logical, onePartition);
        EXPECT_EQ(gptBlockSize(disk.source(), disk.sectors, 0), logical);
        // A size given by the device is returned as it is, even where the table was laid out for
        // 512 bytes. The 0 in the other calls leaves the answer to the headers found.
        EXPECT_EQ(gptBlockSize(disk.source(), disk.sectors, 4096), 4096u) << "a device's own size";
        // Eight bytes are enough to hide a header, because they are its signature.
        zero(disk, logical, 8);
        EXPECT_EQ(gptBlockSize(disk.source(), disk.sectors, 0), logical) << "from the backup header";
        zero(disk, lastByte(logical), 8);
        // With neither signature left there is nothing to go by, and the answer is 512 even for
        // the disk laid out at 4096.
        EXPECT_EQ(gptBlockSize(disk.source(), disk.sectors, 0), 512u);
    }
}

// The copy whose header is at logical block lba, changed by change (header block, entries) and
// signed again: both CRCs right, as a tool that wrote it would leave them. The entries go where
// the changed header says.
void rewriteCopy(GptImage& disk, unsigned logical, std::uint64_t lba,
                 const std::function<void(std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)>& change) {
    const SectorSource read = disk.source();
    const std::optional<GptCopy> copy = readGptCopy(GptDisk{read, disk.sectors, logical}, lba, GptRules::gate);
    // An assertion in a helper leaves just the helper: the test that called it would go on with
    // the copy unchanged, though marked as failed.
    ASSERT_TRUE(copy);
    std::vector<std::uint8_t> header = copy->headerBlock;
    std::vector<std::uint8_t> entries = copy->entries;
    change(header, entries);
    // The fields are read after the change, so that a new entries LBA or header size is kept. The
    // entries' CRC must be set before the header is written back, because the header's own CRC
    // covers it.
    GptHeaderFields f = gptHeaderFields(header.data());
    f.entriesCrc = crc32(entries);
    setGptHeaderFields(header, f);
    disk.poke(lba * logical, header);
    disk.poke(f.entriesLba * logical, entries);
}

// The offsets used below are those of the GPT header: 12 header size, 32 the other copy's LBA, 40
// and 48 first and last usable LBA, 72 start of the entries, 80 their number, 84 the size of one.
// Numbers are stored lowest byte first.
void setField(std::vector<std::uint8_t>& header, int offset, std::uint64_t value, int bytes) { putLe(&header[offset], value, bytes); }

// Gives 16383 or 2047. It holds for a disk of diskBytes, not for one that was resized.
std::uint64_t lastLbaOf(unsigned logical) { return diskBytes / logical - 1; }

struct HostileCase {
    const char* name;
    bool primary;  // the copy that is made hostile; the other stays sound
    std::function<void(std::vector<std::uint8_t>&, std::vector<std::uint8_t>&, unsigned logical)> change;
    // Whether the changed copy still meets GptRules::kernel, which asks for less than the repair
    // does.
    bool kernelReadsIt;
};

// Tables whose CRCs are right but which a sound GPT never has: every use of the one reader
// agrees on them. The gate keeps the copy back (some tool may read it), the kernel's partitions
// come from the copy it accepts, --list does not call the disk healthy, the repair rebuilds
// from the sound copy, and what it leaves is healthy and plans nothing.
TEST(GptTable, EveryUseAgreesOnAHostileCopy) {
    // The first row makes 64 entries of 256 bytes from 128 of 128: the array stays 16384 bytes
    // long, so just the entry size is unusual. The rows with true at the end have faults that the
    // kernel's rules let pass and the repair's do not.
    const std::vector<HostileCase> cases = {
        {"entries of 256 bytes", true, [](auto& h, auto&, unsigned) { setField(h, 80, 64, 4); setField(h, 84, 256, 4); }, false},
        {"last usable past the disk", true, [](auto& h, auto&, unsigned l) { setField(h, 48, lastLbaOf(l) + 5, 8); }, false},
        {"partition past the usable range", true,
         [](auto& h, auto& e, unsigned) { putLe(&e[40], gptHeaderFields(h.data()).lastUsableLba + 1, 8); }, true},
        {"entry array inside a partition", true, [](auto& h, auto&, unsigned) { setField(h, 72, 300, 8); }, true},
        {"first usable over the entries", true, [](auto& h, auto&, unsigned) { setField(h, 40, 3, 8); }, true},
        {"backup naming LBA 5 as the primary", false, [](auto& h, auto&, unsigned) { setField(h, 32, 5, 8); }, true},
        {"backup of 96 header bytes", false, [](auto& h, auto&, unsigned) { h.resize(std::max<std::size_t>(h.size(), 96)); setField(h, 12, 96, 4); }, true},
    };
    for (const unsigned logical : {512u, 4096u}) {
        for (const HostileCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(logical));
            GptImage disk = gptDisk(diskBytes, logical, onePartition);
            const std::uint64_t lba = c.primary ? 1 : lastLbaOf(logical);
            // The change also needs the logical size, which rewriteCopy does not pass on, so this
            // lambda adds it.
            rewriteCopy(disk, logical, lba, [&](auto& h, auto& e) { c.change(h, e, logical); });
            const SectorSource read = disk.source();
            const GptDisk gpt{read, disk.sectors, logical};
            const std::optional<GptCopy> hostile = inspectGptCopy(gpt, lba);
            ASSERT_TRUE(hostile) << "the gate reads it";
            const bool gateHoldsIt = std::ranges::any_of(readableGptAreas(gpt), [&](const GptArea& a) {
                // Areas count in 512-byte sectors, so the block number is scaled: block 2047 at
                // 4096 bytes starts at sector 2047 * 8 = 16376.
                return a.header && a.first == lba * (logical / 512);
            });
            EXPECT_TRUE(gateHoldsIt);
            EXPECT_EQ(hostile->meets(GptRules::kernel), c.kernelReadsIt);
            const std::optional<GptTable> kernel = gptPartitionsOnDisk(read, GptDiskShape{logical, diskBytes});
            ASSERT_TRUE(kernel);
            // The primary is used whenever the kernel accepts it, even if it is the hostile copy.
            // The backup is expected just for a hostile primary that the kernel turns down; a
            // hostile backup does not matter while the primary is sound.
            EXPECT_EQ(kernel->header, c.primary && c.kernelReadsIt ? GptHeaderUsed::primary :
                                      c.primary ? GptHeaderUsed::backup : GptHeaderUsed::primary);
            const GptRepairPlan plan = planOf(disk, logical);
            EXPECT_EQ(plan.outcome, GptRepairOutcome::repair);
            EXPECT_FALSE(plan.problems.empty());
            // Checks that the blame falls on the right copy: a hostile backup must not make the
            // sound primary count as damaged.
            EXPECT_EQ(plan.has(GptProblem::primaryDamaged), c.primary);
            disk.apply(plan.writes);
            const GptRepairPlan after = planOf(disk, logical);
            EXPECT_EQ(after.outcome, GptRepairOutcome::healthy);
            EXPECT_TRUE(after.problems.empty());
        }
    }
}

TEST(GptTable, LegalCopiesAreSound) {
    // A 2 MiB entry array (16384 entries), as sfdisk makes with table-length, and a header
    // longer than 512 bytes in a 4096-byte block: sound, healthy, and guarded whole.
    GptImage big = gptDisk(diskBytes, 512, onePartition, 16384);
    // 16384 entries of 128 bytes fill 4096 sectors, 2 to 4097, which would cover a partition at
    // block 256. It is moved to 4200 to 5000, in both copies, since their entries have to agree.
    rewriteCopy(big, 512, 1, [](auto&, auto& e) { putLe(&e[32], 4200, 8); putLe(&e[40], 5000, 8); });
    rewriteCopy(big, 512, lastLbaOf(512), [](auto&, auto& e) { putLe(&e[32], 4200, 8); putLe(&e[40], 5000, 8); });
    EXPECT_EQ(planOf(big, 512).outcome, GptRepairOutcome::healthy);
    const SectorSource read = big.source();
    const std::vector<GptArea> areas = readableGptAreas(GptDisk{read, big.sectors, 512});
    // A header and an entry array for each of the two copies. The end is the first sector past the
    // area: 2 + 4096 = 4098.
    ASSERT_EQ(areas.size(), 4u);
    EXPECT_EQ(areas[1].first, 2u);
    EXPECT_EQ(areas[1].end, 2u + 4096);

    GptImage wide = gptDisk(diskBytes, 4096, onePartition);
    for (const std::uint64_t lba : {std::uint64_t {1}, lastLbaOf(4096)}) {
        // The block is first widened to its full 4096 bytes, so that a header of 600 bytes,
        // reaching into the second 512-byte sector, has room.
        rewriteCopy(wide, 4096, lba, [](auto& h, auto&) { h.resize(4096); setField(h, 12, 600, 4); });
    }
    EXPECT_EQ(planOf(wide, 4096).outcome, GptRepairOutcome::healthy);
    const SectorSource wideRead = wide.source();
    EXPECT_TRUE(readGptCopy(GptDisk{wideRead, wide.sectors, 4096}, 1, GptRules::repair));
}

// Every prefix of a repair's writes leaves one copy that the repair itself would trust.
TEST(GptTable, EveryPrefixOfARepairLeavesASoundCopy) {
    // These lose the primary, lose the backup, and leave the backup away from the end of the disk,
    // so the copy to rely on during the repair is not the same in each.
    const std::vector<std::function<void(GptImage&, unsigned)>> damages = {
        [](GptImage& d, unsigned) { zero(d, 0, MiB); },
        [](GptImage& d, unsigned l) { zero(d, lastByte(l), l); },
        [](GptImage& d, unsigned) { resize(d, diskBytes + 16 * MiB); },
    };
    for (const unsigned logical : {512u, 4096u}) {
        for (std::size_t k = 0; k < damages.size(); ++k) {
            SCOPED_TRACE(std::to_string(k) + " at " + std::to_string(logical));
            GptImage disk = gptDisk(diskBytes, logical, onePartition);
            damages[k](disk, logical);
            const GptRepairPlan plan = planOf(disk, logical);
            ASSERT_EQ(plan.outcome, GptRepairOutcome::repair);
            // The sectors go to the disk one at a time in the plan's own order, as if the repair
            // had been stopped after each. That order matters: a sound copy must not be broken
            // before the other one is readable.
            for (const auto& [sector, bytes] : plan.writes) {
                disk.apply({{sector, bytes}});
                const SectorSource read = disk.source();
                const GptDisk gpt{read, disk.sectors, logical};
                // Either copy will do, but it has to meet the repair's rules, since a later repair
                // would start from it.
                const bool sound = readGptCopy(gpt, 1, GptRules::repair) || readGptCopy(gpt, gpt.lastLba(), GptRules::repair);
                EXPECT_TRUE(sound) << "after sector " << sector;
            }
        }
    }
}

TEST(GptTable, ProtectiveMbrWrittenOverAWipeKeepsBootCodeAndSetsChs) {
    GptImage disk = gptDisk(diskBytes, 512, onePartition);
    zero(disk, 0, MiB);
    // Stands for boot code at the start and a disk signature at 440, put in after the wipe; the
    // new protective MBR must keep both.
    disk.poke(0, {0xEB, 0x63});
    disk.poke(440, {1, 2, 3, 4});
    const GptRepairPlan plan = planOf(disk, 512);
    // Sector 0 must be in the plan before at(0) may be used, which would throw without it.
    ASSERT_TRUE(plan.writes.count(0));
    const SectorBytes& mbr = plan.writes.at(0);
    EXPECT_EQ(mbr[0], 0xEB);
    EXPECT_EQ(mbr[443], 4);
    // 16384 sectors in 16 heads of 63 sectors: the last, 16383, is cylinder 16, head 4, sector 4.
    const std::vector<std::uint8_t> entry(mbr.begin() + 446, mbr.begin() + 462);
    // In order: not active, the start as head 0, sector 2, cylinder 0 for block 1, type EEh, the
    // end, first block 1, and the size 3FFFh = 16383.
    EXPECT_EQ(entry, (std::vector<std::uint8_t>{0, 0, 2, 0, 0xEE, 4, 4, 16, 1, 0, 0, 0, 0xFF, 0x3F, 0, 0}));
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
}

TEST(GptTable, EntryChsCountsInTheGeometry) {
    EXPECT_EQ(entryChs(1, 255, 63), (std::array<std::uint8_t, 3>{0, 2, 0}));
    // 131071 = 2080 * 63 + 31 gives sector 31 + 1 = 32, and 2080 = 8 * 255 + 40 gives cylinder 8,
    // head 40. The bytes stand as head, sector, cylinder.
    EXPECT_EQ(entryChs(131071, 255, 63), (std::array<std::uint8_t, 3>{40, 32, 8}));  // as sgdisk writes it
    // Cylinder 1024 does not fit in ten bits, so the highest address stands in for it: head 254,
    // sector 63, cylinder 1023.
    EXPECT_EQ(entryChs(1024ull * 255 * 63, 255, 63), (std::array<std::uint8_t, 3>{0xFE, 0xFF, 0xFF}));
    // Cylinder 1023 still fits. Its upper two bits go above the sector number, C0h + 1 = C1h, and
    // its lower eight fill the last byte.
    EXPECT_EQ(entryChs(1023ull * 255 * 63, 255, 63), (std::array<std::uint8_t, 3>{0, 0xC1, 0xFF}));
}

} // namespace
} // namespace vardock
