#pragma once
// The staged file of a replacing write, named where a signal handler can reach it: a signal
// that ends the program removes the file first, so no temporary file outlives the run.
#include <string>

namespace vardock::pendingRemoval {

// mkostemp with the template, the name of the new file noted for removal. The signals that
// end the program wait until the name is noted. Returns the descriptor, or -1 with errno.
int makeTemporaryFile(std::string& pathTemplate, int flags);
// The noted file has been renamed or removed.
void forget();
// Async-signal-safe: removes the noted file, if any.
void removeForSignal();

} // namespace vardock::pendingRemoval
