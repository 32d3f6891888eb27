#include "core/exit.h"

namespace vardock {

bool commandLineMode(const Run& run) { return !run.commandTail.empty(); }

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
    if (!commandLineMode(run)) throw CommandAborted{};
    run.screen.printLine("  Type 'Vardock.exe /?' for help");
    run.screen.endLine();
    run.screen.printLine("  abort");
    raiseExitLevel(run, 1);
    exitProgram(run);
}

void waitKey(Run& run) {
    run.screen.flush();
    run.keyboard.nextKey();
}

void raiseRuntimeFailure(int number, int place) { throw RuntimeFailure{number, place}; }

void requireFile(int failure, int place) {
    if (failure != fileOk) raiseRuntimeFailure(failure, place);
}

} // namespace vardock
