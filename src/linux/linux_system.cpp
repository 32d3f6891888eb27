/*
 * Joins the disks and files of a set-up with a screen, keyboard, clock and shell of its own and
 * hands them out as one set of services. On construction it chooses how pages leave the program:
 * drawn in place on a terminal that can address its cursor, as converted rows on other shown
 * output, or not at all when the output is hidden. A shell command is bracketed by giving the
 * terminal up and taking it back. Failure causes gather in memory during the run, and finishing
 * brings the screen up to date, restores the terminal and then writes them to standard error.
 */
#include "linux/linux_system.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "linux/disk_failure_cause.h"
#include "linux/linux_disks.h"
#include "linux/linux_files.h"
#include "linux/linux_keyboard.h"
#include "linux/linux_shell.h"
#include "core/printable_text.h"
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
        // tm counts months from 0 and years from 1900, so tm_mon 0, tm_mday 5, tm_year 124 becomes
        // Date{1, 5, 2024}.
        return Date{local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
    }
};

void writeText(std::string_view text) { terminal::writeOutput(text.data(), text.size()); }

TerminalSize outputTerminalSize() {
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return TerminalSize{size.ws_col, size.ws_row};
}

// Where the terminal turns a line feed into CR LF itself (the usual), a line ends with "\n".
std::string terminalLineEnd() {
    struct termios modes {};
    if (tcgetattr(STDOUT_FILENO, &modes) != 0) return "\n";
    // ONLCR takes effect only while OPOST is on, so both bits are needed before a bare line feed
    // will do.
    const bool crlf = (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
    return crlf ? "\n" : "\r\n";
}

// Causes are written once the terminal is given back, below everything else.
class StandardErrorReport : public FailureReport {
public:
    explicit StandardErrorReport(const LinuxDisks& disks, const std::array<DiskBinding, 4>& bindings)
        : disks(disks), bindings(bindings) {}
    void systemCause(const FailureCause& cause) override {
        // Unlike the other reports, this one is not checked for repeats: the same cause reported
        // twice gives two lines.
        lines += "vardock: " + printableText(cause.name) + ": " + cause.reason + "\n";
    }
    void refusalCause(const std::string& text) override { addOnce("vardock: " + text); }
    void notice(const std::string& text) override { addOnce("vardock: " + text); }
    void diskFailed(int disk, DiskRequest request) override {
        if (disk < 0 || disk >= static_cast<int>(bindings.size())) return;
        // The disk's state is read at the moment of the failure, not when the lines are written.
        const DiskStanding standing{disk, bindings[static_cast<std::size_t>(disk)].path, disks.present(disk),
                                    disks.openError(disk), disks.readOnlyRun()};
        addOnce(diskFailureLine(standing, request));
    }
    void write() {
        streams::writeErr(lines);
        lines.clear();
    }

private:
    void addOnce(const std::string& line) {
        // Line feeds around both texts make this a whole-line comparison: with "vardock: ab"
        // already held, "vardock: a" is still added, while a second "vardock: ab" is not.
        if (!line.empty() && ("\n" + lines).find("\n" + line + "\n") == std::string::npos) lines += line + "\n";
    }

    // Held by reference, so the disks must outlive the report; the bindings are a copy.
    const LinuxDisks& disks;
    std::array<DiskBinding, 4> bindings;
    std::string lines;
};

} // namespace

bool terminalAddressesCursor(const char* term) {
    if (term == nullptr || *term == '\0') return false;
    return std::strcmp(term, "dumb") != 0 && std::strcmp(term, "unknown") != 0;
}

bool colorsWanted(ColorChoice choice, const char* noColor) {
    if (choice == ColorChoice::always) return true;
    if (choice == ColorChoice::never) return false;
    // An empty NO_COLOR counts as unset.
    return noColor == nullptr || *noColor == '\0';
}

struct LinuxSystem::Parts {
    Parts(DiskSetup& setup, ColorChoice color, ScreenOutput output)
        : inputIsTerminal(isatty(STDIN_FILENO) == 1),
          outputIsTerminal(output == ScreenOutput::shown && isatty(STDOUT_FILENO) == 1 &&
                           terminalAddressesCursor(std::getenv("TERM"))),
          disks(setup.disks()),
          files(setup.files()),
          // Keys typed on a terminal whose output goes to a pipe or a file (| less): the
          // typist does not see the pages.
          keyboard(STDIN_FILENO, inputIsTerminal,
                   output == ScreenOutput::shown && (!inputIsTerminal || isatty(STDOUT_FILENO) == 1)),
          shell([this] { giveTerminal(); }, [this] { takeTerminal(); }, !outputIsTerminal),
          failureReport(disks, setup.bindings()) {
        // The input modes saved here are the ones restored later; until they are saved,
        // enterRawInput does nothing.
        terminal::install(inputIsTerminal, outputIsTerminal);
        if (outputIsTerminal) {
            terminalPresenter = std::make_unique<TerminalPresenter>(
                writeText, outputTerminalSize,
                TerminalStyle{colorsWanted(color, std::getenv("NO_COLOR")), terminalLineEnd()});
            // The signal handlers and restoreAll leave the alternate screen only when it has been
            // noted as on.
            terminalPresenter->onAlternateChange([](bool on) { terminal::noteAlternateScreen(on); });
            screen.addObserver(terminalPresenter.get());
            keyboard.onRedrawRequest([this] { screen.flush(); });
            keyboard.ignoreKeysWhile([this] { return terminalPresenter->showsSizeNotice(); });
        } else if (output == ScreenOutput::shown) {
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
        // Raw input is not switched back on here: giveTerminal cleared it, and it stays off until
        // the next enterRawInput.
        if (terminalPresenter) terminalPresenter->resume(screen);
    }

    // Members are initialised in this order: the keyboard, shell and failure report are built from
    // the flags and disks declared above them.
    bool inputIsTerminal;
    bool outputIsTerminal;
    Screen screen;
    std::unique_ptr<TerminalPresenter> terminalPresenter;
    std::unique_ptr<FinalRowsPresenter> rowsPresenter;
    LinuxDisks& disks;
    LinuxFiles& files;
    LinuxKeyboard keyboard;
    LinuxClock clock;
    LinuxShell shell;
    StandardErrorReport failureReport;
    bool finished = false;
};

LinuxSystem::LinuxSystem(DiskSetup& setup, ColorChoice color, ScreenOutput output)
    : parts(std::make_unique<Parts>(setup, color, output)) {}

LinuxSystem::~LinuxSystem() {
    try {
        finish();
    } catch (...) {
        // No exception may leave a destructor, so a failed finish still ends with the terminal
        // restored.
        terminal::restoreAll();
    }
}

Services LinuxSystem::platform() {
    Services services{parts->disks, parts->files, parts->screen, parts->keyboard,
                      parts->clock, parts->shell, &parts->failureReport};
    // The result points at the set-up's disks and this object's report, so it must not be used
    // after either is gone.
    services.signatureProbe = &parts->disks;
    return services;
}

void LinuxSystem::finish() {
    // Only the first call acts, so the destructor adds nothing after an explicit finish.
    if (parts->finished) return;
    parts->finished = true;
    parts->screen.finish();
    terminal::restoreAll();
    parts->failureReport.write();
}

} // namespace vardock
