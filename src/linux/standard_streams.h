#pragma once
// Standard input, output and error: kept open from the start so that no disk or file can
// take their descriptors, and written to with every failure remembered, since output that
// was lost has to end the run with a non-zero code.
#include <string_view>

namespace vardock::streams {

// Opens /dev/null on descriptor 0, 1 or 2 where it is closed. Called first, before any disk
// or file is opened. Returns false when a descriptor could not be made open.
bool makeStandardStreamsOpen();

// Writes all of the bytes to standard output or error; a failure is remembered. Both are
// async-signal-safe.
void writeOut(const char* data, unsigned long size);
void writeErr(const char* data, unsigned long size);
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Whether standard error is a terminal.
bool errorIsTerminal();

// The errno of the first write to standard output or error that failed; 0 when none failed.
int firstWriteError();

// The exit code of a run whose output has all been written: when some output was lost, one
// line on standard error says so and the code is made non-zero.
int exitCodeAfterOutput(int code);

} // namespace vardock::streams
