#include "menu/menu_frame.h"
#include "menu/menu_questions.h"
#include "menu/menus.h"

namespace vardock {

namespace {

const MenuPage otherPage = {
    " Other actions ",
    {
        commandItem("1", 5, 5, Command::checkSectors),
        commandItem("2", 6, 5, Command::listSectors),
        commandItem("3", 7, 5, Command::clearSectors),
        commandItem("4", 8, 5, Command::writeSignature),
        commandItem("5", 9, 5, Command::editTable),
        commandItem("6", 10, 5, Command::changeAttributes),
    },
};

std::optional<MenuCommand> askDiskOnly(Run& run, Command command, const MenuQuestion& diskQuestion) {
    const std::string disk = askQuestion(run, diskQuestion);
    if (disk.empty()) return std::nullopt;
    return MenuCommandBuilder(command).disk(disk).build();
}

// The MBR or backup that an item works on: the original on the disk, a backup sector or a
// backup file. False when the item is abandoned.
bool askSource(Run& run, MenuCommandBuilder& command) {
    const std::string type = askQuestion(run, askSourceType);
    if (type == "O") return true;
    if (type == "S") {
        const std::string sector = askQuestion(run, askBackupSector);
        if (!sector.empty()) command.sector(sector);
        return !sector.empty();
    }
    if (type == "F") {
        const std::string file = askQuestion(run, askBackupFile);
        if (!file.empty()) command.file(file);
        return !file.empty();
    }
    return false;
}

std::optional<MenuCommand> askPartitionEditor(Run& run) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return std::nullopt;
    highlightDisk(run, disk);
    MenuCommandBuilder command(Command::editTable);
    command.disk(disk);
    if (!askSource(run, command)) return std::nullopt;
    return command.build();
}

// One entry and one attribute action: the letter and the entry number form one pair of the
// attribute pairs.
std::optional<MenuCommand> askPartitionAttribute(Run& run) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return std::nullopt;
    highlightDisk(run, disk);
    MenuCommandBuilder command(Command::changeAttributes);
    command.disk(disk);
    if (!askSource(run, command)) return std::nullopt;
    const std::string entry = askQuestion(run, askEntryNumber);
    if (entry.empty()) return std::nullopt;
    const std::string action = askQuestion(run, askAttributeAction);
    if (action.empty()) return std::nullopt;
    return command.attributePairs(action + entry).build();
}

std::optional<MenuCommand> chooseOtherItem(Run& run, const std::string& key) {
    if (key == "1") return askDiskOnly(run, Command::checkSectors, askDiskOrAll);
    if (key == "2") return askDiskOnly(run, Command::listSectors, askDiskOrAll);
    if (key == "3") return askDiskOnly(run, Command::clearSectors, askDiskOrAll);
    if (key == "4") return askDiskOnly(run, Command::writeSignature, askDisk);
    if (key == "5") return askPartitionEditor(run);
    if (key == "6") return askPartitionAttribute(run);
    return std::nullopt;
}

} // namespace

void otherActionsMenu(Run& run) { runMenuLoop(run, otherPage, chooseOtherItem); }

} // namespace vardock
