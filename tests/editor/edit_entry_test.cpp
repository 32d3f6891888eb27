/*
 * Drives the partition entry editor with scripted keystrokes, then checks the table it leaves and
 * the screen recorded at each wait for a key. A fixture draws a table, queues the keys and runs
 * editEntry() to its end; the recorded screens are examined only afterwards. The ten prompts come
 * in a fixed order, and the arrays of prompt texts, columns, widths, refusals and members all use
 * that order as their index, 0 to 9. Two parameterized suites cover the limits of single fields
 * and the LBA values computed from typed CHS values; the plain tests cover key handling,
 * highlighting and overrides.
 */
#include <gtest/gtest.h>

#include "disk/partition_view.h"
#include "editor/editor.h"
#include "editor_rig.h"

namespace vardock {
namespace {

using testing::EditorRig;
using testing::enterKey;
using testing::escKey;

// The first two numbers are the highest cylinder and head, counted from 0; the third is the
// sectors per track. The expected LBA values below therefore multiply by 255 heads, not 254.
constexpr Geometry fullBiosGeometry{1023, 254, 63};

// The LBA values are stored as given and need not agree with the CHS values. A pair that disagrees
// lets a test tell whether the editor ran its calculation, since that would replace them.
PartitionEntry chsEntry(std::uint32_t c1, std::uint32_t h1, std::uint32_t s1, std::uint32_t c2, std::uint32_t h2,
                        std::uint32_t s2, std::uint32_t lbaStart = 0, std::uint32_t lbaLength = 0) {
    PartitionEntry e;
    e.partitionType = 0x07;
    e.startCylinder = c1;
    e.startHead = h1;
    e.startSector = s1;
    e.endCylinder = c2;
    e.endHead = h2;
    e.endSector = s2;
    e.lbaStart = lbaStart;
    e.lbaLength = lbaLength;
    return e;
}

// Entry n of a table shown under "new" on rows 15 to 24, edited with the scripted keys.
struct EntryEdit {
    EditorRig e;
    PartitionTable table{};
    Geometry geometry;

    // Here n only picks the slot that receives the entry. The same n has to be passed to edit(),
    // which otherwise works on entry 1.
    explicit EntryEdit(const PartitionEntry& entry = {}, int n = 1, Geometry g = fullBiosGeometry) : geometry(g) {
        table[static_cast<std::size_t>(n - 1)] = entry;
        // With the table placed at row 15, entry n is on row 15 + n: the tests look for entry 1 on
        // row 16, entry 2 on row 17 and entry 3 on row 18.
        e.rig.screen.locate(15, 1);
        showPartitionTable(e.run.screen, table, "new");
    }
    // Answers for the prompts in order: "<esc>" presses Esc, any other text is typed and
    // ended with Enter. Prompts after the last answer get Esc (the end of the input).
    PartitionEntry edit(const std::vector<std::string>& answers, int n = 1) {
        // This loop only queues keys; nothing reads them until editEntry() runs. Keys that a test
        // queued itself before calling edit() are therefore read first, which lets a test script
        // single key presses and then pass no answers.
        for (const auto& a : answers) {
            if (a == "<esc>") {
                e.press(escKey);
            } else {
                e.answer(a);
            }
        }
        editEntry(e.run, table, n, geometry);
        return table[static_cast<std::size_t>(n - 1)];
    }
};

const char* const promptSuffixes[] = {
    ", Partition Active (dec) ", ", Partition Type (hex) ", ", Start Cylinder (dec) ", ", Start Head (dec) ",
    ", Start Sector (dec) ",     ", End Cylinder (dec) ",    ", End Head (dec) ",       ", End Sector (dec) ",
    ", LBA Start (dec) ",        ", LBA Length (dec) ",
};
// Screen columns count from 1 and are those of the table row, not of the prompt: in "Entry 2: 128
// 0C" the active flag starts at column 10 and the type at column 15.
const int fieldColumns[] = {10, 15, 20, 25, 30, 35, 40, 45, 50, 62};
const int fieldWidths[] = {3, 2, 5, 3, 2, 5, 3, 2, 10, 10};

TEST(EditEntry, AsksTenPromptsInOrderWithTheEntryAndFieldHighlighted) {
    const PartitionEntry before = chsEntry(0, 1, 1, 1022, 254, 63, 63, 16000);
    EntryEdit t(before, 3);
    EXPECT_EQ(t.edit({}, 3), before) << "Esc on every prompt keeps every value";
    // One screen is recorded for each key waited for, so ten Escs give ten screens, and screen i
    // belongs to prompt i. A warning or a message would add another.
    ASSERT_EQ(t.e.shots().size(), 10u) << "no LBA calculation and no message";
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(t.e.shotRow(i, 25), std::string("Entry 3") + promptSuffixes[i] + "\x10_");
        const Screen& shot = t.e.shots()[i];
        // Columns 1 to 7 hold the label "Entry 3", which is highlighted along with the current
        // field.
        for (int c = 1; c <= 7; ++c) EXPECT_EQ(shot.cell(18, c).attribute, colorAttribute(15, 0)) << i;
        for (int c = fieldColumns[i]; c < fieldColumns[i] + fieldWidths[i]; ++c) {
            EXPECT_EQ(shot.cell(18, c).attribute, colorAttribute(15, 0)) << "field " << i << " column " << c;
        }
        EXPECT_EQ(shot.cell(17, fieldColumns[i]).attribute, normalAttribute) << "other entries stay grey";
        if (i > 0) {
            EXPECT_EQ(shot.cell(18, fieldColumns[i - 1]).attribute, normalAttribute) << "the previous highlight went";
        }
    }
    EXPECT_EQ(t.e.row(25), "");
    EXPECT_EQ(t.e.rig.screen.cursorRow(), 25);
    EXPECT_EQ(t.e.rig.screen.cursorColumn(), 1);
    EXPECT_EQ(t.e.rig.screen.cell(18, 1).attribute, normalAttribute);
}

TEST(EditEntry, EnterOnEveryPromptIsLikeEsc) {
    // LBA 1 and 2 do not fit these CHS values: if an empty answer counted as typed, start 5/1/1
    // would turn the LBA start into (5 x 255 + 1) x 63 = 80388.
    const PartitionEntry before = chsEntry(5, 1, 1, 9, 254, 63, 1, 2);
    EntryEdit t(before);
    EXPECT_EQ(t.edit({"", "", "", "", "", "", "", "", "", ""}), before);
}

// One answer to one field of an entry, the other prompts skipped with Esc.
struct FieldCase {
    int field;  // 0-9 in the order asked
    std::string typed;
    bool accepted;
    // Not looked at when the answer is refused; the field must then keep its earlier value.
    std::uint32_t stored;  // the field's value after the edit (cut back for cylinders)
};

const char* const refusals[] = {
    "Invalid entry for Partition Active value (must be 0 or 128). press a key",
    "Invalid entry for Partition Type value. press a key",
    "Invalid entry for Start Cylinder value. press a key",
    "Invalid entry for Start Head value. press a key",
    "Invalid entry for Start Sector value. press a key",
    "Invalid entry for End Cylinder value. press a key",
    "Invalid entry for End Head value. press a key",
    "Invalid entry for End Sector value. press a key",
    "Invalid entry for LBA Start value. press a key",
    "Invalid entry for LBA Length value. press a key",
};

// Pointers to members let one test body read whichever field a case names, so the order here must
// stay that of the prompts.
std::uint32_t PartitionEntry::*const fieldMembers[] = {
    &PartitionEntry::bootIndicator, &PartitionEntry::partitionType, &PartitionEntry::startCylinder,
    &PartitionEntry::startHead,     &PartitionEntry::startSector,   &PartitionEntry::endCylinder,
    &PartitionEntry::endHead,       &PartitionEntry::endSector,     &PartitionEntry::lbaStart,
    &PartitionEntry::lbaLength,
};

class FieldRange : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRange, AcceptsOrRefusesWithTheFieldsMessage) {
    const FieldCase& c = GetParam();
    const PartitionEntry before = chsEntry(7, 9, 9, 700, 99, 33, 1234, 5678);
    EntryEdit t(before, 2);
    // One Esc for each earlier prompt brings the typed text to the field under test: field 3 needs
    // three. The waits after it, including the one on a refusal message, are served by the end of
    // the input.
    std::vector<std::string> answers(static_cast<std::size_t>(c.field), "<esc>");
    answers.push_back(c.typed);
    PartitionEntry after = t.edit(answers, 2);
    const auto member = fieldMembers[c.field];
    if (c.accepted) {
        EXPECT_EQ(after.*member, c.stored);
        EXPECT_FALSE(t.e.shownAtSomeKey(refusals[c.field]));
    } else {
        EXPECT_EQ(after.*member, before.*member);
        EXPECT_TRUE(t.e.shownAtSomeKey(refusals[c.field]));
        // After the message the same prompt comes back, with the highlight still on.
        const auto rows = t.e.messageRows();
        std::size_t message = 0;
        while (rows[message] != refusals[c.field]) ++message;
        EXPECT_EQ(rows.at(message + 1), "Entry 2" + std::string(promptSuffixes[c.field]) + "\x10_");
        EXPECT_EQ(t.e.shots()[message + 1].cell(17, fieldColumns[c.field]).attribute, colorAttribute(15, 0));
    }
}

// Limits differ by field. A cylinder above 1023 is accepted and cut back, while a head above 254
// or a sector above 63 is refused. LBA values stop at 2147483647, the largest signed 32-bit
// number. Decimal fractions are rounded, so 4.6 is stored as 5. The active flag is read as
// decimal, so "80" is refused although 80h is 128.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldRange,
    ::testing::Values(FieldCase{0, "0", true, 0}, FieldCase{0, "128", true, 128}, FieldCase{0, "1", false, 0},
                      FieldCase{0, "80", false, 0}, FieldCase{0, "255", false, 0}, FieldCase{0, "-0", true, 0},
                      FieldCase{0, "X", true, 0},  // no number reads as 0
                      FieldCase{1, "0B", true, 11}, FieldCase{1, "b", true, 11}, FieldCase{1, "FF", true, 255},
                      FieldCase{1, "7", true, 7}, FieldCase{1, "G", true, 0},
                      FieldCase{2, "1023", true, 1023}, FieldCase{2, "99999", true, 1023},  // cut back
                      FieldCase{2, "-1", false, 0}, FieldCase{2, "12.4", true, 12},
                      FieldCase{3, "254", true, 254}, FieldCase{3, "255", false, 0}, FieldCase{3, "12.4", true, 12},
                      FieldCase{3, "4.6", true, 5}, FieldCase{3, "-1", false, 0},
                      FieldCase{4, "63", true, 63}, FieldCase{4, "0", true, 0}, FieldCase{4, "64", false, 0},
                      FieldCase{5, "99999", true, 1023}, FieldCase{5, "-5", false, 0},
                      FieldCase{6, "254", true, 254}, FieldCase{6, "255", false, 0},
                      FieldCase{7, "63", true, 63}, FieldCase{7, "64", false, 0},
                      FieldCase{8, "2147483647", true, 2147483647u}, FieldCase{8, "2147483648", false, 0},
                      FieldCase{8, "&H7FFFFFFF", true, 2147483647u}, FieldCase{8, "-1", false, 0},
                      FieldCase{8, "0", true, 0}, FieldCase{9, "2147483647", true, 2147483647u},
                      FieldCase{9, "2147483648", false, 0}, FieldCase{9, "4294967295", false, 0},
                      FieldCase{9, "1", true, 1}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
        // Test names within a suite must be unique, and many cases share a field and an outcome,
        // so the index is appended: the third case becomes Field1Refuses2.
        return "Field" + std::to_string(info.param.field + 1) + (info.param.accepted ? "Takes" : "Refuses") +
               std::to_string(info.index);
    });

TEST(EditEntry, ARefusedAnswerCanBeFollowedByAnAcceptedOne) {
    EntryEdit t;
    t.e.answer("1");
    t.e.press("x");  // leaves the message
    t.e.answer("80");
    t.e.press(enterKey);
    t.e.answer("128");
    EXPECT_EQ(t.edit({}).bootIndicator, 128u);
    const auto rows = t.e.messageRows();
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0], "Entry 1, Partition Active (dec) \x10_");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x101"
    // would be read as one escape instead of the mark and a typed 1.
    EXPECT_EQ(rows[1], "Entry 1, Partition Active (dec) \x10" "1_");
    EXPECT_EQ(rows[2], "Invalid entry for Partition Active value (must be 0 or 128). press a key");
    EXPECT_EQ(rows[3], "Entry 1, Partition Active (dec) \x10_");
    EXPECT_EQ(rows[6], "Invalid entry for Partition Active value (must be 0 or 128). press a key");
    EXPECT_EQ(rows[8], "Entry 1, Partition Active (dec) \x10" "1_");
    // The prompt text fills columns 1 to 32 and the mark column 33, so the first typed character
    // is in column 34.
    EXPECT_EQ(t.e.shots()[1].cell(25, 34).attribute, colorAttribute(14, 0)) << "typed text in yellow";
}

TEST(EditEntry, TheTypeFieldTakesTwoCharactersAtMost) {
    EntryEdit t;
    t.e.press(escKey);
    // The third character is dropped, not the first: the result is 1F, and the answer is not
    // refused as 1FF.
    t.e.answer("1FF");
    EXPECT_EQ(t.edit({}).partitionType, 0x1Fu);
}

// CHS values typed into an entry, the LBA values computed from them, and the cut-back.
struct LbaCase {
    const char* name;
    PartitionEntry before;
    Geometry geometry;
    std::vector<std::string> chsAnswers;  // for the prompts 3-8, "<esc>" to skip
    // Start is (cylinder x (highest head + 1) + head) x sectors + sector - 1, taken before any
    // cut-back: 0/1/1 with 255 heads and 63 sectors gives 63. The exception is 0/0/0, which counts
    // as LBA 0 rather than -1.
    std::int64_t lbaStart;
    // End LBA minus start LBA plus 1, using the start before it is limited. A start or length that
    // is negative or above 2147483647 is stored as 2147483647 and raises its warning.
    std::int64_t lbaLength;
    std::uint32_t chs[6];  // start C/H/S, end C/H/S after the cut-back
    bool startWarning;
    bool lengthWarning;
};

class LbaCalculation : public ::testing::TestWithParam<LbaCase> {};

TEST_P(LbaCalculation, FromTheTypedChsIn64BitsThenCutBack) {
    const LbaCase& c = GetParam();
    EntryEdit t(c.before, 1, c.geometry);
    std::vector<std::string> answers = {"<esc>", "<esc>"};
    answers.insert(answers.end(), c.chsAnswers.begin(), c.chsAnswers.end());
    while (answers.size() < 8) answers.push_back("<esc>");
    const PartitionEntry after = t.edit(answers);
    EXPECT_EQ(after.lbaStart, static_cast<std::uint32_t>(c.lbaStart));
    EXPECT_EQ(after.lbaLength, static_cast<std::uint32_t>(c.lbaLength));
    const std::uint32_t chs[6] = {after.startCylinder, after.startHead, after.startSector,
                                  after.endCylinder,   after.endHead,   after.endSector};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(chs[i], c.chs[i]) << "CHS field " << i;
    EXPECT_EQ(t.e.shownAtSomeKey("LBA Start value too high, DO NOT SAVE. press a key"), c.startWarning);
    EXPECT_EQ(t.e.shownAtSomeKey("LBA Length value too high, DO NOT SAVE. press a key"), c.lengthWarning);
    // The LBA prompts show the computed values highlighted.
    const auto rows = t.e.messageRows();
    // The prompt is found by its text because typed characters and warnings each add screens
    // before it, so its position varies by case.
    std::size_t lbaPrompt = 0;
    while (rows.at(lbaPrompt) != "Entry 1, LBA Start (dec) \x10_") ++lbaPrompt;
    const Screen& shot = t.e.shots()[lbaPrompt];
    // Offsets count from 0 and columns from 1: offset 49 is column 50, where the LBA start field
    // begins, and offset 61 is column 62, the LBA length.
    EXPECT_EQ(testing::trimmed(shot.rowText(16).substr(49, 10)), std::to_string(after.lbaStart));
    EXPECT_EQ(testing::trimmed(shot.rowText(16).substr(61, 10)), std::to_string(after.lbaLength));
    for (int col : {50, 59, 62, 71}) EXPECT_EQ(shot.cell(16, col).attribute, colorAttribute(15, 0)) << col;
}

// In the case without geometry, start 5/0/0 gives (5 x 1 + 0) x 0 + 0 - 1 = -1, stored as
// 2147483647 with a warning. Its end 0/0/0 is LBA 0, so the length is 0 - (-1) + 1 = 2 and raises
// none. Where heads and sectors are cut back, start 0/20/40 gives 20 x 32 + 39 = 679 from the
// typed numbers, although the entry ends up holding 0/15/32.
INSTANTIATE_TEST_SUITE_P(
    Cases, LbaCalculation,
    ::testing::Values(
        LbaCase{"StartCylinderZeroOfABlankEntry", {}, fullBiosGeometry, {"0"}, 0, 1, {0, 0, 0, 0, 0, 0}, false, false},
        LbaCase{"WholeDisk",
                {},
                fullBiosGeometry,
                {"0", "1", "1", "1023", "254", "63"},
                63,
                1024LL * 255 * 63 - 63,
                {0, 1, 1, 1023, 254, 63},
                false,
                false},
        LbaCase{"BeyondTheChsRangeKeepsTheTrueLbaAndTheHighestCylinder",
                {},
                fullBiosGeometry,
                {"2000", "0", "1", "2000", "254", "63"},
                2000LL * 255 * 63,
                255 * 63,
                {1023, 0, 1, 1023, 254, 63},
                false,
                false},
        LbaCase{"EndBeforeStartGivesTheLengthWarning",
                {},
                fullBiosGeometry,
                {"20", "0", "1", "10", "0", "1"},
                20LL * 255 * 63,
                2147483647,
                {20, 0, 1, 10, 0, 1},
                false,
                true},
        // (99999 x 1000) x 99 = 9899901000 lies beyond 32 bits; cut to 32 bits it would pass
        // for 1309966408.
        LbaCase{"CustomGeometryBeyond32Bits",
                {},
                Geometry{1023, 999, 99},
                {"99999", "0", "1", "99999", "254", "63"},
                2147483647,
                254 * 99 + 62 + 1,
                {1023, 0, 1, 1023, 254, 63},
                true,
                false},
        LbaCase{"HeadsAndSectorsCutBackAfterTheCalculation",
                {},
                Geometry{100, 15, 32},
                {"0", "20", "40", "200", "200", "60"},
                (20LL * 32) + 39,
                (200LL * 16 + 200) * 32 + 59 - ((20LL * 32) + 39) + 1,
                {0, 15, 32, 100, 15, 32},
                false,
                false},
        LbaCase{"ValuesNotTypedAreTheEntrysOwn",
                chsEntry(0, 1, 1, 5, 5, 5, 999, 999),
                fullBiosGeometry,
                {"<esc>", "<esc>", "<esc>", "1", "0", "1"},
                63,
                255 * 63 - 63 + 1,
                {0, 1, 1, 1, 0, 1},
                false,
                false},
        LbaCase{"TheSameNumberAgainCountsAsAChange",
                chsEntry(0, 1, 1, 0, 1, 1, 5, 7),
                fullBiosGeometry,
                {"<esc>", "1"},
                63,
                1,
                {0, 1, 1, 0, 1, 1},
                false,
                false},
        LbaCase{"NoGeometryGivesANegativeStart",
                {},
                Geometry{0, 0, 0},
                {"5"},
                2147483647,
                2,
                {0, 0, 0, 0, 0, 0},
                true,
                false},
        LbaCase{"NegativeCustomGeometryIsNeverACutBack",
                {},
                Geometry{1023, -2, 63},
                {"0", "9", "1"},
                9LL * 63,
                2147483647,  // end 0/0/0 is LBA 0: the length is negative
                {0, 9, 1, 0, 0, 0},
                false,
                true}),
    [](const ::testing::TestParamInfo<LbaCase>& info) { return std::string(info.param.name); });

TEST(EditEntry, TypedLbaValuesOverrideTheComputedOnes) {
    EntryEdit t;
    const PartitionEntry after = t.edit({"<esc>", "<esc>", "0", "1", "1", "10", "254", "63", "100"});
    EXPECT_EQ(after.lbaStart, 100u);
    // The length still comes from the CHS start, LBA 63, and not from the typed 100: 176714 - 63 +
    // 1 = 176652.
    EXPECT_EQ(after.lbaLength, (10u * 255 + 254) * 63 + 62 - 63 + 1) << "an empty answer keeps the computed value";
}

TEST(EditEntry, LbaFieldsAloneRunNoCalculation) {
    EntryEdit t(chsEntry(0, 1, 1, 9, 254, 63, 63, 100));
    const PartitionEntry after = t.edit({"", "", "", "", "", "", "", "", "", "500"});
    EXPECT_EQ(after.lbaStart, 63u);
    EXPECT_EQ(after.lbaLength, 500u);
}

TEST(EditEntry, AWarningWaitsForAKeyAndLeavesTheEditingGoingOn) {
    EntryEdit t({}, 4, Geometry{0, 0, 0});
    t.e.press(escKey);
    t.e.press(escKey);
    t.e.answer("5");
    for (int i = 0; i < 5; ++i) t.e.press(escKey);
    // Start is -1 and length 2 here, so only the start warns and one key is enough. Without that
    // wait, the q would go into the LBA Start answer.
    t.e.press("q");  // the key that leaves the warning
    t.e.answer("42");
    t.e.answer("43");
    t.edit({}, 4);
    EXPECT_EQ(t.table[3].lbaStart, 42u);
    EXPECT_EQ(t.table[3].lbaLength, 43u);
    // An empty queue shows that every scripted key was read, so the editor did not finish early.
    EXPECT_TRUE(t.e.rig.keyboard.keys.empty());
}

TEST(EditEntry, OnlyTheEditedEntryChanges) {
    EntryEdit t;
    // These entries are set after the constructor drew the table, so the screen does not show them
    // yet; the test checks them in memory and reads only row 17, that of entry 2.
    t.table[0] = chsEntry(1, 2, 3, 4, 5, 6, 7, 8);
    t.table[2] = chsEntry(9, 9, 9, 9, 9, 9, 9, 9);
    const PartitionTable before = t.table;
    t.edit({"128", "0C", "0", "1", "1", "3", "254", "63"}, 2);
    EXPECT_EQ(t.table[0], before[0]);
    EXPECT_EQ(t.table[2], before[2]);
    EXPECT_EQ(t.table[3], before[3]);
    EXPECT_EQ(t.table[1].bootIndicator, 128u);
    EXPECT_EQ(t.table[1].partitionType, 0x0Cu);
    EXPECT_EQ(t.e.row(17).substr(0, 16), "Entry 2: 128  0C") << "the new value shows in the lower table";
}

} // namespace
} // namespace vardock
