#pragma once
// How runs end: exit levels, the abort of a rejected command, run-time failures for the
// error trap.
#include <cstdint>

#include "core/run.h"

namespace vardock {

// Ends the process with the exit code once the entry has given the terminal back.
struct ProgramEnd {
    int exitCode;
};

// A rejected command in menu mode; the innermost menu running a command catches it.
struct CommandAborted {};

// A run-time failure (file system, numeric overflow) on its way to the error trap.
struct RuntimeFailure {
    int number;
    int place;
};

inline constexpr int failureOverflow = 6;

bool commandLineMode(const Run& run);
void raiseExitLevel(Run& run, std::uint8_t level);
[[noreturn]] void exitProgram(Run& run);
// What exitProgram prints, returning the exit code instead of ending the run: for the normal
// end, which needs no unwinding.
int reportExitLevel(Run& run);
[[noreturn]] void abortCommand(Run& run);
// Waits for one keystroke and discards it.
void waitKey(Run& run);

// Raises run-time failure number; the place is where in the program it happened (the
// source line of the caller).
[[noreturn]] void raiseRuntimeFailure(int number, int place = __builtin_LINE());
// Raises the failure when a file service answered with one.
void requireFile(int failure, int place = __builtin_LINE());

} // namespace vardock
