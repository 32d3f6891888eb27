/*
 * Offers the MBR commands as a table from which both the menu page and the handling of a choice
 * are made.
 */
#include "menu/menu_items.h"
#include "menu/menu_questions.h"
#include "menu/menus.h"

namespace vardock {

namespace {

using enum Command;
using enum ThenAsk;

// Two-digit keys start one column further left, at 4 instead of 5, so that every key ends in
// column 5 and the labels line up.
const CommandItem mbrItems[] = {
    {"1", 5, 5, backupMbr, askSourceDiskOrAll, targetType},
    {"2", 6, 5, restoreMbr, askDisk, backupType},
    {"3", 7, 5, verifyMbr, askDisk, backupType},
    {"4", 8, 5, displayMbr, askDisk, sourceType},
    {"5", 9, 5, dumpMbr, askDisk, sourceType},
    {"6", 10, 5, wipeMbr, askDisk, sourceType},
    {"7", 11, 5, blankTable, askDisk, sourceType},
    {"8", 12, 5, blankBootCode, askDisk, sourceType},
    {"9", 13, 5, refreshBootCode, askDisk, sourceType},
    {"10", 14, 4, zapVolumeBytes, askDisk, sourceType},
    {"11", 15, 4, restoreVolumeBytes, askDisk, backupType},
    {"12", 16, 4, newBackupFile, askDisk, file, askBackupFile},
};

} // namespace

void mbrActionsMenu(Run& run) {
    static const MenuPage page = commandPage(" MBR actions ", mbrItems);
    runCommandMenu(run, page, mbrItems);
}

} // namespace vardock
