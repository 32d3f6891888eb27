#pragma once
// How runs end: exit levels, the abort of a rejected command, run-time failures for the
// error trap.
#include <cstdint>

#include "core/run.h"
#include "platform/files.h"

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

// The run-time failure number the user reads for a failed file operation; FileError::none
// has none (0).
int failureNumber(FileError error);

bool commandLineMode(const Run& run);
void raiseExitLevel(Run& run, std::uint8_t level);
[[noreturn]] void exitProgram(Run& run);
// What exitProgram prints, returning the exit code instead of ending the run: for the normal
// end, which needs no unwinding.
int reportExitLevel(Run& run);
[[noreturn]] void abortCommand(Run& run);
// Waits for one keystroke and discards it.
void waitKey(Run& run);
// The same on a page that only waits for a key to go on (the help page, the MBR display):
// no key is awaited where the one who types does not see the page (it goes to a pipe).
void waitKeyToGoOn(Run& run);

// Raises run-time failure number; the place is where in the program it happened (the
// source line of the caller). The line comes from __builtin_LINE rather than
// std::source_location: it prints the same number, and clang 14 with this standard library
// (the fuzz build) has no std::source_location.
[[noreturn]] void raiseRuntimeFailure(int number, int place = __builtin_LINE());
// Raises the run-time failure of a file error that is not FileError::none.
[[noreturn]] void raiseFileFailure(FileError error, int place = __builtin_LINE());
// Raises the failure when a file service answered with one.
void requireFile(FileError error, int place = __builtin_LINE());
// The same for a file service used after staging: a failure first removes the staged file.
void requireStagedFile(Files& files, const StagedFile& staged, FileError error, int place = __builtin_LINE());

} // namespace vardock
