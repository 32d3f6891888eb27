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
    const char* commandStart;
    MenuQuestion disk;
    TypeQuestion type;
};

const MbrItemQuestions mbrItems[] = {
    {"1", " /bck /dsk:", askSourceDiskOrAll, TypeQuestion::target},
    {"2", " /rst /dsk:", askDisk, TypeQuestion::backup},
    {"3", " /vfy /dsk:", askDisk, TypeQuestion::backup},
    {"4", " /dsp /dsk:", askDisk, TypeQuestion::source},
    {"5", " /dmp /dsk:", askDisk, TypeQuestion::source},
    {"6", " /wpe /dsk:", askDisk, TypeQuestion::source},
    {"7", " /bpt /dsk:", askDisk, TypeQuestion::source},
    {"8", " /wbc /dsk:", askDisk, TypeQuestion::source},
    {"9", " /rbc /dsk:", askDisk, TypeQuestion::source},
    {"10", " /zvb /dsk:", askDisk, TypeQuestion::source},
    {"11", " /rvb /dsk:", askDisk, TypeQuestion::backup},
    {"12", " /new /dsk:", askDisk, TypeQuestion::none},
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

// The option from the answer to the target or the backup question: "A" for a target is the
// option alone (auto-select), an empty answer no option, any other the option with the answer.
std::string askOption(Run& run, TypeQuestion type, const MenuQuestion& targetQuestion,
                      const MenuQuestion& backupQuestion, const std::string& option) {
    const bool target = type == TypeQuestion::target;
    const std::string answer = askQuestion(run, target ? targetQuestion : backupQuestion);
    if (target && answer == "A") return " " + option;
    return answer.empty() ? "" : " " + option + ":" + answer;
}

std::string askSectorOption(Run& run, TypeQuestion type) {
    return askOption(run, type, askTargetSector, askBackupSector, "/sec");
}

std::string askFileOption(Run& run, TypeQuestion type) {
    return askOption(run, type, askTargetFile, askBackupFile, "/fil");
}

// Asks the item's questions; an empty answer, or a type that the item does not offer, ends
// the item without a command line.
std::string chooseMbrItem(Run& run, const std::string& key) {
    const MbrItemQuestions* item = findMbrItem(key);
    if (item == nullptr) return "";
    const std::string disk = askQuestion(run, item->disk);
    if (disk.empty()) return "";
    highlightDisk(run, disk);
    std::string target;
    if (item->type == TypeQuestion::none) {
        target = askFileOption(run, item->type);
    } else {
        const std::string type = askQuestion(run, typeQuestion(item->type));
        if (type == "S") target = askSectorOption(run, item->type);
        if (type == "F") target = askFileOption(run, item->type);
        if (type == "O" && item->type == TypeQuestion::source) return item->commandStart + disk;
    }
    return target.empty() ? "" : item->commandStart + disk + target;
}

} // namespace

void mbrActionsMenu(Run& run) { runMenuLoop(run, mbrPage, chooseMbrItem); }

} // namespace vardock
