/*
 * Runs lineInput on a TestRig with keys pressed beforehand, and checks both the text it returns
 * and the cells it leaves on the screen. The table covers how keys build or discard the text. The
 * screen tests mostly use Field, which fills the row with X first, so the cells that the input
 * field overwrites stand out.
 */
#include "ui/line_input.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace vardock {
namespace {

using testing::TestRig;

const std::string esc(1, keyEsc);
const std::string enter(1, keyEnter);
const std::string backspace(1, keyBackspace);
// Two-character keystrokes: 0 followed by the PC scan code.
const std::string cursorUp = std::string(1, '\0') + "H";
// The second characters are the scan codes 75, 59 and 83. They are also printable, so they would
// show up in the result if the leading NUL were not respected.
const std::string cursorLeft = std::string(1, '\0') + "K";
const std::string functionKey1 = std::string(1, '\0') + ";";
const std::string deleteKey = std::string(1, '\0') + "S";

// Short names for the table; the case names call giveEscape mode one and giveEmpty mode zero.
constexpr OnEsc giveEscape = OnEsc::giveEscape;
constexpr OnEsc giveEmpty = OnEsc::giveEmpty;

struct InputCase {
    const char* name;
    std::vector<std::string> keys;
    int maxLength;
    OnEsc onEsc;
    std::string result;
};

class LineInputResult : public ::testing::TestWithParam<InputCase> {};

TEST_P(LineInputResult, ReturnsWhatTheKeysMake) {
    const InputCase& c = GetParam();
    TestRig rig;
    for (const auto& key : c.keys) rig.keyboard.press(key);
    // The keys are queued before the call, since lineInput runs until Enter, Esc or the end of the
    // keys.
    EXPECT_EQ(lineInput(rig.run.screen, rig.run.keyboard, "Answer \x10", c.maxLength, c.onEsc, 25, 1), c.result);
    EXPECT_TRUE(rig.keyboard.keys.empty()) << "every key up to the end of the input is taken";
}

// A key beyond the maximum length is ignored and does not replace the last character: with length
// 2, the keys 1 2 3 leave "12", and after a backspace the 4 makes "14". A case without Enter or
// Esc runs out of keys, which counts as Esc and discards the typed text. Blank and ~ are the first
// and last characters accepted; 7Fh is already refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineInputResult,
    ::testing::Values(
        InputCase{"MaximumLengthKeepsTheFirstCharacters", {"1", "2", "3", enter}, 2, giveEmpty, "12"},
        InputCase{"RoomAgainAfterBackspace", {"1", "2", "3", backspace, "4", enter}, 2, giveEmpty, "14"},
        InputCase{"BackspaceOnAnEmptyFieldDoesNothing", {backspace, backspace, "1", enter}, 3, giveEmpty, "1"},
        InputCase{"BackspaceRemovesTheLastCharacter", {"1", "2", backspace, enter}, 3, giveEmpty, "1"},
        InputCase{"LettersInUpperCase", {"a", "b", "Z", enter}, 5, giveEmpty, "ABZ"},
        InputCase{"EnterOnAnEmptyField", {enter}, 5, giveEscape, ""},
        InputCase{"EscInModeOneGivesTheEscCharacter", {esc}, 5, giveEscape, esc},
        InputCase{"EscInModeZeroGivesEmptyText", {esc}, 5, giveEmpty, ""},
        InputCase{"EscDiscardsTypedTextInModeZero", {"1", "2", esc}, 5, giveEmpty, ""},
        InputCase{"EscDiscardsTypedTextInModeOne", {"1", "2", esc}, 5, giveEscape, esc},
        InputCase{"EndOfInputIsEscInModeZero", {"4", "2"}, 5, giveEmpty, ""},
        InputCase{"EndOfInputIsEscInModeOne", {}, 5, giveEscape, esc},
        InputCase{"ExtendedKeysChangeNothing",
                  {"a", cursorUp, cursorLeft, functionKey1, deleteKey, "b", enter}, 5, giveEmpty, "AB"},
        InputCase{"ControlCharactersChangeNothing",
                  {"a", std::string(1, keyTab), "\x01", "\x03", "\x1A", "\n", "\x7F", "b", enter}, 5, giveEmpty, "AB"},
        InputCase{"BytesAbove127ChangeNothing", {"\x80", "a", "\xE9", "\xFF", "\x10", enter}, 5, giveEmpty, "A"},
        InputCase{"ABlankIsACharacter", {"a", " ", "b", enter}, 5, giveEmpty, "A B"},
        InputCase{"ASingleBlank", {" ", enter}, 5, giveEmpty, " "},
        InputCase{"PrintableEdgesAreTaken", {" ", "~", "&", enter}, 5, giveEmpty, " ~&"},
        InputCase{"TextEndingInEscIsNotEsc", {"q", enter}, 5, giveEscape, "Q"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The field as it stands after the keys: prompt at (row, column), text and cursor mark.
struct Field {
    TestRig rig;
    std::string result;

    // The row of X has to be printed before lineInput runs, as it is the background against which
    // the width of the field is measured.
    Field(const std::vector<std::string>& keys, OnEsc onEsc, int row = 7, int column = 11) {
        rig.screen.locate(row, 1);
        rig.screen.print(std::string(80, 'X'));
        for (const auto& key : keys) rig.keyboard.press(key);
        result = lineInput(rig.run.screen, rig.run.keyboard, "Pick \x10", 4, onEsc, row, column);
    }
    // Columns count from 1 and both ends are included: columns 11 to 22 are 12 characters starting
    // at index 10.
    std::string text(int row, int from, int to) const {
        return rig.screen.rowText(row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    }
};

TEST(LineInputScreen, PromptThenYellowTextThenGreyCursorMark) {
    Field f({"a", "1", enter}, OnEsc::giveEmpty);
    // Prompt "Pick " 10h at columns 11-16, text from 17, the field 6 + 4 + 1 columns wide.
    EXPECT_EQ(f.text(7, 1, 30), "XXXXXXXXXXPick \x10" "A1_  XXXXXXXXX");
    EXPECT_EQ(f.rig.screen.cell(7, 11).attribute, normalAttribute);
    EXPECT_EQ(f.rig.screen.cell(7, 17).attribute, colorAttribute(14, 0));
    EXPECT_EQ(f.rig.screen.cell(7, 18).attribute, colorAttribute(14, 0));
    EXPECT_EQ(f.rig.screen.cell(7, 19).attribute, normalAttribute);
    EXPECT_EQ(f.rig.screen.attribute(), normalAttribute);
    EXPECT_EQ(f.rig.screen.cursorRow(), 7);
    // The cursor rests one column past the mark, which is at 19 behind the two typed characters.
    EXPECT_EQ(f.rig.screen.cursorColumn(), 20);
}

TEST(LineInputScreen, BackspaceClearsTheCellsItLeaves) {
    Field f({"1", "2", "3", "4", backspace, backspace, backspace, enter}, OnEsc::giveEmpty);
    // Three of the four characters are gone: the mark has moved back to the second place, and the
    // cells behind it are blank again up to the X at column 22.
    EXPECT_EQ(f.text(7, 11, 22), "Pick \x10" "1_   X");
    EXPECT_EQ(f.result, "1");
}

TEST(LineInputScreen, EscInModeOneLeavesOnlyTheCursorMark) {
    Field f({"a", "b", esc}, OnEsc::giveEscape);
    EXPECT_EQ(f.text(7, 11, 22), "Pick \x10" "_    X");
    // Both modes leave the same picture; they differ in the returned value alone.
    Field zero({"a", "b", esc}, OnEsc::giveEmpty);
    EXPECT_EQ(zero.text(7, 11, 22), "Pick \x10" "_    X");
}

TEST(LineInputScreen, APromptIsPrintedInTheCurrentColours) {
    TestRig rig;
    rig.screen.setColor(3, 0);
    rig.keyboard.press(enter);
    lineInput(rig.run.screen, rig.run.keyboard, "Q\x10", 2, OnEsc::giveEmpty, 25, 1);
    EXPECT_EQ(rig.screen.cell(25, 1).attribute, colorAttribute(3, 0));
    // The prompt takes columns 1 and 2, so on an empty field the mark stands in column 3.
    EXPECT_EQ(rig.screen.cell(25, 3).character, '_');
}

TEST(LineInputScreen, AFieldAtTheBottomRowNeverScrolls) {
    TestRig rig;
    // This row is the witness: a scroll would move its text up to row 23.
    rig.screen.locate(24, 1);
    rig.screen.print("above");
    // Prompt 69 columns + 10 + 1: the field ends exactly at column 80.
    rig.keyboard.type("1234567890123");
    rig.keyboard.press(enter);
    // Ten of the thirteen typed characters fit, in columns 70-79, which puts the mark in the last
    // cell of the screen, where a careless print would scroll.
    EXPECT_EQ(lineInput(rig.run.screen, rig.run.keyboard, std::string(68, '-') + "\x10", 10, OnEsc::giveEmpty, 25, 1), "1234567890");
    EXPECT_EQ(rig.screen.rowText(24).substr(0, 5), "above");
    EXPECT_EQ(rig.screen.characterAt(25, 80), '_');
}

} // namespace
} // namespace vardock
