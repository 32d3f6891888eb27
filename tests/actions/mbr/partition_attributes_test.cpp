/*
 * Applies attribute changes, written as pairs of a letter and an entry number such as "A1H2", to
 * the four 16-byte partition entries of an MBR image. parseAttributePairs turns the text into
 * changes; most tests hand these to applyPartitionAttributes with an image in memory, and the last
 * two use changePartitionAttributes, which also reads and writes the target. The cases table gives
 * the entries before and after, the printed lines and the exit level. That level keeps the worst
 * result of a run: 0 for changes made, 1 for an attribute that needed no change, 2 for a refused
 * entry.
 */
#include "actions/mbr/partition_attributes.h"

#include <gtest/gtest.h>

#include "actions/mbr/mbr_actions.h"
#include "cmdline/attribute_pairs.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using namespace testing;

// Boot indicator and type of one entry.
struct Attr {
    // Held as a value from 0 to 255; tableOf converts through an unsigned byte so that 80h
    // compares as 128.
    int boot;
    int type;
    // std::array compares element by element with this operator, which lets a test compare whole
    // tables in one EXPECT_EQ.
    bool operator==(const Attr&) const = default;
};
using Table = std::array<Attr, 4>;

// The changes of valid attribute pairs, as the command's handler receives them.
std::vector<AttributeChange> changesOf(const std::string& pairs) {
    // std::get throws when the parser's result holds anything other than changes, so a mistyped
    // pair in a test stops it instead of passing as an empty list.
    return std::get<std::vector<AttributeChange>>(parseAttributePairs(pairs));
}

// An image with random bytes everywhere except the boot indicators and types given.
SectorBuffer imageWith(const Table& table) {
    // The same argument gives the same image each time, and the random filling makes a stray write
    // to any other byte likely to show.
    SectorBuffer image = randomImage(21);
    for (std::size_t i = 0; i < 4; ++i) {
        // Entry i starts at 446 + 16 * i, with the boot indicator in its first byte and the type
        // four bytes on. For i = 2 these are bytes 478 and 482.
        image[446 + 16 * i] = static_cast<char>(table[i].boot);
        image[446 + 16 * i + 4] = static_cast<char>(table[i].type);
    }
    return image;
}

Table tableOf(const SectorBuffer& image) {
    Table table;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast to an unsigned byte, a platform with signed char would read 80h as
        // -128, and the comparison with the expected 0x80 would fail.
        table[i] = {static_cast<std::uint8_t>(image[446 + 16 * i]), static_cast<std::uint8_t>(image[446 + 16 * i + 4])};
    }
    return table;
}

struct Case {
    const char* name;
    Table before;
    std::string attributeSpec;
    Table after;
    // The lines in printing order. One pair can print two of them, since activating may also
    // un-hide and hiding may also de-activate.
    std::vector<std::string> lines;
    // The worst level of the run, not the last: "D2A1H3U3" ends in a successful change but stays
    // at 1 because of H3.
    int level;
};

// One entry of each kind: a visible one, an active one, a hidden one (17h is 07h with 10h added)
// and one whose type, 83h, lies outside the range that attribute changes accept.
const Table plain = {{{0x00, 0x07}, {0x80, 0x0C}, {0x00, 0x17}, {0x00, 0x83}}};

// Hiding sets bit 10h of the type and un-hiding clears it, so 07h becomes 17h and 1Bh becomes 0Bh.
// Type 00h counts as empty and types from 20h up as unknown. Each pair works on the result of the
// one before: "H2A2" turns 80h/0Ch into 00h/1Ch and then back into 80h/0Ch, which is why its table
// after equals the one before.
const Case cases[] = {
    {"activating leaves the other active entry", plain, "A1",
     {{{0x80, 0x07}, {0x80, 0x0C}, {0x00, 0x17}, {0x00, 0x83}}}, {"Partition 1 set Active"}, 0},
    {"activating a hidden entry un-hides it", {{{0x00, 0x16}, {0, 0}, {0, 0}, {0, 0}}}, "A1",
     {{{0x80, 0x06}, {0, 0}, {0, 0}, {0, 0}}}, {"Partition 1 set Active", "Partition 1 set un-Hidden"}, 0},
    {"hiding an active entry de-activates it", {{{0, 0}, {0x80, 0x07}, {0, 0}, {0, 0}}}, "H2",
     {{{0, 0}, {0x00, 0x17}, {0, 0}, {0, 0}}}, {"Partition 2 set Hidden", "Partition 2 set in-Active"}, 0},
    {"hiding a hidden active entry still de-activates it", {{{0, 0}, {0x80, 0x17}, {0, 0}, {0, 0}}}, "H2",
     {{{0, 0}, {0x00, 0x17}, {0, 0}, {0, 0}}}, {"Partition 2 attribute not changed", "Partition 2 set in-Active"}, 1},
    {"hiding an inactive entry says nothing of activity", plain, "H1",
     {{{0x00, 0x17}, {0x80, 0x0C}, {0x00, 0x17}, {0x00, 0x83}}}, {"Partition 1 set Hidden"}, 0},
    {"de-activating an inactive entry still reports it", plain, "D3", plain, {"Partition 3 set in-Active"}, 0},
    {"un-hiding keeps the boot indicator", {{{0, 0}, {0, 0}, {0x80, 0x1B}, {0, 0}}}, "U3",
     {{{0, 0}, {0, 0}, {0x80, 0x0B}, {0, 0}}}, {"Partition 3 set un-Hidden"}, 0},
    {"un-hiding a visible entry", plain, "U2", plain, {"Partition 2 attribute not changed"}, 1},
    {"unknown type refused for every letter", plain, "A4D4H4U4", plain,
     {"- Entry 4 contains an unknown partition type, no attribute changed",
      "- Entry 4 contains an unknown partition type, no attribute changed",
      "- Entry 4 contains an unknown partition type, no attribute changed",
      "- Entry 4 contains an unknown partition type, no attribute changed"},
     2},
    {"type 20h is unknown, 1Fh is hidden", {{{0, 0x20}, {0, 0x1F}, {0, 0}, {0, 0}}}, "U1U2",
     {{{0, 0x20}, {0, 0x0F}, {0, 0}, {0, 0}}},
     {"- Entry 1 contains an unknown partition type, no attribute changed", "Partition 2 set un-Hidden"}, 2},
    {"an empty entry is refused by its type alone", {{{0x80, 0x00}, {0, 0}, {0, 0}, {0, 0}}}, "D1",
     {{{0x80, 0x00}, {0, 0}, {0, 0}, {0, 0}}},
     {"- Entry 1 does not contain a partition entry, no attribute changed"}, 2},
    {"hide then un-hide ends where it began", plain, "H1U1", plain, {"Partition 1 set Hidden", "Partition 1 set un-Hidden"},
     0},
    {"later pairs see earlier changes", plain, "H2A2",
     {{{0x00, 0x07}, {0x80, 0x0C}, {0x00, 0x17}, {0x00, 0x83}}},
     {"Partition 2 set Hidden", "Partition 2 set in-Active", "Partition 2 set Active", "Partition 2 set un-Hidden"}, 0},
    {"type 10h un-hides to 00h and then counts as empty", {{{0, 0}, {0, 0}, {0, 0}, {0x00, 0x10}}}, "U4A4",
     {{{0, 0}, {0, 0}, {0, 0}, {0x00, 0x00}}},
     {"Partition 4 set un-Hidden", "- Entry 4 does not contain a partition entry, no attribute changed"}, 2},
    {"type 10h is hidden already", {{{0, 0}, {0, 0}, {0, 0}, {0x80, 0x10}}}, "H4",
     {{{0, 0}, {0, 0}, {0, 0}, {0x00, 0x10}}}, {"Partition 4 attribute not changed", "Partition 4 set in-Active"}, 1},
    {"up to four pairs over all entries", plain, "D2A1H3U3",
     {{{0x80, 0x07}, {0x00, 0x0C}, {0x00, 0x07}, {0x00, 0x83}}},
     {"Partition 2 set in-Active", "Partition 1 set Active", "Partition 3 attribute not changed",
      "Partition 3 set un-Hidden"},
     1},
};

TEST(PartitionAttributes, ChangesOnlyBootIndicatorsAndTypes) {
    for (const Case& c : cases) {
        TestRig rig;
        SectorBuffer image = imageWith(c.before);
        // The image is changed in place, so the original has to be copied before the call.
        const SectorBuffer before = image;
        applyPartitionAttributes(rig.run, image, changesOf(c.attributeSpec));
        EXPECT_EQ(tableOf(image), c.after) << c.name;
        EXPECT_EQ(rig.lines(), c.lines) << c.name;
        EXPECT_EQ(rig.run.state.exitLevel, c.level) << c.name;
        ASSERT_EQ(image.size(), 512u);
        for (std::size_t i = 0; i < 512; ++i) {
            // True for eight bytes, two in each entry. Byte 466, for instance, lies 20 after 446,
            // and 20 % 16 = 4 makes it the type of entry 2. These bytes were already compared
            // through tableOf.
            const bool attribute = i >= 446 && i < 510 && ((i - 446) % 16 == 0 || (i - 446) % 16 == 4);
            if (!attribute) {
                // ASSERT stops at the first changed byte; with EXPECT, a shifted image could print
                // hundreds of failures for a single case.
                ASSERT_EQ(image[i], before[i]) << c.name << ": byte " << i;
            }
        }
    }
}

// An unknown type gets its specified line on the screen, and beside it the type and the way on;
// the other refusals name their cause on the screen already.
TEST(PartitionAttributes, AnUnknownTypeNamesItselfAndTheEditorBesideTheScreen) {
    // This local table hides the file-level cases within the test. In its second row A3 meets an
    // empty entry and adds no refusal; in the third, Z4 meets type 83h and adds none either,
    // because a zap does not look at the type.
    const struct {
        Table before;
        const char* pairs;
        std::vector<std::string> refusals;
    } cases[] = {
        {plain, "A4D4",
         {"entry 4 is of type 83h, which attribute changes do not know (they know 01h-1Fh); the partition-table "
          "editor sets its boot indicator and type",
          "entry 4 is of type 83h, which attribute changes do not know (they know 01h-1Fh); the partition-table "
          "editor sets its boot indicator and type"}},
        {{{{0, 0x20}, {0, 0x1F}, {0, 0}, {0, 0}}}, "U1U2A3",
         {"entry 1 is of type 20h, which attribute changes do not know (they know 01h-1Fh); the partition-table "
          "editor sets its boot indicator and type"}},
        {plain, "U2H3Z4", {}},
    };
    for (const auto& c : cases) {
        TestRig rig;
        RecordingFailureReport report;
        // The run gets only a pointer, so the report must be attached before the call and live
        // until it returns.
        rig.run.failureReport = &report;
        SectorBuffer image = imageWith(c.before);
        applyPartitionAttributes(rig.run, image, changesOf(c.pairs));
        EXPECT_EQ(report.refusals, c.refusals) << c.pairs;
    }
}

TEST(PartitionAttributes, ZapsComeLastAndWin) {
    // Both orders must give the same lines. Were Z1 carried out first in "Z1A1", the entry would
    // have type 00h by the time A1 came, and A1 would be refused as empty.
    for (const std::string pairs : {"Z1A1", "A1Z1"}) {
        TestRig rig;
        SectorBuffer image = imageWith(plain);
        const SectorBuffer before = image;
        applyPartitionAttributes(rig.run, image, changesOf(pairs));
        // A zap clears all 16 bytes of the entry, here 446-461, and so also wipes the 80h that A1
        // has just set.
        EXPECT_EQ(image.substr(446, 16), std::string(16, '\0')) << pairs;
        EXPECT_EQ(image.substr(0, 446), before.substr(0, 446));
        EXPECT_EQ(image.substr(462), before.substr(462));
        EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Partition 1 set Active", "Partition 1 zapped"})) << pairs;
    }
}

TEST(PartitionAttributes, ZapNeedsNoCheck) {
    TestRig rig;
    SectorBuffer image = imageWith({{{0x80, 0x00}, {0, 0x83}, {0, 0}, {0, 0}}});
    // Entry 1 is empty and entry 2 has an unknown type, both of which the other letters refuse.
    // The zaps keep their order among themselves, and the second Z2 is reported although the entry
    // is zero by then.
    applyPartitionAttributes(rig.run, image, changesOf("Z2Z1Z2"));
    EXPECT_EQ(image.substr(446, 32), std::string(32, '\0'));
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"Partition 2 zapped", "Partition 1 zapped", "Partition 2 zapped"}));
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

TEST(PartitionAttributes, ImageIsWrittenEvenWhenEveryPairWasRefused) {
    TestRig rig;
    rig.disks.addDisk(0);
    SectorBuffer image = imageWith({{{0x80, 0x00}, {0, 0x83}, {0, 0}, {0, 0}}});
    rig.disks.setSector(0, 1, image);
    changePartitionAttributes(rig.run, DiskSelector::disk(0), Source{SourceKind::original, 0, ""}, changesOf("A1H2"));
    // A refusal raises the exit level but does not cancel the write, so the unchanged image goes
    // back to the disk and the closing line is still printed.
    EXPECT_EQ(rig.disks.writes().size(), 1u);
    EXPECT_EQ(rig.disks.sector(0, 1), image);
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{
                               "Change Part. Att. in MBR for disk 128 (0) :",
                               "- Entry 1 does not contain a partition entry, no attribute changed",
                               "- Entry 2 contains an unknown partition type, no attribute changed",
                               "Att. change finished in MBR for disk 128 (0)",
                           }));
    EXPECT_EQ(rig.run.state.exitLevel, 2);
}

TEST(PartitionAttributes, ChangesABackupSectorAndFile) {
    TestRig rig;
    rig.disks.addDisk(0);
    rig.disks.setSector(0, 1, sampleImage());
    putBackupSector(rig.disks, 0, 9, sampleImage());
    putBackupFile(rig.files, "MBR_BACK.128", Drive{128}, sampleImage());
    changePartitionAttributes(rig.run, DiskSelector::disk(0), Source{SourceKind::spareSector, 9, ""}, changesOf("D1H3Z4"));
    changePartitionAttributes(rig.run, DiskSelector::disk(0), Source{SourceKind::file, 0, "MBR_BACK"}, changesOf("D1H3Z4"));
    // Both backups must end up with the same bytes in stored form, marker included, as the changes
    // touch the entries alone.
    SectorBuffer expected = storedForm(sampleImage());
    expected[446] = '\0';
    // Entry 3 starts at 478 and its type goes from 0Ch to 1Ch when H3 sets bit 10h.
    expected[478 + 4] = '\x1C';
    // Z4 clears bytes 494-509 and stops right before the marker in bytes 510-511.
    expected.replace(494, 16, std::string(16, '\0'));
    EXPECT_EQ(rig.disks.sector(0, 9), expected);
    EXPECT_EQ(bytesOfBackupFile(rig.files.files["MBR_BACK.128"]), expected);
    EXPECT_EQ(rig.disks.sector(0, 1), sampleImage());
    EXPECT_EQ(rig.run.state.exitLevel, 0);
}

} // namespace
} // namespace vardock
