/*
 * Shows the program's top menu and turns a chosen key into either a ready command or a call of a
 * submenu. One list holds both the drawn line and the action of each item. mainPage copies the
 * lines for drawing, and chooseMainItem searches the same list, so a new item needs an entry in
 * that list alone.
 */
#include <functional>

#include "menu/menu_frame.h"
#include "menu/menus.h"

namespace vardock {

namespace {

// An item of the main menu: its line, and what it does: build a command for every disk, or
// open a submenu (and give no command).
struct MainItem {
    MenuItem line;
    std::function<std::optional<MenuCommand>(Run&)> choose;
};

// The submenu runs to its end inside this call. The empty result then tells runMenuLoop that there
// is nothing to execute, and it draws the main page again.
std::optional<MenuCommand> openMenu(Run& run, void (*menu)(Run&)) {
    menu(run);
    return std::nullopt;
}

const std::vector<MainItem>& mainItems() {
    static const std::vector<MainItem> items = {
        {{"1", 5, 5, " - perform automatic backup of all MBR's to disk", false, ""},
         [](Run&) { return std::optional(MenuCommandBuilder(Command::backupMbr).allDisks().autoSector().build()); }},
        {{"2", 6, 5, " - perform automatic backup of all MBR's to file", false, ""},
         [](Run&) { return std::optional(MenuCommandBuilder(Command::backupMbr).allDisks().defaultFile().build()); }},
        {{"3", 7, 5, " - perform automatic backup of all track0's to file", false, ""},
         [](Run&) {
             // Shown as " /dsk:a /fil:track0" after the keyword, while the request itself carries
             // the name in upper case.
             return std::optional(MenuCommandBuilder(Command::saveTrack0).allDisks().file("track0").build());
         }},
        {{"4", 9, 5, " - work with a MBR (backup, restore, display etc.)", false, ""},
         [](Run& run) { return openMenu(run, mbrActionsMenu); }},
        {{"5", 10, 5, " - work with a track0 (backup, restore, verify etc.)", false, ""},
         [](Run& run) { return openMenu(run, track0ActionsMenu); }},
        {{"6", 11, 5, " - other options (clear/list backups, write signature bytes etc.)", false, ""},
         [](Run& run) { return openMenu(run, otherActionsMenu); }},
    };
    return items;
}

// Built at the first call and kept, because runMenuLoop holds it by reference for as long as the
// menu is open.
const MenuPage& mainPage() {
    static const MenuPage page = [] {
        MenuPage built{" Main menu (enter '?' for help) ", {}};
        for (const auto& item : mainItems()) built.items.push_back(item.line);
        return built;
    }();
    return page;
}

std::optional<MenuCommand> chooseMainItem(Run& run, const std::string& key) {
    for (const auto& item : mainItems()) {
        if (item.line.key == key) return item.choose(run);
    }
    // Not reached from runMenuLoop, which calls this only for a key it has found on the page.
    return std::nullopt;
}

} // namespace

void mainMenu(Run& run) { runMenuLoop(run, mainPage(), chooseMainItem); }

} // namespace vardock
