#include "linux/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/ending_signals.h"
#include "linux/pending_removal.h"
#include "linux/standard_streams.h"

namespace vardock::terminal {

namespace {

// Shared with the signal handlers; written only outside them or before they are installed.
struct termios savedInput;
volatile sig_atomic_t inputSaved = 0;
volatile sig_atomic_t rawInput = 0;
volatile sig_atomic_t outputTerminal = 0;
volatile sig_atomic_t alternateScreen = 0;
volatile sig_atomic_t redrawRequested = 0;

struct termios rawModes() {
    struct termios raw = savedInput;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void writeRaw(const char* text) { writeOutput(text, std::strlen(text)); }

// Async-signal-safe: write and tcsetattr only.
void restoreForSignal() {
    if (inputSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
    if (outputTerminal) {
        writeRaw("\x1b[0m\x1b[?25h");
        if (alternateScreen) writeRaw("\x1b[?1049l");
        else writeRaw("\r\n");
    }
}

void endBySignal(int signalNumber) {
    const int savedErrno = errno;
    pendingRemoval::removeForSignal();
    restoreForSignal();
    // End by the signal itself, so that the caller sees how the program ended.
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    // Should the default action not end the process, end it as an interrupted program does.
    errno = savedErrno;
    _exit(128 + signalNumber);
}

void stopBySignal(int) {
    const int savedErrno = errno;
    const bool wasRaw = rawInput != 0;
    const bool wasAlternate = alternateScreen != 0;
    if (inputSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
    if (outputTerminal) {
        writeRaw("\x1b[0m\x1b[?25h");
        if (wasAlternate) writeRaw("\x1b[?1049l");
    }
    signal(SIGTSTP, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &only, nullptr);
    // Continued.
    signal(SIGTSTP, stopBySignal);
    if (wasRaw && inputSaved) {
        const struct termios raw = rawModes();
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    if (outputTerminal && wasAlternate) writeRaw("\x1b[?1049h");
    // The alternate screen comes back empty: the wait for a key draws the page again.
    redrawRequested = 1;
    errno = savedErrno;
}

void noteSizeChange(int) { redrawRequested = 1; }

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int other : endingSignals::caught) sigaddset(&action.sa_mask, other);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

void writeOutput(const char* data, unsigned long size) { streams::writeOut(data, size); }

void install(bool inputIsTerminal, bool outputIsTerminal) {
    outputTerminal = outputIsTerminal ? 1 : 0;
    if (inputIsTerminal && tcgetattr(STDIN_FILENO, &savedInput) == 0) inputSaved = 1;
    for (int signalNumber : endingSignals::caught) {
        struct sigaction current {};
        // A signal that the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        installHandler(signalNumber, endBySignal);
    }
    if (inputSaved || outputTerminal) installHandler(SIGTSTP, stopBySignal);
    // A resized terminal gets its page drawn again (poll is never restarted, so the wait for a
    // key wakes up; every other call goes on).
    if (outputTerminal) installHandler(SIGWINCH, noteSizeChange);
}

bool takeRedrawRequest() {
    if (!redrawRequested) return false;
    redrawRequested = 0;
    return true;
}

void enterRawInput() {
    if (!inputSaved || rawInput) return;
    const struct termios raw = rawModes();
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawInput = 1;
}

void restoreInput() {
    if (!inputSaved || !rawInput) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
    rawInput = 0;
}

void noteAlternateScreen(bool on) { alternateScreen = on ? 1 : 0; }

void restoreAll() {
    restoreInput();
    if (outputTerminal) {
        writeRaw("\x1b[0m\x1b[?25h");
        if (alternateScreen) writeRaw("\x1b[?1049l");
        alternateScreen = 0;
    }
}

} // namespace vardock::terminal
