#pragma once
// The items of the submenus, one row each: the key and its place on the page, the command,
// and the questions that build the command's request. The page is drawn from the rows, the
// key is looked up in them and the questions are asked from them.
#include <optional>
#include <span>
#include <string>

#include "menu/menu_frame.h"

namespace vardock {

// What an item asks after the disk.
enum class ThenAsk {
    nothing,       // the disk alone
    file,          // the item's file question
    targetType,    // BCK: a sector or a file; "A" is a free sector or the default name
    backupType,    // a backup sector or a backup file
    sourceType,    // the original, a backup sector or a backup file
    track0Source,  // the original track 0 or an image file
};

struct CommandItem {
    const char* key;
    int row;
    int column;
    Command command;
    MenuQuestion diskQuestion;
    ThenAsk then = ThenAsk::nothing;
    // For ThenAsk::file.
    MenuQuestion fileQuestion = {nullptr, 0};
    // PTM: an entry number and an attribute action after the source.
    bool attributePair = false;
};

// The page of a submenu: the title and a line for each item.
MenuPage commandPage(const std::string& title, std::span<const CommandItem> items);
// Runs the submenu until Esc at its selection.
void runCommandMenu(Run& run, const MenuPage& page, std::span<const CommandItem> items);
// Asks the item's questions; an empty answer, or a type that the item does not offer, ends
// the item without a command. The disk is lit up on the indicator while further questions
// follow it.
std::optional<MenuCommand> askCommandItem(Run& run, const CommandItem& item);

} // namespace vardock
