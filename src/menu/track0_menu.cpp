/*
 * Defines the track 0 submenu as a table, from which both the page and the questions of the chosen
 * item are taken.
 */
#include "menu/menu_items.h"
#include "menu/menu_questions.h"
#include "menu/menus.h"

namespace vardock {

namespace {

using enum Command;
using enum ThenAsk;

// Rows that end after the disk question keep the default ThenAsk::nothing.
const CommandItem track0Items[] = {
    {"1", 5, 5, saveTrack0, askSourceDiskOrAll, file, askTargetFilename},
    {"2", 6, 5, restoreTrack0, askDisk, file, askBackupFile},
    {"3", 7, 5, verifyTrack0, askDisk, file, askBackupFile},
    {"4", 8, 5, cleanTrack0, askDisk},
    {"5", 9, 5, dumpTrack0, askDisk, track0Source},
    {"6", 10, 5, wipeTrack0, askDisk},
};

} // namespace

void track0ActionsMenu(Run& run) {
    // Built on the first call and reused by later ones.
    static const MenuPage page = commandPage(" Track0 actions ", track0Items);
    runCommandMenu(run, page, track0Items);
}

} // namespace vardock
