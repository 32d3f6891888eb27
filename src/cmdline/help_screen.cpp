#include "cmdline/help_screen.h"

#include <string>
#include <vector>

#include "frame/exit.h"

namespace vardock {

namespace {

enum class Ink { plain, keyword, attribute, caution, banner };

struct TextRun {
    Ink ink;
    std::string text;
};

using HelpLine = std::vector<TextRun>;

void printRun(Screen& screen, const TextRun& piece) {
    switch (piece.ink) {
    case Ink::plain: screen.print(piece.text); break;
    case Ink::keyword: screen.printColored(piece.text, 14, 0); break;
    case Ink::attribute: screen.printColored(piece.text, 13, 0); break;
    case Ink::caution: screen.printColored(piece.text, 12, 0); break;
    case Ink::banner: screen.printColored(piece.text, 1, 7); break;
    }
}

TextRun plain(std::string text) { return {Ink::plain, std::move(text)}; }
TextRun keyword(std::string text) { return {Ink::keyword, std::move(text)}; }
TextRun attribute(std::string text) { return {Ink::attribute, std::move(text)}; }

// The page below the banner: the syntax, the keywords, the options and the cautions.
std::vector<HelpLine> helpLines() {
    return {
        {plain("syntax:     Vardock.exe /"), keyword("action"), plain(" /DSK:n /SEC:n /FIL:filename")},
        {plain("        or  Vardock.exe /"), attribute("PTM:XyXyXyXy"), plain(" /DSK:n /SEC:n /FIL:filename")},
        {plain("        action can be :")},
        {plain("  "), keyword("BCK"), plain(" - Backup mbr, "), keyword("RST"), plain(" - restore mbr, "),
         keyword("VFY"), plain(" - verify mbr")},
        {plain("  "), keyword("CHK"), plain(" - check if backup sectors are free for auto-select")},
        {plain("  "), keyword("LST"), plain(" - list sectors used for backup")},
        {plain("  "), keyword("CLR"), plain(" - clear sectors used for backup")},
        {plain("  "), keyword("ST0"), plain(" - save track 0 to file")},
        {plain("  "), keyword("RT0"), plain(" - restore track 0 from file, "), keyword("VT0"),
         plain(" - verify track0 from file")},
        {plain("  "), keyword("WT0"), plain(" - wipe track 0")},
        {plain("  "), keyword("CT0"), plain(" - clean track 0 (wipe track 0 except MBR)")},
        {plain(" *"), keyword("DT0"), plain(" - dump track 0 to plain text file")},
        {plain("  "), keyword("NEW"), plain(" - write blank mbr backup file")},
        {plain(" *"), keyword("DSP"), plain(" - display mbr, *"), keyword("DMP"),
         plain(" - dump MBR to plain text file")},
        {plain(" *"), keyword("WPE"), plain(" - wipe entire mbr")},
        {plain(" *"), keyword("BPT"), plain(" - blank partition table, leaves bootcode")},
        {plain(" *"), keyword("WBC"), plain(" - blank bootcode, leaves partition table")},
        {plain(" *"), keyword("RBC"), plain(" - write/refresh bootcode, leaves partition table")},
        {plain(" *"), keyword("ZVB"), plain(" - zap Volume Bytes (Windows NT/2K/XP only)")},
        {plain("  "), keyword("RVB"), plain(" - restore Volume Bytes (Windows NT/2K/XP only)")},
        {plain("  "), keyword("SIG"), plain(" - write signature bytes (to disk only)")},
        {plain(" *"), keyword("EPT"), plain(" - edit mbr partition table")},
        {plain("syntax for "), attribute("/PTM"), plain(" :")},
        {plain(" *"), attribute("PTM:XyXyXyXy"), plain(" - change partition attribute (X) for partition (y)")},
        {plain("  where "), attribute("X"), plain("=A (activate), D (de-activate), H (hide), U (un-hide) or Z (zap)")},
        {plain("  where "), attribute("y"), plain("=partition number (1-4). Max 4 actions, also for backups")},
        {},
        {plain("  /DSK:n   select drive n,")},
        {plain("           where n=0,1,2,3 or A for All (A only valid for Backup and List)")},
        {plain("  /SEC[:n] force/select sector for backup/restore,")},
        {plain("           where n=2 - 10")},
        {plain("  /FIL[:x] filename for backup/restore action to/from file,")},
        {plain("           max. 8 characters, no extension. default filename=MBR_BACK")},
        {plain("- "), {Ink::caution, "CAUTION:"}, plain(" All actions are performed WITHOUT confirmation.")},
        {plain("- If /FIL or /SEC is not entered, the requested action")},
        {plain("  is performed on the mbr for the selected disk.")},
        {plain("- The Bootcode for the /RBC option is Wintel only,")},
        {plain("  LILO code will be overwritten.")},
        {plain("- If a mbr backup-file already exists it will be overwritten.")},
        {plain("- Options marked '*' can also be executed for any backup type.")},
        {plain("- Commandline arguments can be used in any order.")},
        {plain("  The command-line separators ('/' and ':') MUST be used.")},
        {},
        {plain("Type 'Vardock.exe' without parameters to use the menu")},
        {plain("Please check the manual for details and distribution notes")},
        {plain("For questions and suggestions please visit the Vardock")},
        {plain("Support Forums. Detailed contact information can be found in the manual.")},
    };
}

} // namespace

void showHelpScreen(Run& run) {
    Screen& screen = run.screen;
    screen.setFullScreenPage(true);
    screen.setMode(50);
    screen.setColor(7, 0);
    const RunState& state = run.state;
    printRun(screen, {Ink::banner, "Vardock, version " + state.versionText + ". " + state.noticeText});
    screen.endLine();
    for (const auto& line : helpLines()) {
        for (const auto& piece : line) printRun(screen, piece);
        screen.endLine();
    }
    waitKey(run);
    screen.setMode(25);
    screen.setFullScreenPage(false);
}

} // namespace vardock
