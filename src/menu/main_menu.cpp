#include "menu/menu_frame.h"
#include "menu/menus.h"

namespace vardock {

namespace {

const MenuPage mainPage = {
    " Main menu (enter '?' for help) ",
    {
        {"1", 5, 5, " - perform automatic backup of all MBR's to disk", false, ""},
        {"2", 6, 5, " - perform automatic backup of all MBR's to file", false, ""},
        {"3", 7, 5, " - perform automatic backup of all track0's to file", false, ""},
        {"4", 9, 5, " - work with a MBR (backup, restore, display etc.)", false, ""},
        {"5", 10, 5, " - work with a track0 (backup, restore, verify etc.)", false, ""},
        {"6", 11, 5, " - other options (clear/list backups, write signature bytes etc.)", false, ""},
    },
};

std::optional<MenuCommand> chooseMainItem(Run& run, const std::string& key) {
    if (key == "1") return MenuCommandBuilder(Command::backupMbr).allDisks().autoSector().build();
    if (key == "2") return MenuCommandBuilder(Command::backupMbr).allDisks().defaultFile().build();
    if (key == "3") return MenuCommandBuilder(Command::saveTrack0).allDisks().file("track0").build();
    if (key == "4") mbrActionsMenu(run);
    if (key == "5") track0ActionsMenu(run);
    if (key == "6") otherActionsMenu(run);
    return std::nullopt;
}

} // namespace

void mainMenu(Run& run) { runMenuLoop(run, mainPage, chooseMainItem); }

} // namespace vardock
