#include "menu/menu_frame.h"

#include "cmdline/commands.h"
#include "cmdline/driver.h"
#include "core/exit.h"
#include "ui/colors.h"
#include "ui/line_input.h"

namespace vardock {

namespace {

constexpr int frameWidth = 79;
constexpr int diskIndicatorColumn = 65;
constexpr int firstDiskDigitColumn = 74;
constexpr int keywordColumn = 65;
constexpr int selectionColumn = 4;
constexpr int selectionLength = 40;

const char* const footerText = "Backup and repair of the MBR and track 0 - read the manual first";

const char* const menuHelpLines[] = {
    "From the menu, select an option to use the menu interface,",
    "or type the Vardock commandline parameters to execute a command.",
    nullptr,  // the example line, with the keyword of the display command
    "or type '/?' to see the commandline helpscreen.",
    "",
    "Press 'Esc' to exit a menu, to abort input or to exit the program.",
    "",
    "Where Vardock asks you the following :",
    "- enter type, 'O' for original, 'S' for sector, 'F' for file -",
    "Original is the original MBR or track0 on the disk,",
    "Sector is the MBR backup on a backup sector,",
    "File is the MBR backup or track0 backup from a backup file.",
    "",
};

const char* const menuHelpClosingLines[] = {
    "",
    "Type '>xxx' where xxx is any DOS command you wish to run.",
    "After running the DOS command you will return to the Vardock menu.",
    "",
    "Type 'Vardock.exe /?' from the commandline to display",
    "how to use the program from the commandline.",
    "",
    "Vardock is free software under the GNU GPL, version 2 or later.",
    "Please read the manual for details on distribution",
    "and information on how to use Vardock.",
};

void drawRule(Screen& s, int row) {
    s.locate(row, 1);
    s.print(std::string(frameWidth, ruleCharacter));
}

// A bar of 79 blanks in 7 on 1 with the text from column 5.
void drawBar(Screen& s, int row, const std::string& text) {
    s.setAttribute(colors::bar);
    s.locate(row, 1);
    s.print(std::string(frameWidth, ' '));
    s.locate(row, 5);
    s.print(text);
    s.setAttribute(colors::normal);
}

void drawDiskDigit(Run& run, int disk, std::uint8_t presentColour, std::uint8_t absentColour) {
    run.screen.locate(menuTitleRow, firstDiskDigitColumn + disk);
    run.screen.printColored(std::string(1, static_cast<char>('0' + disk)),
                            run.state.presentDisks.test(static_cast<std::size_t>(disk)) ? presentColour : absentColour);
}

void drawMenuItem(Screen& s, const MenuItem& item) {
    s.locate(item.row, item.column);
    s.printColored(item.key, colors::bright);
    if (item.marked) {
        s.printColored(item.label.substr(0, 2), colors::emphasis);
        s.print(item.label.substr(2));
    } else {
        s.print(item.label);
    }
    s.endLine();
    if (!item.keyword.empty()) {
        s.locate(item.row, keywordColumn);
        s.printColored(item.keyword, colors::menuKeyword);
    }
}

const MenuItem* findItem(const MenuPage& page, const std::string& key) {
    for (const auto& item : page.items) {
        if (item.key == key) return &item;
    }
    return nullptr;
}

// True when the answer can stand as the value of one field of a command line: printable
// ASCII without the token separators "/" and space and without the ":" that ends a keyword.
// Any other answer could add, cut or change a token of the command the item runs.
bool fitsOneField(const std::string& answer) {
    for (char c : answer) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || c == '/' || c == ':') return false;
    }
    return true;
}

// Shows the command line on row 2, runs the command and waits on "Press a key to return to the
// menu", also after a command that validation rejected.
void runOnMenuPage(Run& run, const std::string& shownLine, const std::function<void()>& execute) {
    Screen& s = run.screen;
    s.setAttribute(colors::normal);
    s.clear();
    s.locate(2, 1);
    s.printLine("EXECUTING : Vardock.exe" + shownLine);
    try {
        execute();
    } catch (const CommandAborted&) {
        // The rejected command has shown its error block; the menu goes on below.
    }
    // The command's output stays on the menu's page until the key.
    s.setFullScreenPage(true);
    s.locate(1, 1);
    s.print(std::string(frameWidth, ' '));
    s.locate(1, 1);
    s.printColored("Press a key to return to the menu", colors::emphasis);
    waitKey(run);
}

} // namespace

MenuItem commandItem(std::string key, int row, int column, Command command) {
    const CommandSpec& entry = commandSpec(command);
    return {std::move(key), row, column, std::string(entry.menuLabel), entry.forBackupsToo,
            " (/" + std::string(entry.keyword) + ")"};
}

void drawMenuFrame(Run& run) {
    Screen& s = run.screen;
    s.setFullScreenPage(true);
    s.setAttribute(colors::normal);
    s.setMode(25);
    drawRule(s, 1);
    drawBar(s, 2, bannerText());
    drawRule(s, 3);
    drawRule(s, 21);
    drawRule(s, 23);
    drawBar(s, 24, footerText);
    drawRule(s, 25);
    s.locate(menuTitleRow, diskIndicatorColumn);
    s.print(" disks :      ");
    for (int disk = 0; disk < 4; ++disk) drawDiskDigit(run, disk, colors::diskPresent, colors::diskAbsent);
}

void highlightDisk(Run& run, DiskSelector disk) {
    for (int n = 0; n < diskCount; ++n) {
        if (disk.isAll() || disk.number() == n) drawDiskDigit(run, n, colors::diskChosen, colors::diskChosenAbsent);
    }
}

void clearMessageLine(Run& run) {
    run.screen.locate(menuMessageRow, 1);
    run.screen.print(std::string(frameWidth, ' '));
}

void showMenuHelp(Run& run) {
    Screen& s = run.screen;
    s.setAttribute(colors::normal);
    s.clear();
    for (const char* line : menuHelpLines) {
        s.printLine(line != nullptr ? std::string(line) : "Example: type '/" +
                                                              std::string(commandSpec(Command::displayMbr).keyword) +
                                                              " /DSK:0' from the menu to display the MBR on disk 0,");
    }
    s.print("Options marked '");
    s.printColored("-", colors::emphasis);
    s.printLine("' can be executed for original and backups.");
    for (const char* line : menuHelpClosingLines) s.printLine(line);
    s.locate(25, 68);
    s.print("press a key");
}

void runMenuCommandLine(Run& run, const std::string& commandLine) {
    runOnMenuPage(run, commandLine, [&run, &commandLine] { runCommandLine(run, commandLine); });
}

void runMenuCommand(Run& run, const MenuCommand& command) {
    runOnMenuPage(run, shownLine(command),
                  [&run, &command] { runRequest(run, [&command] { return command.readRequest(); }); });
}

void runDosCommand(Run& run, const std::string& command) {
    Screen& s = run.screen;
    // The command writes straight to the terminal, so the menu's page makes way for line
    // output on the terminal's normal screen; the next menu page takes the screen back.
    s.setFullScreenPage(false);
    s.setAttribute(colors::normal);
    s.clear();
    s.locate(1, 1);
    s.printColored("Running command : " + command, colors::emphasis);
    s.endLine();
    // The line is final: hand it on before the command writes below it.
    s.clear();
    s.flush();
    run.shell.run(command);
    s.locate(1, 1);
    s.printColored("Press a key to return to Vardock", colors::emphasis);
    waitKey(run);
}

void drawMenuPage(Run& run, const MenuPage& page) {
    Screen& s = run.screen;
    drawMenuFrame(run);
    s.locate(menuTitleRow, 8);
    s.printColored(page.title, colors::menuTitle);
    for (const auto& item : page.items) drawMenuItem(s, item);
}

std::string askQuestion(Run& run, const MenuQuestion& question) {
    clearMessageLine(run);
    const std::string answer = lineInput(run.screen, run.keyboard, question.prompt + std::string(1, promptArrow),
                                         question.maxLength, OnEsc::giveEmpty, menuMessageRow, 1);
    return fitsOneField(answer) ? answer : "";
}

void runMenuLoop(Run& run, const MenuPage& page, const MenuItemAction& chooseItem) {
    const std::string esc(1, keyEsc);
    for (bool leave = false; !leave;) {
        std::optional<MenuCommand> command;
        std::string commandLine;
        drawMenuPage(run, page);
        std::string asTyped;
        const std::string selection = lineInput(run.screen, run.keyboard, std::string(1, promptArrow),
                                                selectionLength, OnEsc::giveEscape, menuInputRow, selectionColumn,
                                                &asTyped);
        if (selection == "?") {
            showMenuHelp(run);
            waitKey(run);
        } else if (findItem(page, selection) != nullptr) {
            command = chooseItem(run, selection);
        } else if (selection == esc) {
            leave = true;
        } else if (!selection.empty() && selection[0] == '/') {
            commandLine = " " + selection;
        } else if (!selection.empty() && selection[0] == '>') {
            // The letters as typed: the command interpreter tells the cases apart.
            runDosCommand(run, asTyped.substr(1));
        }
        if (command) runMenuCommand(run, *command);
        if (!commandLine.empty()) runMenuCommandLine(run, commandLine);
    }
}

} // namespace vardock
