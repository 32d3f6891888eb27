// GPTs laid out here byte by byte, at 512- and 4096-byte logical sectors, damaged in the ways
// disks are, and the repair that the table plans for them: what it finds, which sectors it
// writes, and that the disk it leaves reads as one healthy table.
#include "disk/gpt_table.h"
#include "support/gpt_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vardock {
namespace {

// Runs the planner on the image as it stands now, so calling it again after apply() judges the
// repaired disk. disk.sectors counts 512-byte units even when the logical sector size is 4096.
GptRepairPlan planOf(const GptImage& disk, unsigned logical) {
    const SectorSource read = disk.source();
    return planGptRepair(GptDisk{read, disk.sectors, logical});
}

// Offset and count are in bytes, so callers turn an LBA into an offset by multiplying it by the
// logical sector size.
void zero(GptImage& disk, std::uint64_t offset, std::uint64_t count) { disk.poke(offset, std::vector<std::uint8_t>(count)); }

// A disk with its bytes past `bytes` gone, or zeros added up to it.
void resize(GptImage& disk, std::uint64_t bytes) {
    // The image keeps its data in a map keyed by 512-byte sector number. Growing only raises the
    // count, while shrinking must also drop the stored sectors past the new end.
    disk.sectors = bytes / 512;
    std::erase_if(disk.bytes, [&](const auto& s) { return s.first >= disk.sectors; });
}

// One kind of damage and the plan expected for it. The damage gets the logical sector size because
// the place of each GPT structure depends on it, and problems are compared in order as well as
// content.
struct DamageCase {
    const char* name;
    std::function<void(GptImage&, unsigned logical)> damage;
    GptRepairOutcome outcome;
    std::vector<GptProblem> problems;
};

const std::uint64_t diskBytes = 8 * MiB;
const std::vector<GptTestPartition> onePartition = {{256, 1000}};

// Byte offset at which the last logical sector, the home of the backup header, begins: 8388096 for
// 512-byte sectors and 8384512 for 4096-byte ones. It holds only for a disk that still has its
// first size.
std::uint64_t lastByte(unsigned logical) { return diskBytes - logical; }

TEST(GptTable, RepairPlansRestoreOneHealthyTable) {
    // LBA 1 (offset l) holds the primary header and LBA 2 (offset 2 * l) its entries. The backup
    // entries fill the 16384 bytes just before the backup header. Zeroing 8 bytes of a header
    // removes its signature, and offset 446 + 12 is the size field of the first MBR entry. The
    // shrunk disk keeps LBAs 0 to 999, too few for the partition. The DOS case changes only a type
    // byte, so two intact GPT copies do not make a disk GPT by themselves.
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
             // A second MBR entry of type 0Ch, starting at 256 with 256 sectors. It is no problem
             // in itself, so the backup header is zeroed too, to get a repair that must leave this
             // entry alone.
             d.poke(446 + 16, {0, 0, 0, 0, 0x0C, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});
             zero(d, lastByte(l), l);
         }, GptRepairOutcome::repair, {GptProblem::backupDamaged}},
        {"shrunk under a partition", [](GptImage& d, unsigned l) { resize(d, 1000 * std::uint64_t{l}); },
         GptRepairOutcome::partitionCut, {GptProblem::backupDamaged, GptProblem::backupMisplaced}},
        {"both copies damaged", [](GptImage& d, unsigned l) { zero(d, l, 8); zero(d, lastByte(l), 8); },
         GptRepairOutcome::noValidCopy, {GptProblem::primaryDamaged, GptProblem::backupDamaged}},
        {"a DOS disk", [](GptImage& d, unsigned) { d.poke(446 + 4, {0x83}); },
         GptRepairOutcome::notGpt, {}},
    };
    for (const unsigned logical : {512u, 4096u}) {
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(logical));
            // A fresh image for each case, as both the damage and the repair change it.
            GptImage disk = gptDisk(diskBytes, logical, onePartition);
            c.damage(disk, logical);
            const GptRepairPlan plan = planOf(disk, logical);
            EXPECT_EQ(plan.outcome, c.outcome);
            EXPECT_EQ(plan.problems, c.problems);
            EXPECT_EQ(plan.exitCode(), c.outcome == GptRepairOutcome::healthy || c.outcome == GptRepairOutcome::repair ? 0 : 2);
            if (c.outcome != GptRepairOutcome::repair) {
                // A disk that needs no repair, or can't have one, must get no writes at all.
                EXPECT_TRUE(plan.writes.empty());
                continue;
            }
            EXPECT_FALSE(plan.writes.empty());
            disk.apply(plan.writes);
            // Planning again on the repaired image shows that one pass is enough: nothing is left
            // to find, and the hybrid flag is set just where the extra MBR entry was put in.
            const GptRepairPlan after = planOf(disk, logical);
            EXPECT_EQ(after.outcome, GptRepairOutcome::healthy);
            EXPECT_TRUE(after.problems.empty());
            EXPECT_EQ(after.hybridMbr, std::string(c.name) == "hybrid MBR left");
        }
    }
}

// The disk grows from 8 to 24 MiB. With 512-byte sectors the last LBA becomes 49151, the 32 blocks
// of backup entries start at 49119 and the last usable LBA is 49118. With 4096-byte sectors these
// are 6143, 6139 (4 blocks) and 6138.
TEST(GptTable, GrownDiskGetsItsBackupAtTheNewEndAndMoreUsableSpace) {
    for (const unsigned logical : {512u, 4096u}) {
        SCOPED_TRACE(logical);
        GptImage disk = gptDisk(diskBytes, logical, onePartition);
        resize(disk, diskBytes + 16 * MiB);
        disk.apply(planOf(disk, logical).writes);
        const SectorSource read = disk.source();
        const GptDisk grown{read, disk.sectors, logical};
        const std::uint64_t last = grown.lastLba();
        const auto primary = readGptCopy(grown, 1);
        const auto backup = readGptCopy(grown, last);
        // Stops here when a copy can't be read, since the lines below dereference both.
        ASSERT_TRUE(primary && backup);
        const std::uint64_t entryBlocks = 16384 / logical;
        EXPECT_EQ(primary->fields().alternateLba, last);
        EXPECT_EQ(backup->fields().alternateLba, 1u);
        EXPECT_EQ(backup->fields().entriesLba, last - entryBlocks);
        EXPECT_EQ(primary->fields().lastUsableLba, last - entryBlocks - 1);
        EXPECT_EQ(backup->fields().lastUsableLba, last - entryBlocks - 1);
        EXPECT_EQ(primary->entries, backup->entries);
        std::uint32_t protectiveSize = 0;
        // Puts the little-endian size field of the first MBR entry together byte by byte. The
        // protective entry starts at LBA 1, so its size equals the last LBA.
        for (int i = 0; i < 4; ++i) protectiveSize |= std::uint32_t {disk.byteAt(446 + 12 + i)} << (8 * i);
        EXPECT_EQ(protectiveSize, last);
    }
}

TEST(GptTable, RepairWritesOnlyTheDamagedCopy) {
    GptImage disk = gptDisk(diskBytes, 4096, onePartition);
    zero(disk, lastByte(4096), 4096);
    const GptRepairPlan plan = planOf(disk, 4096);
    ASSERT_EQ(plan.writes.size(), 1u);  // the backup header's first 512 bytes; the rest stays zero
    // Writes are keyed by 512-byte sector. The last 4096-byte sector is made of eight of them, so
    // the header starts at 16384 - 8 = 16376.
    EXPECT_EQ(plan.writes.begin()->first, diskBytes / 512 - 8);
}

TEST(GptTable, LayoutIsTheOneWhoseHeaderIsFound) {
    for (const unsigned logical : {512u, 4096u}) {
        GptImage disk = gptDisk(diskBytes, logical, onePartition);
        EXPECT_EQ(gptLayoutOf(disk.source(), disk.sectors), logical);
        // Removes the primary signature first and the backup's afterwards, so the layout must be
        // found from either header alone, and is 0 once both are gone.
        zero(disk, logical, 8);
        EXPECT_EQ(gptLayoutOf(disk.source(), disk.sectors), logical) << "from the backup header";
        zero(disk, lastByte(logical), 8);
        EXPECT_EQ(gptLayoutOf(disk.source(), disk.sectors), 0u);
    }
}

} // namespace
} // namespace vardock
