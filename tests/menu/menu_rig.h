#pragma once
// A menu-mode run on the doubles that keeps the screen as it stood each time the program
// asked for a key, so that a test can look at every page and question it went through.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/run.h"
#include "support/rig.h"

namespace vardock::testing::menus {

class WatchingKeyboard : public Keyboard {
public:
    WatchingKeyboard(ScriptedKeyboard& keys, const Screen& screen) : keys(keys), screen(screen) {}
    std::vector<Screen> seen;
    // Called with the screen before each key is given, to change the world meanwhile.
    std::function<void(const Screen&)> beforeKey;
    Key nextKey() override {
        seen.push_back(screen);
        if (beforeKey) beforeKey(screen);
        return keys.nextKey();
    }

private:
    ScriptedKeyboard& keys;
    const Screen& screen;
};

struct MenuRig {
    // presence: one character per disk 0 to 3, "1" for a disk that is present.
    explicit MenuRig(const std::string& presence = "1000");

    TestRig rig{""};
    WatchingKeyboard keyboard{rig.keyboard, rig.screen};
    Run run{Services{rig.disks, rig.files, rig.screen, keyboard, rig.clock, rig.shell}, ""};

    // Each character is one key; "\r" is Enter, "\x1b" Esc. When the keys run out every
    // further key is Esc.
    void type(const std::string& keys) { rig.keyboard.type(keys); }
    // The command lines handed to the driver, from the "EXECUTING : Vardock.exe" rows (as
    // printed lines, without trailing blanks).
    std::vector<std::string> executed() const;
    // The questions asked on the message line, in order, without the arrow.
    std::vector<std::string> questions() const;
    // How often the selection prompt of a menu waited for input.
    int selectionPrompts() const;
    // The screen when the program asked for its first key.
    const Screen& firstPage() const { return keyboard.seen.at(0); }
};

// One pass through a submenu: the selection, the answers typed at its questions (each ended
// with Enter), the questions it should ask and the command line it should run ("" none).
struct MenuCase {
    std::string selection;
    std::vector<std::string> answers;
    std::vector<std::string> questions;
    std::string command;
};

// The keys of a case: the selection and each answer, each followed by Enter.
std::string keysOf(const MenuCase& c);
// Runs a menu until it returns. An action that ends in the error trap ends it early, once its
// command line has been shown.
void runMenu(MenuRig& m, void (*menu)(Run&));

// Runs each case in a fresh menu: the questions asked and the one command line run (none
// when the case's command is empty), and the menu drawn again afterwards.
void expectCases(void (*menu)(Run&), const std::vector<MenuCase>& cases);
// Ends each case at each of its questions, by Esc after a typed character and by Enter on an
// empty field: nothing runs and the menu is drawn again.
void expectAbandonedAtEveryQuestion(void (*menu)(Run&), const std::vector<MenuCase>& cases);

// How a menu item should look: its key in white, the label (its " -" in yellow when marked)
// and the keyword in blue at column 65.
struct ItemLook {
    int row;
    int column;
    std::string key;
    std::string label;
    bool marked;
    std::string keyword;
};
::testing::AssertionResult showsItem(const Screen& screen, const ItemLook& item);
// The title in cyan at (3, 8), the items, blank rows 4 to 19 elsewhere, and the empty
// selection field at (20, 4).
::testing::AssertionResult showsMenu(const Screen& screen, const std::string& title,
                                     const std::vector<ItemLook>& items);

// The text of count cells from (row, column).
std::string textAt(const Screen& screen, int row, int column, int count);
// True when every one of count cells from (row, column) has the colours.
bool coloured(const Screen& screen, int row, int column, int count, int foreground, int background);

} // namespace vardock::testing::menus
