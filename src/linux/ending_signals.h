#pragma once
// The catchable signals that end the program (interrupt, terminate, hang-up, quit), held back
// while a disk is being written, and SIGPIPE, which is ignored: a reader that goes away makes
// the output lost, not the run cut short.
#include <signal.h>

namespace vardock::endingSignals {

inline constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The caught signals as a set.
sigset_t set();

// Ignores SIGPIPE from now on; what a command started by the program gets is the disposition
// found at start (see resetInChild).
void ignoreBrokenPipe();

// From now until release, the caught signals wait: one that comes meanwhile takes effect at
// release (its handler restores the terminal, removes a staged file and ends the program).
// Holding twice is holding once.
void hold();
void release();
bool held();

// Called at release, outside any signal handler, when a signal that came while they were held
// is about to end the program: the writes held for are all done. One action at a time;
// nullptr for none.
void beforeEndingAtRelease(void (*action)(void* context), void* context);

// Async-signal-safe, for a child between fork and exec: SIGPIPE and the signal mask as the
// program found them at start.
void resetInChild();

} // namespace vardock::endingSignals
