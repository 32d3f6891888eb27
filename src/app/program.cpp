/*
 * Carries a process from its start to an exit code. runProgram loops over passes: each builds a
 * new Run, and mainFlow reads the disks' first sectors, runs the command or the menu and returns
 * the code. Failures arrive as exceptions, and errorTrap turns a RuntimeFailure into an end or
 * another pass. What a pass left in its Run is dropped before the next one, while the Services
 * object is shared by all passes.
 */
#include "app/program.h"

#include "cmdline/driver.h"
#include "core/exit.h"
#include "disk/sector_access.h"
#include "menu/menus.h"
#include "ui/colors.h"

namespace vardock {

namespace {

// A failure that the program can report in plain words: level goes to raiseExitLevel in command
// line mode, and lines follow the "! Error" heading.
struct TrapMessage {
    int number;
    std::uint8_t level;
    std::vector<std::string> lines;
};

// The table is a function-local static, built at the first call and kept until the process ends,
// so the pointers that recoverable returns stay valid.
const std::vector<TrapMessage>& trapMessages() {
    static const std::vector<TrapMessage> messages = {
        {failureNumber(FileError::notFound), 1, {"  Bad filename (file not found)"}},
        {failureNumber(FileError::badName), 1, {"  Bad filename (invalid characters)"}},
        {failureNumber(FileError::pathNotFound), 1, {"  Bad filename"}},
        {failureNumber(FileError::permissionDenied), 2,
         {"  (target)file is read-only", "  Check the attributes of the target file or the VARDOCK.DMP file"}},
        {failureNumber(FileError::inputPastEnd), 1, {"  (target)file is corrupt"}},
    };
    return messages;
}

// Null means that the table has no row for the number, which errorTrap takes as unrecoverable.
const TrapMessage* recoverable(int number) {
    for (const auto& m : trapMessages()) {
        if (m.number == number) return &m;
    }
    return nullptr;
}

void printUnrecoverable(Run& run, const RuntimeFailure& failure) {
    Screen& s = run.screen;
    // The block starts on a line of its own, whatever was being printed when the failure came.
    if (s.cursorColumn() != 1) s.endLine();
    s.printLine("Vardock has encountered an unrecoverable error and has aborted");
    s.printLine("When asking for support please include the information below");
    s.printLine("Check the manual or the helpscreen for contact information");
    s.endLine();
    s.printLine("Error details :");
    s.endLine();
    s.printLine("Errorcode  : " + std::to_string(failure.number));
    s.printLine("Erroradres : " + std::to_string(failure.place));
    s.endLine();
}

// The system's reason for the failure, where the file services know it, goes beside the
// message, recoverable or not.
void reportSystemCause(Run& run, const RuntimeFailure& failure) {
    if (run.failureReport == nullptr) return;
    const std::optional<FailureCause> cause = run.files.lastFailureCause();
    // The last cause may belong to another error, so it is passed on only when its number is that
    // of this failure.
    if (cause && failureNumber(cause->error) == failure.number) run.failureReport->systemCause(*cause);
}

} // namespace

TrapOutcome errorTrap(Run& run, const RuntimeFailure& failure, int& exitCode) {
    const TrapMessage* message = recoverable(failure.number);
    if (message == nullptr) {
        // The details have to outlast the process: a full-screen page vanishes with it.
        run.screen.setFullScreenPage(false);
        printUnrecoverable(run, failure);
        reportSystemCause(run, failure);
        exitCode = 4;
        return TrapOutcome::end;
    }
    reportSystemCause(run, failure);
    Screen& s = run.screen;
    s.setAttribute(colors::error);
    s.endLine();
    s.printLine("! Error");
    s.setAttribute(colors::normal);
    for (const auto& line : message->lines) s.printLine(line);
    if (commandLineMode(run)) {
        s.printLine("  Type 'Vardock.exe /?' for help");
        s.endLine();
        s.printLine("  abort");
        raiseExitLevel(run, message->level);
        exitCode = reportExitLevel(run);
        return TrapOutcome::end;
    }
    // The 79 blanks wipe old text from row 1, and the second locate puts the prompt at its start.
    s.locate(1, 1);
    s.print(std::string(79, ' '));
    s.locate(1, 1);
    s.printColored("Press a key to continue", colors::emphasis);
    waitKey(run);
    return TrapOutcome::restart;
}

namespace {

std::string withoutLeadingSpaces(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Start-up, one command or the menu, and the normal end. Returns the exit code.
int mainFlow(Run& run) {
    initRunState(run);
    if (commandLineMode(run)) {
        runCommandLine(run, run.commandTail);
    } else {
        mainMenu(run);
        run.screen.setFullScreenPage(false);
        run.screen.clear();
    }
    run.screen.printLine("End");
    return commandLineMode(run) ? reportExitLevel(run) : 0;
}

} // namespace

void initRunState(Run& run) {
    run.state.presentDisks.reset();
    // A disk counts as present when the read returns status 0; the bytes are not looked at, so a
    // blank disk is present too.
    for (int disk = 0; disk < diskCount; ++disk) {
        SectorRead mbr = readSector(run.disks, Drive::ofDisk(disk), 0, 0, 1);
        run.state.presentDisks.set(static_cast<std::size_t>(disk), mbr.status == 0);
    }
}

int runProgram(Services& platform, const std::string& commandTail) {
    const std::string tail = withoutLeadingSpaces(commandTail);
    for (bool restart = false;; restart = true) {
        if (restart) platform.disks.reopen();
        // Run stands outside the try so that the handlers can still use its screen and files. The
        // tail is the same in every pass, but errorTrap asks for a restart only outside command
        // line mode, so a failed command is not run again.
        Run run(platform, tail);
        try {
            return mainFlow(run);
        } catch (const ProgramEnd& end) {
            return end.exitCode;
        } catch (const CommandAborted&) {
            // A rejected command that no menu caught: it ends the run as a rejection does.
            return 1;
        } catch (const RuntimeFailure& failure) {
            int exitCode = 0;
            if (errorTrap(run, failure, exitCode) == TrapOutcome::end) return exitCode;
        }
    }
}

} // namespace vardock
