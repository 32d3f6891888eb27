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

std::string askDiskOnly(Run& run, const char* commandStart, const MenuQuestion& diskQuestion) {
    const std::string disk = askQuestion(run, diskQuestion);
    return disk.empty() ? "" : commandStart + disk;
}

// The MBR or backup that an item works on: "" for the original on the disk, " /sec:n" for a
// backup sector, " /fil:name" for a backup file. Empty when the item is abandoned.
struct ChosenSource {
    bool chosen = false;
    std::string option;
};

ChosenSource askSource(Run& run) {
    const std::string type = askQuestion(run, askSourceType);
    if (type == "O") return {true, ""};
    if (type == "S") {
        const std::string sector = askQuestion(run, askBackupSector);
        if (!sector.empty()) return {true, " /sec:" + sector};
    }
    if (type == "F") {
        const std::string file = askQuestion(run, askBackupFile);
        if (!file.empty()) return {true, " /fil:" + file};
    }
    return {};
}

std::string askPartitionEditor(Run& run) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return "";
    highlightDisk(run, disk);
    const ChosenSource source = askSource(run);
    return source.chosen ? " /ept /dsk:" + disk + source.option : "";
}

// One entry and one attribute action: the letter and the entry number form one pair of the
// attribute pairs.
std::string askPartitionAttribute(Run& run) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return "";
    highlightDisk(run, disk);
    const ChosenSource source = askSource(run);
    if (!source.chosen) return "";
    const std::string entry = askQuestion(run, askEntryNumber);
    if (entry.empty()) return "";
    const std::string action = askQuestion(run, askAttributeAction);
    if (action.empty()) return "";
    return " /ptm:" + action + entry + " /dsk:" + disk + source.option;
}

std::string chooseOtherItem(Run& run, const std::string& key) {
    if (key == "1") return askDiskOnly(run, " /chk /dsk:", askDiskOrAll);
    if (key == "2") return askDiskOnly(run, " /lst /dsk:", askDiskOrAll);
    if (key == "3") return askDiskOnly(run, " /clr /dsk:", askDiskOrAll);
    if (key == "4") return askDiskOnly(run, " /sig /dsk:", askDisk);
    if (key == "5") return askPartitionEditor(run);
    if (key == "6") return askPartitionAttribute(run);
    return "";
}

} // namespace

void otherActionsMenu(Run& run) { runMenuLoop(run, otherPage, chooseOtherItem); }

} // namespace vardock
