#pragma once
// What the four menus share: the screen frame with its disk indicator, the menu items, the
// questions on the message line, the running of a command line or a shell command, the help
// page and the common menu loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/request.h"
#include "core/run.h"
#include "menu/menu_command.h"

namespace vardock {

// Code page 437 characters of the menus.
inline constexpr char ruleCharacter = '\xC4';   // horizontal line
inline constexpr char promptArrow = '\x10';     // right-pointing triangle

// Screen rows of the frame.
inline constexpr int menuTitleRow = 3;
inline constexpr int menuInputRow = 20;
inline constexpr int menuMessageRow = 22;

// One line of a menu: its key in white at (row, column), the label after it and, in the
// submenus, the action keyword at column 65. A marked label starts with " -" in yellow: the
// item works on the original as well as on backups.
struct MenuItem {
    std::string key;
    int row;
    int column;
    std::string label;
    bool marked = false;
    std::string keyword;
};

// The item of a command: its label, its mark and its keyword come from the command table.
MenuItem commandItem(std::string key, int row, int column, Command command);

struct MenuPage {
    std::string title;
    std::vector<MenuItem> items;
};

// Sets 80x25, clears the screen and draws the rules, the title and footer bars and the disk
// indicator.
void drawMenuFrame(Run& run);
// Shows the disk, or all four, on the indicator in the bright colours.
void highlightDisk(Run& run, DiskSelector disk);
// Blanks the message line (row 22).
void clearMessageLine(Run& run);
// The menu help page; ends with "press a key" and returns without waiting.
void showMenuHelp(Run& run);
// Runs a command line typed at the selection (" /bck /dsk:a /sec") through the command-line
// driver and comes back, also from a command that validation rejected, to "Press a key to
// return to the menu".
void runMenuCommandLine(Run& run, const std::string& commandLine);
// Runs the request that a menu item built, through the same validation and dispatch, and
// comes back the same way.
void runMenuCommand(Run& run, const MenuCommand& command);
// Runs a command through the system's command interpreter, then waits for a key.
void runDosCommand(Run& run, const std::string& command);

// A question of a submenu: its prompt (the arrow is added) and the longest answer.
struct MenuQuestion {
    const char* prompt;
    int maxLength;
};

// The frame, the title and the items of a menu.
void drawMenuPage(Run& run, const MenuPage& page);
// Asks one question on the message line; Esc gives "", and so does an answer that cannot stand
// as one value of a command line (holding "/", a space, ":" or a byte outside printable ASCII):
// the item ends with nothing run, as at an answer the question does not offer.
std::string askQuestion(Run& run, const MenuQuestion& question);

// Carries out the item with the given key; returns the command to run, or none (a submenu
// that has returned, an abandoned question).
using MenuItemAction = std::function<std::optional<MenuCommand>(Run&, const std::string& key)>;

// The common menu loop: draw the page, read the selection, act on it ("?" help, an item's
// key, Esc to leave, "/" a typed command line, ">" a shell command), run the command line,
// until Esc at the selection.
void runMenuLoop(Run& run, const MenuPage& page, const MenuItemAction& chooseItem);

} // namespace vardock
