#include "menu/menu_frame.h"
#include "menu/menu_questions.h"
#include "menu/menus.h"

namespace vardock {

namespace {

const MenuPage track0Page = {
    " Track0 actions ",
    {
        commandItem("1", 5, 5, Command::saveTrack0),
        commandItem("2", 6, 5, Command::restoreTrack0),
        commandItem("3", 7, 5, Command::verifyTrack0),
        commandItem("4", 8, 5, Command::cleanTrack0),
        commandItem("5", 9, 5, Command::dumpTrack0),
        commandItem("6", 10, 5, Command::wipeTrack0),
    },
};

// An item that needs a disk and an image file.
std::optional<MenuCommand> askDiskAndFile(Run& run, Command command, const MenuQuestion& diskQuestion,
                                          const MenuQuestion& fileQuestion) {
    const std::string disk = askQuestion(run, diskQuestion);
    if (disk.empty()) return std::nullopt;
    highlightDisk(run, disk);
    const std::string file = askQuestion(run, fileQuestion);
    if (file.empty()) return std::nullopt;
    return MenuCommandBuilder(command).disk(disk).file(file).build();
}

std::optional<MenuCommand> askDiskOnly(Run& run, Command command) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return std::nullopt;
    return MenuCommandBuilder(command).disk(disk).build();
}

// The dump reads track 0 of the disk itself ("O") or an image file ("F").
std::optional<MenuCommand> askTrack0Dump(Run& run) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return std::nullopt;
    highlightDisk(run, disk);
    MenuCommandBuilder command(Command::dumpTrack0);
    command.disk(disk);
    const std::string type = askQuestion(run, askTrack0SourceType);
    if (type == "O") return command.build();
    if (type != "F") return std::nullopt;
    const std::string file = askQuestion(run, askBackupFile);
    if (file.empty()) return std::nullopt;
    return command.file(file).build();
}

std::optional<MenuCommand> chooseTrack0Item(Run& run, const std::string& key) {
    if (key == "1") return askDiskAndFile(run, Command::saveTrack0, askSourceDiskOrAll, askTargetFilename);
    if (key == "2") return askDiskAndFile(run, Command::restoreTrack0, askDisk, askBackupFile);
    if (key == "3") return askDiskAndFile(run, Command::verifyTrack0, askDisk, askBackupFile);
    if (key == "4") return askDiskOnly(run, Command::cleanTrack0);
    if (key == "5") return askTrack0Dump(run);
    if (key == "6") return askDiskOnly(run, Command::wipeTrack0);
    return std::nullopt;
}

} // namespace

void track0ActionsMenu(Run& run) { runMenuLoop(run, track0Page, chooseTrack0Item); }

} // namespace vardock
