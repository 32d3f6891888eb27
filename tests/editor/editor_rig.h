#pragma once
// A program run for the editor's screens: the keys come from a script, and the screen is
// photographed each time the program waits for a key, so that every prompt and message can be
// read back as it stood.
#include <string>
#include <vector>

#include "support/rig.h"

namespace vardock::testing {

inline const std::string escKey(1, keyEsc);
inline const std::string enterKey(1, keyEnter);

class WatchingKeyboard : public Keyboard {
public:
    WatchingKeyboard(ScriptedKeyboard& keys, const Screen& screen) : keys(keys), screen(screen) {}
    Key nextKey() override {
        shots.push_back(screen);
        return keys.nextKey();
    }
    std::vector<Screen> shots;

private:
    ScriptedKeyboard& keys;
    const Screen& screen;
};

inline std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct EditorRig {
    TestRig rig;
    WatchingKeyboard keyboard{rig.keyboard, rig.screen};
    Run run{Services{rig.disks, rig.files, rig.screen, keyboard, rig.clock, rig.shell}, "/EPT"};

    // One answer: the text followed by Enter.
    void answer(const std::string& text) {
        rig.keyboard.type(text);
        rig.keyboard.press(enterKey);
    }
    void press(const std::string& key) { rig.keyboard.press(key); }
    void type(const std::string& text) { rig.keyboard.type(text); }

    const std::vector<Screen>& shots() const { return keyboard.shots; }
    // Row r as it stood when the program asked for key number i (from 0), blanks cut off.
    std::string shotRow(std::size_t i, int r) const { return trimmed(keyboard.shots.at(i).rowText(r)); }
    std::string row(int r) const { return trimmed(rig.screen.rowText(r)); }
    // The message row at every wait for a key, in order.
    std::vector<std::string> messageRows() const {
        std::vector<std::string> rows;
        for (const auto& shot : keyboard.shots) rows.push_back(trimmed(shot.rowText(25)));
        return rows;
    }
    bool shownAtSomeKey(const std::string& text) const {
        for (const auto& row : messageRows()) {
            if (row == text) return true;
        }
        return false;
    }
};

} // namespace vardock::testing
