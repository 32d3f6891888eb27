/*
 * Tests of track0ActionsMenu, driven by rows of choice, answers, expected questions and expected
 * command line, where an empty command line means that nothing runs. The completed rows are played
 * twice, first to the end and then abandoned at their questions. Two further tests look at the
 * screen itself: the item list, and the highlighting of the disk while an item still has a
 * question to ask.
 */
#include <gtest/gtest.h>

#include "menu/menu_rig.h"
#include "menu/menus.h"

namespace vardock {
namespace {

using testing::menus::ItemLook;
using testing::menus::MenuCase;
using testing::menus::MenuRig;

// Two disk prompts differ only in whether they offer A. Item 1 uses the one that does; the other
// items use the plain one.
const std::string sourceDisk = "enter source disk number (0 - 3 or A) ";
const std::string disk = "enter disk number (0 - 3) ";
const std::string targetFile = "enter target filename ";
const std::string backupFile = "enter backup filename ";
const std::string sourceType = "enter source type, 'O' for original, 'F' for file ";

// The menu passes disk answers on without judging them: item 2 sends A and item 6 sends 9, though
// their prompt offers 0 to 3. File names are put in upper case and cut to eight characters, so
// "abcdefghij" arrives as ABCDEFGH. Item 5 asks for a file name only after F, and a small f counts
// as well.
const std::vector<MenuCase> completeCases = {
    {"1", {"A", "t0"}, {sourceDisk, targetFile}, " /st0 /dsk:A /fil:T0"},
    {"1", {"0", "track0"}, {sourceDisk, targetFile}, " /st0 /dsk:0 /fil:TRACK0"},
    {"2", {"1", "t0"}, {disk, backupFile}, " /rt0 /dsk:1 /fil:T0"},
    {"2", {"A", "t0"}, {disk, backupFile}, " /rt0 /dsk:A /fil:T0"},
    {"3", {"0", "img"}, {disk, backupFile}, " /vt0 /dsk:0 /fil:IMG"},
    {"4", {"2"}, {disk}, " /ct0 /dsk:2"},
    {"5", {"1", "O"}, {disk, sourceType}, " /dt0 /dsk:1"},
    {"5", {"0", "f", "t0"}, {disk, sourceType, backupFile}, " /dt0 /dsk:0 /fil:T0"},
    {"6", {"0"}, {disk}, " /wt0 /dsk:0"},
    {"6", {"9"}, {disk}, " /wt0 /dsk:9"},
    {"1", {"0", "abcdefghij"}, {sourceDisk, targetFile}, " /st0 /dsk:0 /fil:ABCDEFGH"},
};

TEST(Track0ActionsMenu, EachItemAsksItsQuestionsAndBuildsItsCommandLine) {
    testing::menus::expectCases(track0ActionsMenu, completeCases);
}

// S ends item 5 here, because its source type prompt offers just O and F. "T /CT0" is within eight
// characters, so it is refused for what it contains and not for its length.
TEST(Track0ActionsMenu, AnswersThatEndAnItemRunNothing) {
    testing::menus::expectCases(track0ActionsMenu, {
                                                {"5", {"0", "S"}, {disk, sourceType}, ""},
                                                {"5", {"0", "x"}, {disk, sourceType}, ""},
                                                {"7", {}, {}, ""},
                                                // An answer that would change the command's tokens.
                                                {"1", {"0", "T/WT0"}, {sourceDisk, targetFile}, ""},
                                                {"3", {"0", "T /CT0"}, {disk, backupFile}, ""},
                                                {"6", {"/"}, {disk}, ""},
                                                {"0", {}, {}, ""},
                                                {"", {}, {}, ""},
                                                {"?X", {}, {}, ""},
                                            });
}

TEST(Track0ActionsMenu, EscOrAnEmptyAnswerAtAnyQuestionAbandonsTheItem) {
    testing::menus::expectAbandonedAtEveryQuestion(track0ActionsMenu, completeCases);
}

TEST(Track0ActionsMenu, ShowsItsItemsAndKeywords) {
    MenuRig m;
    testing::menus::runMenu(m, track0ActionsMenu);
    EXPECT_TRUE(testing::menus::showsMenu(m.firstPage(), " Track0 actions ",
                                   {
                                       {5, 5, "1", " - save", false, " (/ST0)"},
                                       {6, 5, "2", " - restore", false, " (/RT0)"},
                                       {7, 5, "3", " - verify", false, " (/VT0)"},
                                       {8, 5, "4", " - clean", false, " (/CT0)"},
                                       {9, 5, "5", " - dump to plain text file", true, " (/DT0)"},
                                       {10, 5, "6", " - wipe", false, " (/WT0)"},
                                   }));
}

// Item 4 has the disk as its only question and item 2 asks for a file afterwards, so running both
// in one script shows the difference between them.
TEST(Track0ActionsMenu, OnlyItemsWithASecondQuestionHighlightTheDisk) {
    MenuRig m("1111");
    // The script completes item 4 with disk 2, then chooses item 2 with disk 2 and stops before
    // giving a file name.
    m.type("4\r2\r\r2\r2\r");
    testing::menus::runMenu(m, track0ActionsMenu);
    // An assertion that ends the test on failure, since counting screens means nothing if the
    // script took another path. The single command also proves that item 2 was left unfinished.
    ASSERT_EQ(m.executed(), std::vector<std::string>{" /ct0 /dsk:2"});
    int brightScreens = 0;
    // A screen adds at most one, so a total of 1 rules out a highlight during item 4 as well as a
    // missing one in item 2.
    for (const auto& s : m.keyboard.seen) brightScreens += testing::menus::coloured(s, 3, 76, 1, 10, 0) ? 1 : 0;
    EXPECT_EQ(brightScreens, 1) << "only at the file question of item 2";
}

} // namespace
} // namespace vardock
