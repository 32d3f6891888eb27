#include "menu/menu_items.h"
#include "menu/menu_questions.h"
#include "menu/menus.h"

namespace vardock {

namespace {

using enum Command;
using enum ThenAsk;

// PTM asks for one entry and one attribute action: one pair of the attribute pairs.
const CommandItem otherItems[] = {
    {"1", 5, 5, checkSectors, askDiskOrAll},
    {"2", 6, 5, listSectors, askDiskOrAll},
    {"3", 7, 5, clearSectors, askDiskOrAll},
    {"4", 8, 5, writeSignature, askDisk},
    {"5", 9, 5, editTable, askDisk, sourceType},
    {"6", 10, 5, changeAttributes, askDisk, sourceType, {nullptr, 0}, true},
};

} // namespace

void otherActionsMenu(Run& run) {
    static const MenuPage page = commandPage(" Other actions ", otherItems);
    runCommandMenu(run, page, otherItems);
}

} // namespace vardock
