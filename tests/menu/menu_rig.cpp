/*
 * Plays scripted keys through a menu and works out afterwards what happened. The questions and the
 * number of waits are read from the screens the keyboard saved at each key; the commands are read
 * from the printed lines. The case runners build a new MenuRig for each run, so no disk, file or
 * screen state passes from one to the next. The checks on a menu's look compare whole rows, so
 * stray text fails as well as missing text.
 */
#include "menu/menu_rig.h"

#include "core/exit.h"

namespace vardock::testing::menus {

namespace {

const std::string executing = "EXECUTING : Vardock.exe";

} // namespace

MenuRig::MenuRig(const std::string& presence) {
    // presence must hold at least four characters. The run's own record of disks and the simulated
    // disks are set together so that they agree: "1010" gives disks 0 and 2 in both.
    for (int n = 0; n < 4; ++n) {
        const bool present = presence[static_cast<std::size_t>(n)] == '1';
        run.state.presentDisks.set(static_cast<std::size_t>(n), present);
        if (present) rig.disks.addDisk(n);
    }
}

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
        // A question is seen again at each key typed into it: "10" and Enter give three screens
        // but one entry. The same question asked twice running would count once too.
        if (asked.empty() || asked.back() != prompt) asked.push_back(prompt);
    }
    return asked;
}

int MenuRig::selectionPrompts() const {
    int count = 0;
    for (const auto& screen : keyboard.seen) {
        // The '_' right after the arrow marks an empty field, so the screens saved while a
        // selection is being typed are not counted.
        if (screen.cursorRow() == 20 && textAt(screen, 20, 4, 2) == "\x10_") ++count;
    }
    return count;
}

std::string keysOf(const MenuCase& c) {
    std::string keys = c.selection + "\r";
    for (const auto& answer : c.answers) keys += answer + "\r";
    return keys;
}

void runMenu(MenuRig& m, void (*menu)(Run&)) {
    try {
        menu(m.run);
    } catch (const RuntimeFailure&) {
    }
}

void expectCases(void (*menu)(Run&), const std::vector<MenuCase>& cases) {
    for (const auto& c : cases) {
        MenuRig m;
        const std::string keys = keysOf(c);
        m.type(keys);
        runMenu(m, menu);
        EXPECT_EQ(m.questions(), c.questions) << keys;
        std::vector<std::string> expected;
        // The printed row loses its trailing blanks.
        if (!c.command.empty()) expected.push_back(c.command.substr(0, c.command.find_last_not_of(' ') + 1));
        EXPECT_EQ(m.executed(), expected) << keys;
        // One wait at the start and one after the item; a failure that ended the menu early would
        // leave the count at 1.
        EXPECT_EQ(m.selectionPrompts(), 2) << keys;
    }
}

void expectAbandonedAtEveryQuestion(void (*menu)(Run&), const std::vector<MenuCase>& cases) {
    for (const auto& c : cases) {
        for (std::size_t asked = 0; asked < c.answers.size(); ++asked) {
            for (const char* end : {"9\x1b", "\r"}) {
                MenuRig m;
                std::string keys = c.selection + "\r";
                // For selection "1", answers "0", "S", "5" and asked at 1, the keys are 1, Enter,
                // 0, Enter and then one of the two endings, so two questions are seen.
                for (std::size_t a = 0; a < asked; ++a) keys += c.answers[a] + "\r";
                m.type(keys + end);
                runMenu(m, menu);
                EXPECT_TRUE(m.executed().empty()) << keys;
                EXPECT_EQ(m.questions().size(), asked + 1) << keys;
                EXPECT_EQ(m.selectionPrompts(), 2) << keys;
            }
        }
    }
}

::testing::AssertionResult showsItem(const Screen& s, const ItemLook& item) {
    const int labelColumn = item.column + static_cast<int>(item.key.size());
    const int labelEnd = labelColumn + static_cast<int>(item.label.size());
    std::string expected(80, ' ');
    // Columns count from 1 and string positions from 0: key "10" at column 4 goes to position 3,
    // its label at column 6 to position 5.
    expected.replace(static_cast<std::size_t>(item.column - 1), item.key.size(), item.key);
    expected.replace(static_cast<std::size_t>(labelColumn - 1), item.label.size(), item.label);
    if (!item.keyword.empty()) expected.replace(64, item.keyword.size(), item.keyword);
    if (s.rowText(item.row) != expected) {
        return ::testing::AssertionFailure() << "row " << item.row << " is '" << s.rowText(item.row) << "'";
    }
    if (!coloured(s, item.row, item.column, static_cast<int>(item.key.size()), 15, 0)) {
        return ::testing::AssertionFailure() << "key of row " << item.row << " not white";
    }
    // Covers the " -" that opens a marked label. For other labels the length is 0, and coloured
    // passes an empty stretch without looking at a cell.
    const int dash = item.marked ? 2 : 0;
    if (!coloured(s, item.row, labelColumn, dash, 14, 0) ||
        !coloured(s, item.row, labelColumn + dash, labelEnd - labelColumn - dash, 7, 0)) {
        return ::testing::AssertionFailure() << "label colours of row " << item.row;
    }
    if (!item.keyword.empty() && !coloured(s, item.row, 65, static_cast<int>(item.keyword.size()), 1, 0)) {
        return ::testing::AssertionFailure() << "keyword of row " << item.row << " not blue";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsMenu(const Screen& s, const std::string& title, const std::vector<ItemLook>& items) {
    if (textAt(s, 3, 7, static_cast<int>(title.size()) + 2) != "\xC4" + title + "\xC4" ||
        !coloured(s, 3, 8, static_cast<int>(title.size()), 3, 0)) {
        return ::testing::AssertionFailure() << "title: '" << s.rowText(3) << "'";
    }
    for (int row = 4; row <= 19; ++row) {
        const ItemLook* item = nullptr;
        for (const auto& i : items) {
            if (i.row == row) item = &i;
        }
        if (item == nullptr && s.rowText(row) != std::string(80, ' ')) {
            return ::testing::AssertionFailure() << "row " << row << " is not empty";
        }
        if (item != nullptr) {
            auto shown = showsItem(s, *item);
            if (!shown) return shown;
        }
    }
    // Three blanks, the arrow and '_' in columns 4 and 5, then 75 blanks make up the 80 columns,
    // with the cursor just behind the mark.
    if (s.rowText(20) != "   \x10_" + std::string(75, ' ') || s.cursorRow() != 20 || s.cursorColumn() != 6) {
        return ::testing::AssertionFailure() << "selection field: '" << s.rowText(20) << "'";
    }
    return ::testing::AssertionSuccess();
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

} // namespace vardock::testing::menus
