// GPT disks under the track 0 and MBR backup commands, on the in-memory disks: a restored
// track 0 takes the backup copy of its GPT along in the same plan, and each command says on the
// failure report what a GPT means for it, its own lines unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actions/mbr/mbr_actions.h"
#include "actions/track0/track0_actions.h"
#include "disk/gpt_table.h"
#include "support/gpt_builder.h"
#include "support/rig.h"

namespace vardock {
namespace {

// 32 cylinders of 8 heads and 63 sectors: 16128 sectors, a whole number of 4096-byte blocks.
constexpr int cylinders = 32;
constexpr int heads = 8;
constexpr int perTrack = 63;
// 16128 sectors make 8257536 bytes. The last 512-byte sector is LBA 16127, and the last 4096-byte
// block starts at LBA 16120.
constexpr std::uint64_t diskBytes = std::uint64_t{cylinders} * heads * perTrack * 512;

// Two partitions, or three, in logical blocks of the layout.
std::vector<GptTestPartition> partitions(unsigned layout, int count) {
    const std::uint64_t unit = layout / 512;
    std::vector<GptTestPartition> list;
    for (int i = 0; i < count; ++i) {
        // A partition is 2048 sectors of 512 bytes in either layout. With 512-byte blocks the
        // three cover blocks 2048-4095, 4096-6143 and 6144-8191; with 4096-byte blocks unit is 8
        // and the first covers 256-511, the same bytes of the disk. The last block is inclusive,
        // hence the - 1.
        const std::uint64_t first = (2048 + 2048 * static_cast<std::uint64_t>(i)) / unit;
        list.push_back({first, first + 2048 / unit - 1});
    }
    return list;
}

std::string trackImageOf(const GptImage& image) {
    std::string bytes;
    const SectorSource read = image.source();
    for (std::uint64_t lba = 0; lba < perTrack; ++lba) {
        SectorBytes sector {};
        read(lba, sector.data());
        bytes.append(sector.begin(), sector.end());
    }
    return bytes;
}

// Byte 450 is the type of the first MBR entry, here a FAT16 partition and not the 0xEE of a
// protective MBR. With the boot signature at 510 the track passes as an MBR but announces no GPT.
std::string dosTrackImage() {
    std::string bytes(perTrack * 512, '\0');
    bytes[446 + 4] = 0x06;
    bytes[510] = 0x55;
    bytes[511] = static_cast<char>(0xAA);
    return bytes;
}

// The run keeps a pointer to the report beside it, so a GptRig has to stay where it was built
// while commands run on it.
struct GptRig {
    testing::TestRig rig;
    testing::RecordingFailureReport report;
    GptRig() { rig.run.failureReport = &report; }

    // Disk 0 holding the image; deviceBlock is what it reports (512 for an image file).
    void load(const GptImage& image, int deviceBlock = 512) {
        rig.disks.addDisk(0, cylinders, heads, perTrack).logicalSectorSize = deviceBlock;
        for (const auto& [lba, bytes] : image.bytes) {
            rig.disks.setLbaSector(0, static_cast<std::int64_t>(lba), std::string(bytes.begin(), bytes.end()));
        }
    }
    // Reads the disk at the moment of each call, not from a copy taken earlier, so a plan made
    // after a command sees what the command wrote. The function captures this and must not outlive
    // the rig.
    SectorSource onDisk() {
        return [this](std::uint64_t lba, std::uint8_t* out) {
            const std::string bytes = rig.disks.lbaSector(0, static_cast<std::int64_t>(lba));
            std::copy(bytes.begin(), bytes.end(), out);
            return true;
        };
    }
    GptRepairPlan planNow(unsigned layout) { return planGptRepair(GptDisk{onDisk(), diskBytes / 512, layout}); }
    // Whether every sector of the disk holds what the image holds.
    bool holds(const GptImage& image) {
        const SectorSource expected = image.source();
        // All 16128 sectors are compared, not just those of the two GPT copies, so a write that
        // strays into the partitions fails the test too.
        for (std::uint64_t lba = 0; lba < diskBytes / 512; ++lba) {
            SectorBytes want {};
            expected(lba, want.data());
            if (rig.disks.lbaSector(0, static_cast<std::int64_t>(lba)) != std::string(want.begin(), want.end())) return false;
        }
        return true;
    }
    std::vector<std::string> lines() const { return rig.lines(); }
};

// Tests of a single run use the rig they inherit; the table tests build a GptRig for each case, so
// that lines, notices and disk contents do not carry over.
struct GptDiskTest : ::testing::Test, GptRig {};

// One dot stands for each of the 63 sectors. Both tests of a completed restore expect exactly
// these lines, with or without a notice on the report.
const std::vector<std::string> restoredLines = {
    "Restore track 0 from file for disk 128 (0) :",
    "Restoring" + std::string(perTrack, '.'),
    "Restore track 0 for disk 128 (0) from file TRACK0.128 finished",
};

struct RestoreTrack0Gpt : GptDiskTest, ::testing::WithParamInterface<unsigned> {};

// The saved track holds two partitions; a third was added since, to both copies.
TEST_P(RestoreTrack0Gpt, RebuildsTheBackupFromTheRestoredPrimaryInOnePlan) {
    const unsigned layout = GetParam();
    const GptImage saved = gptDisk(diskBytes, layout, partitions(layout, 2));
    load(gptDisk(diskBytes, layout, partitions(layout, 3)));
    rig.files.files["TRACK0.128"] = trackImageOf(saved);
    restoreTrack0(rig.run, DiskSelector::disk(0), "TRACK0");

    EXPECT_EQ(lines(), restoredLines);
    EXPECT_EQ(rig.run.state.exitLevel, 0);
    EXPECT_TRUE(holds(saved));
    EXPECT_EQ(planNow(layout).outcome, GptRepairOutcome::healthy);
    ASSERT_EQ(rig.disks.plans().size(), 1u);
    // The plan ends with the start of the backup header: 16128 - 1 = 16127 for 512-byte blocks,
    // 16128 - 8 = 16120 for 4096-byte blocks.
    EXPECT_EQ(rig.disks.plans()[0].lbas.back(), static_cast<std::int64_t>(diskBytes / 512 - layout / 512));
    // Dropping the third partition changes one 512-byte sector of the entry array, as the usual
    // 128-byte entries put it at bytes 256-383, and the header sector, which carries the checksum
    // of the array. Hence 2 sectors in both layouts.
    const std::vector<std::string> told = {
        "disk 128 (0): the backup GPT at the disk's end was rewritten from the restored primary (2 sectors)"};
    EXPECT_EQ(report.notices, told);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RestoreTrack0Gpt, ::testing::Values(512u, 4096u));

// The backup is rewritten only from a restored GPT that fits this disk. The DOS track offers no
// table to copy. The GPT made for half the size, 8064 sectors, expects its backup at LBA 8063 and
// not at 16127, which accounts for the problems its notice lists. The same GPT already agrees with
// its backup, so there is nothing to tell.
TEST_F(GptDiskTest, RestoreLeavesTheBackupWhenTheImageHoldsNoGptOrOneThatDoesNotFit) {
    const unsigned layout = 512;
    const GptImage onDiskNow = gptDisk(diskBytes, layout, partitions(layout, 3));
    struct Case {
        const char* name;
        std::string image;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"a DOS track", dosTrackImage(),
         "disk 128 (0): the backup GPT at the disk's end remains, and tools and firmware that read it still find its "
         "table (--repair-gpt 0 would restore the primary from it)"},
        {"a GPT of a smaller disk", trackImageOf(gptDisk(diskBytes / 2, layout, partitions(layout, 2))),
         "disk 128 (0): the restored GPT does not fit the disk as it is (backup-damaged, backup-misplaced, "
         "protective-size); the backup GPT at the disk's end was left as it is (--repair-gpt 0 shows what it would "
         "change)"},
        {"the same GPT", trackImageOf(onDiskNow), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GptRig t;
        t.load(onDiskNow);
        t.rig.files.files["TRACK0.128"] = c.image;
        restoreTrack0(t.rig.run, DiskSelector::disk(0), "TRACK0");
        EXPECT_EQ(t.lines(), restoredLines);
        const std::string backupHeader = t.rig.disks.lbaSector(0, diskBytes / 512 - 1);
        const SectorSource before = onDiskNow.source();
        SectorBytes was {};
        before(diskBytes / 512 - 1, was.data());
        EXPECT_EQ(backupHeader, std::string(was.begin(), was.end()));
        EXPECT_EQ(t.report.notices, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    }
}

// The guard counts sectors from 1, so 16128 is LBA 16127. Refusing that one sector has to stop the
// whole plan: had track 0 been written before the refusal, it would show two partitions instead of
// three and holds would fail.
TEST_F(GptDiskTest, ARefusedRestoreWritesNeitherTrack0NorTheBackup) {
    const GptImage onDiskNow = gptDisk(diskBytes, 512, partitions(512, 3));
    load(onDiskNow);
    rig.disks.guardSector(0, static_cast<int>(diskBytes / 512));  // the backup header
    rig.files.files["TRACK0.128"] = trackImageOf(gptDisk(diskBytes, 512, partitions(512, 2)));
    restoreTrack0(rig.run, DiskSelector::disk(0), "TRACK0");
    EXPECT_TRUE(holds(onDiskNow));
    EXPECT_EQ(rig.run.state.exitLevel, 3);
    EXPECT_TRUE(report.notices.empty());
}

// The disk is a function, so a case builds its image only when it runs. The device block may
// differ from the block size of the image's layout.
struct NoticeCase {
    const char* name;
    std::function<GptImage()> disk;
    int deviceBlock;
    std::function<void(Run&)> command;
    std::string told;  // empty: nothing
};

GptImage healthyGpt(unsigned layout) { return gptDisk(diskBytes, layout, partitions(layout, 2)); }

GptImage withBackupZeroed() {
    GptImage image = healthyGpt(512);
    image.poke(diskBytes - 512, std::vector<std::uint8_t>(512));
    return image;
}

// Each copy stays valid by itself, but the two disagree: the last 33 sectors, LBA 16095-16127, are
// the 32 sectors of entries and the header of a disk with three partitions, while track 0 still
// lists two.
GptImage withCopiesDiffering() {
    GptImage image = healthyGpt(512);
    const GptImage other = gptDisk(diskBytes, 512, partitions(512, 3));
    for (std::uint64_t lba = diskBytes / 512 - 33; lba < diskBytes / 512; ++lba) {
        if (const auto found = other.bytes.find(lba); found != other.bytes.end()) image.bytes[lba] = found->second;
    }
    return image;
}

GptImage withPrimaryDamaged() {
    GptImage image = healthyGpt(512);
    // Byte 1024 is the start of LBA 2, the first byte of the primary entry array. The header is
    // untouched, but its checksum of the array no longer matches.
    image.poke(2 * 512, {0x42});
    return image;
}

// The backup GPT stays at the disk's end. Wiping this disk again is expected to give no notice,
// unlike wiping a track 0 that still holds a GPT.
GptImage withTrack0Wiped() {
    GptImage image = healthyGpt(512);
    image.poke(0, std::vector<std::uint8_t>(perTrack * 512));
    return image;
}

GptImage dosDisk() {
    GptImage image;
    image.sectors = diskBytes / 512;
    image.poke(446 + 4, {0x06});
    image.poke(510, {0x55, 0xAA});
    return image;
}

void verify(Run& run) { verifyTrack0(run, DiskSelector::disk(0), "TRACK0"); }
void save(Run& run) { saveTrack0(run, DiskSelector::disk(0), "TRACK0"); }
void backupToFile(Run& run) { backupMbr(run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBRBACK"}); }
void check(Run& run) { checkBackupSectors(run, DiskSelector::disk(0)); }
void backupToSector(Run& run) { backupMbr(run, DiskSelector::disk(0), Source{SourceKind::spareSector, 0, ""}); }
void wipe(Run& run) { wipeTrack0(run, DiskSelector::disk(0)); }

// Sectors count from 1 here, so the header at LBA 1 is sector 2 and the 32 sectors of entries from
// LBA 2 are 3-34. With 4096-byte blocks the header takes sectors 9-16 and the entries begin at 17,
// past sector 10, so the notice for that layout does not name them.
const std::string sectors512 =
    "disk 128 (0) holds a GPT, so none of sectors 2-10 is free for an MBR backup; they hold the primary GPT header "
    "(sector 2), the primary GPT partition entries (sectors 3-34)";

TEST_F(GptDiskTest, EachCommandSaysWhatTheGptMeansForIt) {
    const std::vector<NoticeCase> cases = {
        {"verify, backup zeroed", withBackupZeroed, 512, verify,
         "disk 128 (0): the backup GPT is damaged, which a verify of track 0 does not compare; --repair-gpt 0 "
         "rebuilds it from the primary"},
        {"verify, copies differ", withCopiesDiffering, 512, verify,
         "disk 128 (0): the backup GPT differs from the primary in track 0, which a verify of track 0 does not "
         "compare; --repair-gpt 0 rebuilds it from the primary"},
        {"verify, healthy", [] { return healthyGpt(512); }, 512, verify, ""},
        {"save, primary damaged", withPrimaryDamaged, 512, save,
         "disk 128 (0): the primary GPT is damaged, so the image holds a damaged table; repair it first "
         "(--repair-gpt 0) and save track 0 again"},
        {"save, healthy", [] { return healthyGpt(512); }, 512, save, ""},
        {"backup to a file, GPT", [] { return healthyGpt(4096); }, 4096, backupToFile,
         "disk 128 (0) holds a GPT: the file keeps its protective MBR only; the partition table is in track 0, "
         "which /ST0 saves"},
        {"backup to a file, DOS", dosDisk, 512, backupToFile, ""},
        {"check, GPT", [] { return healthyGpt(512); }, 512, check, sectors512},
        {"check, image of a 4096-byte GPT disk", [] { return healthyGpt(4096); }, 512, check,
         "disk 128 (0) holds a GPT, so none of sectors 2-10 is free for an MBR backup; they hold the protective "
         "MBR's logical block (sectors 1-8), the primary GPT header (sectors 9-16)"},
        {"check, DOS", dosDisk, 512, check, ""},
        {"backup to a sector, none free", [] { return healthyGpt(512); }, 512, backupToSector, sectors512},
        {"wipe, GPT", [] { return healthyGpt(512); }, 512, wipe,
         "disk 128 (0): the backup GPT at the disk's end remains, and tools and firmware that read it still find "
         "its table (--repair-gpt 0 would restore the primary from it)"},
        {"wipe, DOS", dosDisk, 512, wipe, ""},
        {"wipe of a track 0 wiped before", withTrack0Wiped, 512, wipe, ""},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GptRig t;
        t.load(c.disk(), c.deviceBlock);
        t.rig.files.files["TRACK0.128"] = std::string(perTrack * 512, '\0');
        c.command(t.rig.run);
        EXPECT_EQ(t.report.notices, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    }
}

// The image of a 4096-byte GPT disk keeps its header at sector 9: none of the spare sectors
// is blank, as on the disk itself.
TEST_F(GptDiskTest, TheCheckFindsTheGptOfAnImageOf4096ByteBlocks) {
    load(healthyGpt(4096), 512);
    checkBackupSectors(rig.run, DiskSelector::disk(0));
    std::vector<std::string> expected = {"Check sectors for MBR backup auto-select for disk 128 (0) :"};
    // Sectors 2-8 belong to the 4096-byte block of the protective MBR and 9-10 to that of the
    // header, so all nine count as taken, even where a sector by itself holds only zeros.
    for (int s = 2; s <= 10; ++s) {
        expected.push_back("Sector " + std::to_string(s) + " is not blank, will not be auto-selected for MBR backup");
    }
    EXPECT_EQ(lines(), expected);
}

} // namespace
} // namespace vardock
