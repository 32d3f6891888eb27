/*
 * Builds the help page as data, a list of lines made of coloured pieces of text, and prints it in
 * one pass. The keywords and their help texts come from the command table; the wording around them
 * is fixed here. showHelpScreen opens the page, prints the banner and then the lines piece by
 * piece, and holds the page until the reader is done.
 */
#include "cmdline/help_screen.h"

#include <string>
#include <vector>

#include "cmdline/commands.h"
#include "core/exit.h"
#include "ui/colors.h"
#include "ui/full_screen_page.h"

namespace vardock {

namespace {

// The banner and the fixed lines take 29 of these rows (1 + 3 + 25), so the keyword lines must fit
// in what is left; a table row that shares a line costs no extra row.
constexpr int helpRows = 50;

// The role of a piece of text; only printRun turns it into a colour, so the lines can be built
// without a screen.
enum class Ink { plain, keyword, attribute, caution, banner };

// A piece of a line in one ink. The text holds no line end: showHelpScreen ends the line after its
// last piece.
struct TextRun {
    Ink ink;
    std::string text;
};

using HelpLine = std::vector<TextRun>;

// Plain text is printed in the attribute that is current, which is why showHelpScreen sets the
// normal one first. The switch has no default, so an ink without a case here would print nothing.
void printRun(Screen& screen, const TextRun& piece) {
    switch (piece.ink) {
    case Ink::plain: screen.print(piece.text); break;
    case Ink::keyword: screen.printColored(piece.text, colors::emphasis); break;
    case Ink::attribute: screen.printColored(piece.text, colors::attributeSyntax); break;
    case Ink::caution: screen.printColored(piece.text, colors::error); break;
    case Ink::banner: screen.printColored(piece.text, colors::banner); break;
    }
}

TextRun plain(std::string text) { return {Ink::plain, std::move(text)}; }
TextRun keyword(std::string text) { return {Ink::keyword, std::move(text)}; }
TextRun attribute(std::string text) { return {Ink::attribute, std::move(text)}; }

// The lines of the command table's keywords: a row shown on the same line follows the row
// before it after a comma; a "*" marks a command that also works on backups.
std::vector<HelpLine> keywordLines() {
    std::vector<HelpLine> lines;
    for (const auto& row : commandTable()) {
        const std::string mark = row.forBackupsToo ? "*" : "";
        const std::string text(row.helpText);
        // The prefix is two columns wide with or without the "*", which keeps the keywords
        // aligned. Rows for the attribute section match neither branch and are left out of this
        // list.
        if (row.helpPlace == HelpPlace::ownLine) {
            lines.push_back({plain(row.forBackupsToo ? " *" : "  "), keyword(std::string(row.keyword)), plain(text)});
        } else if (row.helpPlace == HelpPlace::sameLine && !lines.empty()) {
            // The row joins the line built last, for example as ", *" and its keyword when it also
            // works on backups. The check for an empty list above guards back(), so a sharing row
            // with no line before it is dropped.
            lines.back().push_back(plain(", " + mark));
            lines.back().push_back(keyword(std::string(row.keyword)));
            lines.back().push_back(plain(text));
        }
    }
    return lines;
}

// The first row placed in the attribute section. Without one the last row of the table stands in,
// so the table must not be empty.
const CommandSpec& attributeCommand() {
    for (const auto& row : commandTable()) {
        if (row.helpPlace == HelpPlace::attributeSection) return row;
    }
    return commandTable().back();
}

// The page below the banner: the syntax, the keywords, the options and the cautions.
std::vector<HelpLine> helpLines() {
    const CommandSpec& pairs = attributeCommand();
    const std::string pairsKeyword(pairs.keyword);
    // Four pairs of an action letter and a partition number, matching the maximum of 4 actions
    // that validation accepts.
    const std::string pairsSyntax = pairsKeyword + ":XyXyXyXy";
    std::vector<HelpLine> lines = {
        {plain("syntax:     Vardock.exe /"), keyword("action"), plain(" /DSK:n /SEC:n /FIL:filename")},
        {plain("        or  Vardock.exe /"), attribute(pairsSyntax), plain(" /DSK:n /SEC:n /FIL:filename")},
        {plain("        action can be :")},
    };
    for (auto& line : keywordLines()) lines.push_back(std::move(line));
    // The part below the keywords; an entry without pieces prints as a blank line. The limits and
    // the default filename are plain text here, not taken from the constants that validation uses,
    // so a change there must be repeated here.
    const std::vector<HelpLine> rest = {
        {plain("syntax for "), attribute("/" + pairsKeyword), plain(" :")},
        {plain(pairs.forBackupsToo ? " *" : "  "), attribute(pairsSyntax), plain(std::string(pairs.helpText))},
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
        {plain("- The Bootcode for the /" + std::string(commandSpec(Command::refreshBootCode).keyword) +
               " option is Wintel only,")},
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
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

} // namespace

void showHelpScreen(Run& run) {
    Screen& screen = run.screen;
    // A page of 50 rows; line output follows it, also in the menus.
    const FullScreenPage page(screen, helpRows, AfterPage::lineOutput);
    screen.setAttribute(colors::normal);
    printRun(screen, {Ink::banner, bannerText()});
    screen.endLine();
    for (const auto& line : helpLines()) {
        for (const auto& piece : line) printRun(screen, piece);
        screen.endLine();
    }
    // The wait comes while the page object is still alive, since the page ends when the function
    // returns. When no typist sees the output this only flushes, so a help request from a script
    // does not hang.
    waitKeyToGoOn(run);
}

} // namespace vardock
