/*
 * Turns the rows of a submenu table into a drawn page and, once a key is chosen, into a command.
 * runCommandMenu gives the common loop a callback that looks the key up in the same rows and
 * passes the match to askCommandItem. That asks for the disk, then the source, then the attribute
 * pair, and collects the answers in one MenuCommandBuilder. A step that fails drops the builder,
 * so a partly answered item yields no command.
 */
#include "menu/menu_items.h"

#include "menu/menu_questions.h"

namespace vardock {

namespace {

// A sector number answered; for a target "A" is a free sector. False when the answer is empty.
bool askSector(Run& run, bool target, MenuCommandBuilder& command) {
    const std::string answer = askQuestion(run, target ? askTargetSector : askBackupSector);
    // For a backup sector "A" has no special meaning and goes on as typed; the range named in the
    // prompt is not checked here.
    if (target && answer == "A") command.autoSector();
    else if (!answer.empty()) command.sector(answer);
    return !answer.empty();
}

// A file name answered; for a target "A" is the default name. False when the answer is empty.
bool askFile(Run& run, const MenuQuestion& question, bool target, MenuCommandBuilder& command) {
    const std::string answer = askQuestion(run, question);
    // Without a target, "A" is an ordinary file name of one letter.
    if (target && answer == "A") command.defaultFile();
    else if (!answer.empty()) command.file(answer);
    return !answer.empty();
}

const MenuQuestion& typeQuestion(ThenAsk then) {
    switch (then) {
    case ThenAsk::targetType: return askTargetType;
    case ThenAsk::backupType: return askBackupType;
    case ThenAsk::track0Source: return askTrack0SourceType;
    // Serves sourceType; askSource has already returned for nothing and file.
    default: return askSourceType;
    }
}

// The MBR, backup or file that the item works on. False when the item is abandoned.
bool askSource(Run& run, const CommandItem& item, MenuCommandBuilder& command) {
    if (item.then == ThenAsk::nothing) return true;
    if (item.then == ThenAsk::file) return askFile(run, item.fileQuestion, false, command);
    const bool target = item.then == ThenAsk::targetType;
    const std::string type = askQuestion(run, typeQuestion(item.then));
    const bool offersOriginal = item.then == ThenAsk::sourceType || item.then == ThenAsk::track0Source;
    // The original needs no further answer, so the command gets neither sector nor file. At a
    // target or backup question "O" is not offered and ends the item.
    if (type == "O") return offersOriginal;
    if (type == "S" && item.then != ThenAsk::track0Source) return askSector(run, target, command);
    if (type == "F") return askFile(run, target ? askTargetFile : askBackupFile, target, command);
    return false;
}

// PTM's one pair: the entry number, then the action letter.
bool askAttributePair(Run& run, MenuCommandBuilder& command) {
    const std::string entry = askQuestion(run, askEntryNumber);
    if (entry.empty()) return false;
    const std::string action = askQuestion(run, askAttributeAction);
    if (action.empty()) return false;
    // The letter goes first: entry "2" and action "H" give "H2".
    command.attributePairs(action + entry);
    return true;
}

const CommandItem* findCommandItem(std::span<const CommandItem> items, const std::string& key) {
    for (const auto& item : items) {
        if (item.key == key) return &item;
    }
    return nullptr;
}

} // namespace

MenuPage commandPage(const std::string& title, std::span<const CommandItem> items) {
    MenuPage page{title, {}};
    for (const auto& item : items) page.items.push_back(commandItem(item.key, item.row, item.column, item.command));
    return page;
}

void runCommandMenu(Run& run, const MenuPage& page, std::span<const CommandItem> items) {
    // The span is captured by value, which copies the view and not the rows, so the table must
    // outlive the loop.
    runMenuLoop(run, page, [items](Run& run, const std::string& key) -> std::optional<MenuCommand> {
        const CommandItem* item = findCommandItem(items, key);
        if (item == nullptr) return std::nullopt;
        return askCommandItem(run, *item);
    });
}

std::optional<MenuCommand> askCommandItem(Run& run, const CommandItem& item) {
    const std::string disk = askQuestion(run, item.diskQuestion);
    if (disk.empty()) return std::nullopt;
    MenuCommandBuilder command(item.command);
    command.disk(disk);
    if (item.then != ThenAsk::nothing) {
        // Text that is no disk selector leaves the indicator alone, and the questions go on.
        if (const std::optional<DiskSelector> selector = DiskSelector::fromText(disk)) highlightDisk(run, *selector);
    }
    if (!askSource(run, item, command)) return std::nullopt;
    if (item.attributePair && !askAttributePair(run, command)) return std::nullopt;
    return command.build();
}

} // namespace vardock
