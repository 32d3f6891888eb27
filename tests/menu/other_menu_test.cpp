/*
 * Table-driven tests of otherActionsMenu. A row pairs a menu choice and the typed answers with the
 * questions expected in turn and the command line that should result, an empty one meaning that
 * nothing runs. The shared helpers in testing::menus play the rows. completeCases serves two
 * tests, once answered in full and once abandoned part way, so a row added there extends both.
 */
#include <gtest/gtest.h>

#include "menu/menu_rig.h"
#include "menu/menus.h"

namespace vardock {
namespace {

using testing::menus::MenuCase;
using testing::menus::MenuRig;

// These prompts are namespace-scope strings that the table below copies while it is being
// initialised, so they must stay above it: within one source file such objects are set up in order
// of definition.
const std::string diskOrAll = "enter disk number (0 - 3 or A) ";
const std::string disk = "enter disk number (0 - 3) ";
const std::string sourceType = "enter source type, 'O' for original, 'S' for sector, 'F' for file ";
const std::string backupSector = "enter backup sector number (2 - 10) ";
const std::string backupFile = "enter backup filename ";
const std::string entry = "enter partition table entry number (1 - 4) ";
const std::string action = "enter action; (A)ctivate, (D)e-activate, (H)ide, (U)nhide, (Z)ap ";

// Letters come out in upper case and over-long answers are cut: in the last row "123" becomes
// sector 12, entry "12" becomes 1 and "ab" becomes A. The action letter goes before the entry
// although it is asked after it, so "2" then "h" gives /ptm:H2. Source type O adds no switch, S
// adds /sec and F adds /fil.
const std::vector<MenuCase> completeCases = {
    {"1", {"A"}, {diskOrAll}, " /chk /dsk:A"},
    {"2", {"0"}, {diskOrAll}, " /lst /dsk:0"},
    {"3", {"a"}, {diskOrAll}, " /clr /dsk:A"},
    {"4", {"1"}, {disk}, " /sig /dsk:1"},
    {"4", {"A"}, {disk}, " /sig /dsk:A"},
    {"5", {"0", "O"}, {disk, sourceType}, " /ept /dsk:0"},
    {"5", {"1", "S", "3"}, {disk, sourceType, backupSector}, " /ept /dsk:1 /sec:3"},
    {"5", {"0", "F", "back"}, {disk, sourceType, backupFile}, " /ept /dsk:0 /fil:BACK"},
    {"6", {"0", "S", "3", "2", "h"}, {disk, sourceType, backupSector, entry, action}, " /ptm:H2 /dsk:0 /sec:3"},
    {"6", {"0", "O", "1", "A"}, {disk, sourceType, entry, action}, " /ptm:A1 /dsk:0"},
    {"6", {"2", "F", "b", "4", "z"}, {disk, sourceType, backupFile, entry, action}, " /ptm:Z4 /dsk:2 /fil:B"},
    // Wrong entries and actions go on unchanged; validation judges them.
    {"6", {"0", "O", "5", "X"}, {disk, sourceType, entry, action}, " /ptm:X5 /dsk:0"},
    {"6", {"0", "S", "123", "12", "ab"}, {disk, sourceType, backupSector, entry, action}, " /ptm:A1 /dsk:0 /sec:12"},
};

TEST(OtherActionsMenu, EachItemAsksItsQuestionsAndBuildsItsCommandLine) {
    testing::menus::expectCases(otherActionsMenu, completeCases);
}

// The list of questions shows where an item stops. A "/" given as entry number ends item 6 before
// the action is asked, while a "/" given as action ends it after the last question. Had "B/WPE"
// been accepted as a file name, the command line would have gained a second switch.
TEST(OtherActionsMenu, AnswersThatEndAnItemRunNothing) {
    testing::menus::expectCases(otherActionsMenu, {
                                               {"5", {"0", "x"}, {disk, sourceType}, ""},
                                               {"6", {"0", "x"}, {disk, sourceType}, ""},
                                               {"6", {"0", "S", ""}, {disk, sourceType, backupSector}, ""},
                                               {"6", {"0", "F", ""}, {disk, sourceType, backupFile}, ""},
                                               {"7", {}, {}, ""},
                                               // An answer that would change the command's tokens.
                                               {"6", {"0", "O", "1", "/"}, {disk, sourceType, entry, action}, ""},
                                               {"6", {"0", "O", "/"}, {disk, sourceType, entry}, ""},
                                               {"5", {"0", "F", "B/WPE"}, {disk, sourceType, backupFile}, ""},
                                               {"3", {"/"}, {diskOrAll}, ""},
                                               {"", {}, {}, ""},
                                               {"?X", {}, {}, ""},
                                           });
}

TEST(OtherActionsMenu, EscOrAnEmptyAnswerAtAnyQuestionAbandonsTheItem) {
    testing::menus::expectAbandonedAtEveryQuestion(otherActionsMenu, completeCases);
}

// The flag is true just for items 5 and 6, the two that ask for a source type.
TEST(OtherActionsMenu, ShowsItsItemsAndKeywords) {
    MenuRig m;
    testing::menus::runMenu(m, otherActionsMenu);
    EXPECT_TRUE(testing::menus::showsMenu(m.firstPage(), " Other actions ",
                                   {
                                       {5, 5, "1", " - check if backup sectors are free for auto-select", false, " (/CHK)"},
                                       {6, 5, "2", " - list sectors used for backup", false, " (/LST)"},
                                       {7, 5, "3", " - clear sectors used for backup", false, " (/CLR)"},
                                       {8, 5, "4", " - write signature bytes (to disk only)", false, " (/SIG)"},
                                       {9, 5, "5", " - edit partition table", true, " (/EPT)"},
                                       {10, 5, "6", " - partition table management", true, " (/PTM)"},
                                   }));
}

} // namespace
} // namespace vardock
