#include "menu/menu_frame.h"
#include "menu/menu_questions.h"
#include "menu/menus.h"

namespace vardock {

namespace {

const MenuPage mbrPage = {
    " MBR actions ",
    {
        commandItem("1", 5, 5, Command::backupMbr),
        commandItem("2", 6, 5, Command::restoreMbr),
        commandItem("3", 7, 5, Command::verifyMbr),
        commandItem("4", 8, 5, Command::displayMbr),
        commandItem("5", 9, 5, Command::dumpMbr),
        commandItem("6", 10, 5, Command::wipeMbr),
        commandItem("7", 11, 5, Command::blankTable),
        commandItem("8", 12, 5, Command::blankBootCode),
        commandItem("9", 13, 5, Command::refreshBootCode),
        commandItem("10", 14, 4, Command::zapVolumeBytes),
        commandItem("11", 15, 4, Command::restoreVolumeBytes),
        commandItem("12", 16, 4, Command::newBackupFile),
    },
};

// The type question of an item: the target of a backup (sector or file), the backup to read
// (sector or file), or the source, which may also be the original MBR on the disk. NEW has
// none and asks for its file at once.
enum class TypeQuestion { none, target, backup, source };

// How an item asks for its parameters. For the target of a backup the answer "A" at the
// sector or file question stands for a free sector or the default file name.
struct MbrItemQuestions {
    std::string key;
    Command command;
    MenuQuestion disk;
    TypeQuestion type;
};

const MbrItemQuestions mbrItems[] = {
    {"1", Command::backupMbr, askSourceDiskOrAll, TypeQuestion::target},
    {"2", Command::restoreMbr, askDisk, TypeQuestion::backup},
    {"3", Command::verifyMbr, askDisk, TypeQuestion::backup},
    {"4", Command::displayMbr, askDisk, TypeQuestion::source},
    {"5", Command::dumpMbr, askDisk, TypeQuestion::source},
    {"6", Command::wipeMbr, askDisk, TypeQuestion::source},
    {"7", Command::blankTable, askDisk, TypeQuestion::source},
    {"8", Command::blankBootCode, askDisk, TypeQuestion::source},
    {"9", Command::refreshBootCode, askDisk, TypeQuestion::source},
    {"10", Command::zapVolumeBytes, askDisk, TypeQuestion::source},
    {"11", Command::restoreVolumeBytes, askDisk, TypeQuestion::backup},
    {"12", Command::newBackupFile, askDisk, TypeQuestion::none},
};

const MbrItemQuestions* findMbrItem(const std::string& key) {
    for (const auto& item : mbrItems) {
        if (item.key == key) return &item;
    }
    return nullptr;
}

const MenuQuestion& typeQuestion(TypeQuestion type) {
    if (type == TypeQuestion::target) return askTargetType;
    if (type == TypeQuestion::backup) return askBackupType;
    return askSourceType;
}

// The sector from the answer to the target or the backup question: "A" for a target is
// auto-select. False when the answer is empty (the item is abandoned).
bool askSector(Run& run, TypeQuestion type, MenuCommandBuilder& command) {
    const bool target = type == TypeQuestion::target;
    const std::string answer = askQuestion(run, target ? askTargetSector : askBackupSector);
    if (target && answer == "A") command.autoSector();
    else if (!answer.empty()) command.sector(answer);
    return !answer.empty();
}

// The file from the answer to the target or the backup question: "A" for a target is the
// default name. False when the answer is empty (the item is abandoned).
bool askFile(Run& run, TypeQuestion type, MenuCommandBuilder& command) {
    const bool target = type == TypeQuestion::target;
    const std::string answer = askQuestion(run, target ? askTargetFile : askBackupFile);
    if (target && answer == "A") command.defaultFile();
    else if (!answer.empty()) command.file(answer);
    return !answer.empty();
}

// Asks the item's questions; an empty answer, or a type that the item does not offer, ends
// the item without a command.
std::optional<MenuCommand> chooseMbrItem(Run& run, const std::string& key) {
    const MbrItemQuestions* item = findMbrItem(key);
    if (item == nullptr) return std::nullopt;
    const std::string disk = askQuestion(run, item->disk);
    if (disk.empty()) return std::nullopt;
    highlightDisk(run, disk);
    MenuCommandBuilder command(item->command);
    command.disk(disk);
    bool chosen = false;
    if (item->type == TypeQuestion::none) {
        chosen = askFile(run, item->type, command);
    } else {
        const std::string type = askQuestion(run, typeQuestion(item->type));
        if (type == "S") chosen = askSector(run, item->type, command);
        if (type == "F") chosen = askFile(run, item->type, command);
        if (type == "O" && item->type == TypeQuestion::source) chosen = true;
    }
    if (!chosen) return std::nullopt;
    return command.build();
}

} // namespace

void mbrActionsMenu(Run& run) { runMenuLoop(run, mbrPage, chooseMbrItem); }

} // namespace vardock
