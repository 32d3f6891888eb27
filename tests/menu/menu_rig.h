#pragma once
// A menu-mode run on the doubles that keeps the screen as it stood each time the program
// asked for a key, so that a test can look at every page and question it went through.
#include <string>
#include <vector>

#include "frame/run.h"
#include "support/rig.h"

namespace vardock::testing {

class WatchingKeyboard : public Keyboard {
public:
    WatchingKeyboard(ScriptedKeyboard& keys, const Screen& screen) : keys(keys), screen(screen) {}
    std::vector<Screen> seen;
    Key nextKey() override {
        seen.push_back(screen);
        return keys.nextKey();
    }

private:
    ScriptedKeyboard& keys;
    const Screen& screen;
};

struct MenuRig {
    explicit MenuRig(const std::string& diskPresence = "1000");

    TestRig rig{""};
    WatchingKeyboard keyboard{rig.keyboard, rig.screen};
    Run run{Platform{rig.disks, rig.files, rig.screen, keyboard, rig.clock, rig.shell}, ""};

    // Each character is one key; "\r" is Enter, "\x1b" Esc. When the keys run out every
    // further key is Esc.
    void type(const std::string& keys) { rig.keyboard.type(keys); }
    // The command lines handed to the driver, from the "EXECUTING : Vardock.exe" rows.
    std::vector<std::string> executed() const;
    // The questions asked on the message line, in order, without the arrow.
    std::vector<std::string> questions() const;
    // How often the selection prompt of a menu waited for input.
    int selectionPrompts() const;
    // The screen when the program asked for its first key.
    const Screen& firstPage() const { return keyboard.seen.at(0); }
};

// The text of count cells from (row, column).
std::string textAt(const Screen& screen, int row, int column, int count);
// True when every one of count cells from (row, column) has the colours.
bool coloured(const Screen& screen, int row, int column, int count, int foreground, int background);

} // namespace vardock::testing
