#include "menu/menu_rig.h"

namespace vardock::testing {

namespace {

const std::string executing = "EXECUTING : Vardock.exe";

} // namespace

MenuRig::MenuRig(const std::string& diskPresence) { run.state.diskPresence = diskPresence; }

std::vector<std::string> MenuRig::executed() const {
    std::vector<std::string> commands;
    for (const auto& line : rig.lines()) {
        if (line.rfind(executing, 0) == 0) commands.push_back(line.substr(executing.size()));
    }
    return commands;
}

std::vector<std::string> MenuRig::questions() const {
    std::vector<std::string> asked;
    for (const auto& screen : keyboard.seen) {
        if (screen.cursorRow() != 22) continue;
        const std::string row = screen.rowText(22);
        const std::string prompt = row.substr(0, row.find('\x10'));
        if (asked.empty() || asked.back() != prompt) asked.push_back(prompt);
    }
    return asked;
}

int MenuRig::selectionPrompts() const {
    int count = 0;
    for (const auto& screen : keyboard.seen) {
        if (screen.cursorRow() == 20 && textAt(screen, 20, 4, 2) == "\x10_") ++count;
    }
    return count;
}

std::string textAt(const Screen& screen, int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) text.push_back(static_cast<char>(screen.characterAt(row, c)));
    return text;
}

bool coloured(const Screen& screen, int row, int column, int count, int foreground, int background) {
    for (int c = column; c < column + count; ++c) {
        if (screen.cell(row, c).attribute != colorAttribute(foreground, background)) return false;
    }
    return true;
}

} // namespace vardock::testing
