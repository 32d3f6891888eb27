// --repair-gpt on the in-memory disks: what it says it found and did, the one plan it writes,
// and the exit code, for a GPT damaged at 512- and 4096-byte logical sectors, a healthy one, a
// DOS disk, a refused plan and an absent disk.
#include "app/repair_gpt.h"
#include "disk/gpt_table.h"
#include "support/doubles.h"
#include "support/gpt_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vardock {
namespace {

using testing::FakeDisks;

// An 8 MiB disk 0 (16384 sectors) holding the memory disk's sectors.
void load(FakeDisks& disks, const GptImage& image, int logicalSectorSize) {
    // 128 cylinders of 4 heads and 32 sectors make 16384 sectors, at 512 bytes each the 8 MiB for
    // which the test builds its images. A change here has to be matched there.
    FakeDisks::Disk& d = disks.addDisk(0, 128, 4, 32);
    d.logicalSectorSize = logicalSectorSize;
    for (const auto& [lba, bytes] : image.bytes) {
        disks.setLbaSector(0, static_cast<std::int64_t>(lba), std::string(bytes.begin(), bytes.end()));
    }
}

// Plans a repair from what the disk holds now, through a read function only, so a test can ask
// whether anything is left to repair. The caller passes the GPT's sector size because the disk's
// own report can differ: the "4K image" case has a 4096-byte layout on a disk that reports 512.
GptRepairPlan planOnFake(FakeDisks& disks, unsigned logical) {
    // Each read reports success, so failing reads are not exercised. The buffer behind out must
    // hold a whole sector as the fake returns it.
    const SectorSource read = [&disks](std::uint64_t lba, std::uint8_t* out) {
        const std::string bytes = disks.lbaSector(0, static_cast<std::int64_t>(lba));
        std::copy(bytes.begin(), bytes.end(), out);
        return true;
    };
    return planGptRepair(GptDisk{read, disks.sectorCount(0), logical});
}

// One disk state with the exact texts and exit code the repair must give for it.
struct ActionCase {
    const char* name;
    unsigned layout;           // the GPT's logical sector size
    int deviceSectorSize;      // what the disk reports: 512 for an image file
    // Changes the image before it is loaded, so the damage is part of what the disk holds from the
    // start.
    std::function<void(GptImage&)> damage;
    // Changes the fake disk after loading, for example to guard a sector so that the plan is
    // refused.
    std::function<void(FakeDisks&)> disk;
    int exitCode;
    std::string found;
    std::string done;
    bool writes;
};

TEST(RepairGpt, SaysWhatItFoundAndDidAndWritesOnePlan) {
    const auto none = [](GptImage&) {};
    const auto asIs = [](FakeDisks&) {};
    // Has to agree with the disk that load adds. bytes - 512 is then the start of LBA 16383, the
    // last sector, where a GPT of 512-byte sectors keeps its backup header. The refused case
    // guards that same sector as 16384, since those numbers count from 1.
    const std::uint64_t bytes = 8 * MiB;
    // Pokes take byte offsets from the start of the disk. The first MBR partition entry is at 446,
    // its type at +4 and its sector count at +12. Exit code 0 covers both repaired and healthy, 2
    // a disk without a GPT that may be repaired, and 3 a refused plan.
    const std::vector<ActionCase> cases = {
        {"backup zeroed", 512, 512, [&](GptImage& d) { d.poke(bytes - 512, std::vector<std::uint8_t>(512)); }, asIs, 0,
         "Disk 0: GPT of 512-byte sectors: backup damaged", "Repaired: 1 sector written, the backup rebuilt from the primary.", true},
        {"4K device, primary entries damaged", 4096, 4096, [](GptImage& d) { d.poke(2 * 4096, std::vector<std::uint8_t>(64)); }, asIs, 0,
         "Disk 0: GPT of 4096-byte sectors: primary damaged", "Repaired: 1 sector written, the primary rebuilt from the backup.", true},
        {"4K image, protective size wrong", 4096, 512, [](GptImage& d) { d.poke(446 + 12, {9, 0, 0, 0}); }, asIs, 0,
         "Disk 0: GPT of 4096-byte sectors: protective size", "Repaired: 1 sector written, the protective entry sized to the disk.", true},
        {"healthy", 512, 512, none, asIs, 0, "Disk 0: GPT of 512-byte sectors: healthy", "Nothing to repair; nothing written.", false},
        {"DOS disk", 512, 512, [](GptImage& d) { d.poke(446 + 4, {0x83}); d.poke(512, std::vector<std::uint8_t>(512)); d.poke(bytes - 512, std::vector<std::uint8_t>(512)); }, asIs, 2,
         "Disk 0: no GPT (no protective MBR)", "Nothing written: there is no GPT to repair.", false},
        {"DOS table over a whole GPT", 512, 512, [](GptImage& d) { d.poke(446 + 4, {0x83}); }, asIs, 2,
         "Disk 0: GPT of 512-byte sectors: protective missing",
         "Nothing written: sector 0 holds a DOS partition table, which a protective MBR would replace.", false},
        {"first MiB wiped", 512, 512, [](GptImage& d) { d.poke(0, std::vector<std::uint8_t>(MiB)); }, asIs, 0,
         "Disk 0: GPT of 512-byte sectors: primary damaged, protective missing",
         "Repaired: 3 sectors written, the primary rebuilt from the backup and a protective MBR written.", true},
        {"refused by the gate", 512, 512, [&](GptImage& d) { d.poke(bytes - 512, std::vector<std::uint8_t>(512)); },
         [](FakeDisks& f) { f.guardSector(0, 16384); }, 3,
         "Disk 0: GPT of 512-byte sectors: backup damaged", "Nothing written: the repair was refused (status 03h).", false},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        GptImage image = gptDisk(bytes, c.layout, {{256, 1000}});
        c.damage(image);
        FakeDisks disks;
        load(disks, image, c.deviceSectorSize);
        c.disk(disks);
        // Comes after all preparation, so that the writes and plans checked below are the repair's
        // alone.
        disks.clearLog();
        const GptRepairRun run = repairGpt(disks, 0);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.found, c.found);
        EXPECT_EQ(run.done, c.done);
        EXPECT_EQ(!disks.writes().empty(), c.writes);
        if (!c.writes) continue;
        // Must hold before plans()[0] is read. One plan for the whole repair lets the disk refuse
        // it before the first sector changes.
        ASSERT_EQ(disks.plans().size(), 1u);
        EXPECT_EQ(disks.plans()[0].lbas.size(), disks.writes().size());
        // Planning again with the layout's own sector size shows that the written sectors really
        // mended the GPT, whatever the report said.
        EXPECT_EQ(planOnFake(disks, c.layout).outcome, GptRepairOutcome::healthy);
    }
}

TEST(RepairGpt, AnAbsentDiskIsAnOptionError) {
    FakeDisks disks;
    // No disk was added, so number 2 does not exist. Its exit code of 1 keeps this apart from the
    // 2 and 3 of the cases above.
    const GptRepairRun run = repairGpt(disks, 2);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(disks.writes().empty());
}

} // namespace
} // namespace vardock
