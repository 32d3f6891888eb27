#pragma once
// The terminal's modes, and their restoration on every way out: normal end, exceptions and
// the signals that end or stop the program.
namespace vardock::terminal {

// Remembers the terminal modes of standard input and output and installs the signal handlers
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT end the program after restoring; SIGTSTP restores, stops,
// and takes the program's modes back on SIGCONT).
void install(bool inputIsTerminal, bool outputIsTerminal);
// Keystrokes without echo and without waiting for a line end; Ctrl-C still raises SIGINT.
void enterRawInput();
// The input modes as they were at start.
void restoreInput();
// True once after the terminal has changed its size (SIGWINCH) or the program has been
// continued after a stop: the page is to be drawn again. The wait for a key wakes up for it.
bool takeRedrawRequest();
// Whether the alternate screen is on show, for restoring.
void noteAlternateScreen(bool on);
// Input modes, colours, cursor and the normal screen as they were at start.
void restoreAll();
// Writes all of the bytes to standard output.
void writeOutput(const char* data, unsigned long size);

} // namespace vardock::terminal
