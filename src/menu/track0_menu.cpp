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
std::string askDiskAndFile(Run& run, const char* commandStart, const MenuQuestion& diskQuestion,
                           const MenuQuestion& fileQuestion) {
    const std::string disk = askQuestion(run, diskQuestion);
    if (disk.empty()) return "";
    highlightDisk(run, disk);
    const std::string file = askQuestion(run, fileQuestion);
    return file.empty() ? "" : commandStart + disk + " /fil:" + file;
}

std::string askDiskOnly(Run& run, const char* commandStart) {
    const std::string disk = askQuestion(run, askDisk);
    return disk.empty() ? "" : commandStart + disk;
}

// The dump reads track 0 of the disk itself ("O") or an image file ("F").
std::string askTrack0Dump(Run& run) {
    const std::string disk = askQuestion(run, askDisk);
    if (disk.empty()) return "";
    highlightDisk(run, disk);
    const std::string type = askQuestion(run, askTrack0SourceType);
    if (type == "O") return " /dt0 /dsk:" + disk;
    if (type != "F") return "";
    const std::string file = askQuestion(run, askBackupFile);
    return file.empty() ? "" : " /dt0 /dsk:" + disk + " /fil:" + file;
}

std::string chooseTrack0Item(Run& run, const std::string& key) {
    if (key == "1") return askDiskAndFile(run, " /st0 /dsk:", askSourceDiskOrAll, askTargetFilename);
    if (key == "2") return askDiskAndFile(run, " /rt0 /dsk:", askDisk, askBackupFile);
    if (key == "3") return askDiskAndFile(run, " /vt0 /dsk:", askDisk, askBackupFile);
    if (key == "4") return askDiskOnly(run, " /ct0 /dsk:");
    if (key == "5") return askTrack0Dump(run);
    if (key == "6") return askDiskOnly(run, " /wt0 /dsk:");
    return "";
}

} // namespace

void track0ActionsMenu(Run& run) { runMenuLoop(run, track0Page, chooseTrack0Item); }

} // namespace vardock
