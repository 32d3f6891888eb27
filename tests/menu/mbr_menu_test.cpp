/*
 * Plays scripted keys into mbrActionsMenu and checks the questions on row 22, the command line
 * built from the answers and the pages drawn on the way. The question and command checks run from
 * tables of MenuCase, which the shared helpers play in fresh rigs. completeCases serves twice,
 * once played to the end and once broken off at each question. The tests on disk contents,
 * failures and colours build their own MenuRig and look at its recorded screens or printed lines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/exit.h"
#include "menu/menu_rig.h"
#include "menu/menus.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::menus::coloured;
using testing::menus::ItemLook;
using testing::menus::MenuCase;
using testing::menus::MenuRig;

// The prompts are compared exactly with the row up to the arrow, so the blank at the end of each
// belongs to the text.
const std::string sourceDisk = "enter source disk number (0 - 3 or A) ";
const std::string disk = "enter disk number (0 - 3) ";
const std::string targetType = "enter target type, 'S' for sector, 'F' for file ";
const std::string backupType = "enter backup type, 'S' for sector, 'F' for file ";
const std::string sourceType = "enter source type, 'O' for original, 'S' for sector, 'F' for file ";
const std::string targetSector = "enter target sector number (2 - 10), enter 'A' to auto-select ";
const std::string backupSector = "enter backup sector number (2 - 10) ";
const std::string targetFile = "enter filename, enter 'A' to auto-select ";
const std::string backupFile = "enter backup filename ";

// A command starts with a blank because it is what follows "Vardock.exe" on the printed row.
// Answers come out in upper case, so "myback" ends as /fil:MYBACK, and the answer 'O' adds neither
// /sec nor /fil. The abandonment test also walks this table and counts one question per answer, so
// a new case needs as many questions as answers, with no two equal ones in a row.
const std::vector<MenuCase> completeCases = {
    {"1", {"0", "S", "5"}, {sourceDisk, targetType, targetSector}, " /bck /dsk:0 /sec:5"},
    {"1", {"A", "F", "A"}, {sourceDisk, targetType, targetFile}, " /bck /dsk:A /fil"},
    {"1", {"a", "s", "a"}, {sourceDisk, targetType, targetSector}, " /bck /dsk:A /sec"},
    {"1", {"1", "f", "myback"}, {sourceDisk, targetType, targetFile}, " /bck /dsk:1 /fil:MYBACK"},
    {"2", {"0", "S", "A"}, {disk, backupType, backupSector}, " /rst /dsk:0 /sec:A"},
    {"2", {"0", "F", "a"}, {disk, backupType, backupFile}, " /rst /dsk:0 /fil:A"},
    {"3", {"3", "S", "10"}, {disk, backupType, backupSector}, " /vfy /dsk:3 /sec:10"},
    {"3", {"1", "F", "back"}, {disk, backupType, backupFile}, " /vfy /dsk:1 /fil:BACK"},
    {"4", {"1", "O"}, {disk, sourceType}, " /dsp /dsk:1"},
    {"4", {"0", "S", "3"}, {disk, sourceType, backupSector}, " /dsp /dsk:0 /sec:3"},
    {"5", {"0", "F", "x"}, {disk, sourceType, backupFile}, " /dmp /dsk:0 /fil:X"},
    {"5", {"0", "o"}, {disk, sourceType}, " /dmp /dsk:0"},
    {"6", {"0", "O"}, {disk, sourceType}, " /wpe /dsk:0"},
    {"6", {"2", "S", "4"}, {disk, sourceType, backupSector}, " /wpe /dsk:2 /sec:4"},
    {"7", {"0", "F", "b"}, {disk, sourceType, backupFile}, " /bpt /dsk:0 /fil:B"},
    {"8", {"0", "O"}, {disk, sourceType}, " /wbc /dsk:0"},
    {"9", {"1", "S", "9"}, {disk, sourceType, backupSector}, " /rbc /dsk:1 /sec:9"},
    {"10", {"0", "O"}, {disk, sourceType}, " /zvb /dsk:0"},
    {"11", {"0", "S", "2"}, {disk, backupType, backupSector}, " /rvb /dsk:0 /sec:2"},
    {"11", {"0", "F", "mbr_back"}, {disk, backupType, backupFile}, " /rvb /dsk:0 /fil:MBR_BACK"},
    {"12", {"2", "myback"}, {disk, backupFile}, " /new /dsk:2 /fil:MYBACK"},
    // Answers go on unchanged, however wrong; validation judges them.
    {"2", {"7", "S", "99"}, {disk, backupType, backupSector}, " /rst /dsk:7 /sec:99"},
    {"1", {"A", "F", "A*B"}, {sourceDisk, targetType, targetFile}, " /bck /dsk:A /fil:A*B"},
    // The fields keep only as many characters as their answers may have.
    {"1", {"01", "SF", "123"}, {sourceDisk, targetType, targetSector}, " /bck /dsk:0 /sec:12"},
    {"12", {"0", "abcdefghij"}, {disk, backupFile}, " /new /dsk:0 /fil:ABCDEFGH"},
};

TEST(MbrActionsMenu, EachItemAsksItsQuestionsAndBuildsItsCommandLine) {
    testing::menus::expectCases(mbrActionsMenu, completeCases);
}

TEST(MbrActionsMenu, AnswersThatEndAnItemRunNothing) {
    // An empty command makes expectCases demand that no EXECUTING row was printed. Items 1, 2 and
    // 11 do not offer 'O' as a type, so it ends them there, while item 4 would take it. "01" is
    // not taken for item 1 and, like "13", leads to no question.
    testing::menus::expectCases(mbrActionsMenu, {
                                             {"1", {"0", "O"}, {sourceDisk, targetType}, ""},
                                             {"1", {"0", "x"}, {sourceDisk, targetType}, ""},
                                             {"1", {"0", "A"}, {sourceDisk, targetType}, ""},
                                             {"2", {"0", "O"}, {disk, backupType}, ""},
                                             {"11", {"0", "O"}, {disk, backupType}, ""},
                                             {"4", {"0", " "}, {disk, sourceType}, ""},
                                             {"0", {}, {}, ""},
                                             {"13", {}, {}, ""},
                                             {"01", {}, {}, ""},
                                             {"", {}, {}, ""},
                                             {"ABC", {}, {}, ""},
                                             {"?X", {}, {}, ""},
                                             {"x/bck", {}, {}, ""},
                                         });
}

// An answer is one value: a character that would split it into more tokens, or change the
// token it stands in, ends the item like an answer the question does not offer.
TEST(MbrActionsMenu, AnswersThatCannotStandInTheirFieldRunNothing) {
    // The question lists stop where the answer is refused: after "/" at the disk question, item 4
    // does not ask for the type. "2 " fits the two-character sector field, so it is the blank that
    // gets it refused, not its length. "A*B" in completeCases is the counterpart: it stays one
    // token and goes on.
    testing::menus::expectCases(mbrActionsMenu, {
                                             {"1", {"0", "F", "X/RST"}, {sourceDisk, targetType, targetFile}, ""},
                                             {"1", {"0", "F", "X /RST"}, {sourceDisk, targetType, targetFile}, ""},
                                             {"1", {"A", "F", "A:B"}, {sourceDisk, targetType, targetFile}, ""},
                                             {"2", {"0", "F", "/WPE"}, {disk, backupType, backupFile}, ""},
                                             {"2", {"0", "S", "/W"}, {disk, backupType, backupSector}, ""},
                                             {"1", {"0", "S", "2 "}, {sourceDisk, targetType, targetSector}, ""},
                                             {"4", {"/"}, {disk}, ""},
                                             {"4", {" "}, {disk}, ""},
                                         });
}

TEST(MbrActionsMenu, EscOrAnEmptyAnswerAtAnyQuestionAbandonsTheItem) {
    testing::menus::expectAbandonedAtEveryQuestion(mbrActionsMenu, completeCases);
}

// An answer is the value of its one field: a file name holding "/" or a blank can never add
// a command. "X/RST" at the backup's file question once restored disk 0 from X.128; now the
// answer is refused at its question, and neither the disk nor any file changes.
TEST(MbrActionsMenu, AFileNameAnswerNeverAddsACommand) {
    for (const std::string keys : {"1\r0\rF\rX/RST\r", "1\r0\rF\rX /RST\r", "2\r0\rF\rX/BCK\r", "6\r0\rF\rX/WPE\r"}) {
        MenuRig m;
        const SectorBuffer mbr = testing::patternedMbr();
        m.rig.disks.setSector(0, 1, mbr);
        testing::putBackupFile(m.rig.files, "X.128", Drive{128}, SectorBuffer(512, '\0'));
        // Copied once X.128 is in place, so the comparison at the end covers that file too and
        // would show a new, changed or missing one.
        const auto filesBefore = m.rig.files.files;
        m.type(keys);
        testing::menus::runMenu(m, mbrActionsMenu);
        EXPECT_TRUE(m.executed().empty()) << keys;
        EXPECT_EQ(m.rig.disks.sector(0, 1), mbr) << keys;
        EXPECT_EQ(m.rig.files.files, filesBefore) << keys;
    }
}

// A sector answer is read as the command line reads /SEC, once the command is shown and its
// banner printed: one that does not fit a byte is run-time failure 6 there.
TEST(MbrActionsMenu, ASectorAnswerOutOfRangeFailsOnceTheCommandIsShown) {
    MenuRig m;
    m.type("2\r0\rS\r-1\r");
    try {
        // Called directly, since runMenu swallows the RuntimeFailure this test is about. FAIL()
        // returns from the test, so the checks after the catch run only when a failure was raised.
        mbrActionsMenu(m.run);
        FAIL() << "no failure raised";
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, 6);
    }
    EXPECT_EQ(m.executed(), std::vector<std::string>{" /rst /dsk:0 /sec:-1"});
    // The banner is the last line printed, so the failure comes after it and before any output of
    // the restore itself.
    EXPECT_EQ(m.rig.lines().back().rfind("Vardock, version ", 0), 0u);
}

TEST(MbrActionsMenu, ShowsItsItemsAndKeywords) {
    MenuRig m;
    // No keys are typed, so the first one read is Esc: the menu is drawn, recorded and left.
    testing::menus::runMenu(m, mbrActionsMenu);
    // Two-digit keys start one column further left, at 4 instead of 5, so that all labels begin at
    // column 6. The keyword's own leading blank stands at column 65 and its bracket at 66.
    const std::vector<ItemLook> items = {
        {5, 5, "1", " - backup", false, " (/BCK)"},
        {6, 5, "2", " - restore", false, " (/RST)"},
        {7, 5, "3", " - verify", false, " (/VFY)"},
        {8, 5, "4", " - display", true, " (/DSP)"},
        {9, 5, "5", " - dump to plain text file", true, " (/DMP)"},
        {10, 5, "6", " - wipe", true, " (/WPE)"},
        {11, 5, "7", " - blank partition table (leaves the bootcode)", true, " (/BPT)"},
        {12, 5, "8", " - blank bootcode (leaves the partition table)", true, " (/WBC)"},
        {13, 5, "9", " - write/refresh bootcode", true, " (/RBC)"},
        {14, 4, "10", " - remove the volume bytes (Windows NT/2K/XP only)", true, " (/ZVB)"},
        {15, 4, "11", " - restore the volume bytes (Windows NT/2K/XP only)", false, " (/RVB)"},
        {16, 4, "12", " - create blank MBR backup file", false, " (/NEW)"},
    };
    EXPECT_TRUE(testing::menus::showsMenu(m.firstPage(), " MBR actions ", items));
}

TEST(MbrActionsMenu, TheChosenDiskIsHighlightedBeforeTheNextQuestion) {
    struct Case {
        std::string keys;
        std::string colours;  // per digit: g green, r red, G light green, R light red
    };
    // The rig has disks 0 and 2, so the colours at rest are "grgr". A choice brightens a digit in
    // its own colour: disk 1 is absent and turns light red, giving "gRgr". 'A' brightens all four,
    // while 7 has no digit to brighten and the next question still follows.
    const Case cases[] = {
        {"1\rA\r", "GRGR"},
        {"2\r2\r", "grGr"},
        {"2\r1\r", "gRgr"},
        {"12\r0\r", "Grgr"},
        {"1\r7\r", "grgr"},
    };
    for (const auto& c : cases) {
        MenuRig m("1010");
        m.type(c.keys);
        testing::menus::runMenu(m, mbrActionsMenu);
        // The screen at the first key of the second question.
        const Screen* second = nullptr;
        int questionsSeen = 0;
        std::string lastPrompt;
        // There is one screen per key, so a question shows up again for each key typed at it, and
        // only a change of the text before the arrow counts as a new one. When '2' and Enter
        // answer the disk question, it is seen twice but counted once; the type question is then
        // the second.
        for (const auto& s : m.keyboard.seen) {
            if (s.cursorRow() != 22) continue;
            const std::string prompt = s.rowText(22).substr(0, s.rowText(22).find('\x10'));
            if (prompt != lastPrompt && ++questionsSeen == 2) second = &s;
            lastPrompt = prompt;
        }
        ASSERT_NE(second, nullptr) << c.keys;
        for (int digit = 0; digit < 4; ++digit) {
            const int colour = c.colours[static_cast<std::size_t>(digit)] == 'g'   ? 2
                               : c.colours[static_cast<std::size_t>(digit)] == 'r' ? 4
                               : c.colours[static_cast<std::size_t>(digit)] == 'G' ? 10
                                                                                   : 12;
            EXPECT_TRUE(coloured(*second, 3, 74 + digit, 1, colour, 0)) << c.keys << " digit " << digit;
        }
    }
}

TEST(MbrActionsMenu, TypedCommandLinesAndHelpWorkHereToo) {
    MenuRig m;
    // The keys are a command line with Enter, Enter at the return point, '?' with Enter, and Enter
    // to leave the help page; then Esc ends the menu. The empty selection field is therefore met
    // three times: at the start, after the command and after the help.
    m.type("/lst /dsk:0\r\r?\r\r");
    testing::menus::runMenu(m, mbrActionsMenu);
    EXPECT_EQ(m.executed(), std::vector<std::string>{" /LST /DSK:0"});
    bool helpShown = false;
    for (const auto& s : m.keyboard.seen) helpShown = helpShown || s.rowText(25).find("press a key") == 67;
    EXPECT_TRUE(helpShown);
    EXPECT_EQ(m.selectionPrompts(), 3);
}

} // namespace
} // namespace vardock
