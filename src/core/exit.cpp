/*
 * Holds the ways a command or the whole program ends early, each by throwing: ProgramEnd,
 * CommandAborted or RuntimeFailure. The exit level is kept in the run's state until exitProgram
 * reports and throws it, and file errors become failure numbers on their way out.
 */
#include "core/exit.h"

namespace vardock {

bool commandLineMode(const Run& run) { return !run.commandTail.empty(); }

// The level only rises: 1 raised after 2 leaves 2.
void raiseExitLevel(Run& run, std::uint8_t level) {
    if (level > run.state.exitLevel) run.state.exitLevel = level;
}

int reportExitLevel(Run& run) {
    if (run.state.exitLevel > 0) {
        run.screen.printLine("- Exit errorlevel is " + std::to_string(run.state.exitLevel));
    }
    return run.state.exitLevel;
}

void exitProgram(Run& run) { throw ProgramEnd{reportExitLevel(run)}; }

void abortCommand(Run& run) {
    // From the menus only the command ends, with no help hint and an unchanged exit level.
    if (!commandLineMode(run)) throw CommandAborted{};
    run.screen.printLine("  Type 'Vardock.exe /?' for help");
    run.screen.endLine();
    run.screen.printLine("  abort");
    // Must precede exitProgram, which prints and throws the level as it stands.
    raiseExitLevel(run, 1);
    exitProgram(run);
}

void waitKey(Run& run) {
    // Pending output, such as a prompt, has to be visible before the program blocks on the
    // keyboard.
    run.screen.flush();
    run.keyboard.nextKey();
}

void waitKeyToGoOn(Run& run) {
    if (run.keyboard.typistSeesOutput()) {
        waitKey(run);
    } else {
        run.screen.flush();
    }
}

void raiseRuntimeFailure(int number, int place) { throw RuntimeFailure{number, place}; }

int failureNumber(FileError error) {
    switch (error) {
    case FileError::none:
        return 0;
    case FileError::notFound:
        return 53;
    case FileError::badName:
        return 64;
    case FileError::pathNotFound:
        return 76;
    case FileError::permissionDenied:
        return 70;
    case FileError::inputPastEnd:
        return 62;
    case FileError::diskFull:
        return 61;
    case FileError::ioError:
        return 57;
    case FileError::other:
        return 75;
    }
    // Reached only by a value outside the enumeration, which counts as other.
    return 75;
}

void raiseFileFailure(FileError error, int place) { raiseRuntimeFailure(failureNumber(error), place); }

void requireFile(FileError error, int place) {
    if (error != FileError::none) raiseFileFailure(error, place);
}

void requireStagedFile(Files& files, const StagedFile& staged, FileError error, int place) {
    if (error == FileError::none) return;
    // Discarded before the throw, because nothing after raiseFileFailure runs.
    files.discardStaged(staged);
    raiseFileFailure(error, place);
}

} // namespace vardock
