#include "linux/linux_system.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <ctime>

#include "linux/linux_disks.h"
#include "linux/linux_files.h"
#include "linux/linux_keyboard.h"
#include "linux/linux_shell.h"
#include "linux/printable_text.h"
#include "linux/standard_streams.h"
#include "linux/terminal.h"
#include "ui/terminal_presenter.h"
#include "ui/cp437.h"
#include "ui/final_rows.h"

namespace vardock {

namespace {

class LinuxClock : public Clock {
public:
    Date today() override {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        return Date{local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
    }
};

void writeText(std::string_view text) { terminal::writeOutput(text.data(), text.size()); }

TerminalSize outputTerminalSize() {
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return TerminalSize{size.ws_col, size.ws_row};
}

// Causes are written once the terminal is given back, below everything else.
class StandardErrorReport : public FailureReport {
public:
    void systemCause(const FailureCause& cause) override {
        lines += "vardock: " + printableText(cause.name) + ": " + cause.reason + "\n";
    }
    void write() {
        streams::writeErr(lines);
        lines.clear();
    }

private:
    std::string lines;
};

} // namespace

struct LinuxSystem::Parts {
    Parts(const std::array<DiskBinding, 4>& bindings, bool readOnly, WriteSettings settings)
        : inputIsTerminal(isatty(STDIN_FILENO) == 1),
          outputIsTerminal(isatty(STDOUT_FILENO) == 1),
          disks(bindings, readOnly, settings),
          keyboard(STDIN_FILENO, inputIsTerminal),
          shell([this] { giveTerminal(); }, [this] { takeTerminal(); }, !outputIsTerminal) {
        terminal::install(inputIsTerminal, outputIsTerminal);
        if (outputIsTerminal) {
            terminalPresenter = std::make_unique<TerminalPresenter>(writeText, outputTerminalSize);
            terminalPresenter->onAlternateChange([](bool on) { terminal::noteAlternateScreen(on); });
            screen.addObserver(terminalPresenter.get());
            keyboard.onRedrawRequest([this] { screen.flush(); });
            keyboard.ignoreKeysWhile([this] { return terminalPresenter->showsSizeNotice(); });
        } else {
            rowsPresenter = std::make_unique<FinalRowsPresenter>([](std::string_view row) {
                writeText(cp437ToUtf8(row) + "\n");
            });
            screen.addObserver(rowsPresenter.get());
        }
    }

    void giveTerminal() {
        if (terminalPresenter) terminalPresenter->suspend(screen);
        terminal::restoreInput();
    }

    void takeTerminal() {
        if (terminalPresenter) terminalPresenter->resume(screen);
    }

    bool inputIsTerminal;
    bool outputIsTerminal;
    Screen screen;
    std::unique_ptr<TerminalPresenter> terminalPresenter;
    std::unique_ptr<FinalRowsPresenter> rowsPresenter;
    LinuxDisks disks;
    LinuxFiles files;
    LinuxKeyboard keyboard;
    LinuxClock clock;
    LinuxShell shell;
    StandardErrorReport failureReport;
    bool finished = false;
};

LinuxSystem::LinuxSystem(const std::array<DiskBinding, 4>& bindings, bool readOnly, WriteSettings settings)
    : parts(std::make_unique<Parts>(bindings, readOnly, settings)) {}

LinuxSystem::~LinuxSystem() {
    try {
        finish();
    } catch (...) {
        terminal::restoreAll();
    }
}

Services LinuxSystem::platform() {
    return Services{parts->disks, parts->files, parts->screen, parts->keyboard,
                    parts->clock, parts->shell, &parts->failureReport};
}

void LinuxSystem::keepUndoJournal(UndoJournalFile* journal) { parts->disks.setUndoJournal(journal); }

void LinuxSystem::finish() {
    if (parts->finished) return;
    parts->finished = true;
    parts->screen.finish();
    terminal::restoreAll();
    parts->failureReport.write();
}

} // namespace vardock
