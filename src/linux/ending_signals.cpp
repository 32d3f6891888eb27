#include "linux/ending_signals.h"

namespace vardock::endingSignals {

namespace {

struct sigaction brokenPipeAtStart {};
bool brokenPipeRecorded = false;
sigset_t maskBeforeHold;
bool holding = false;

} // namespace

sigset_t set() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signalNumber : caught) sigaddset(&signals, signalNumber);
    return signals;
}

void ignoreBrokenPipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    brokenPipeRecorded = sigaction(SIGPIPE, &ignore, &brokenPipeAtStart) == 0;
}

void hold() {
    if (holding) return;
    const sigset_t signals = set();
    holding = sigprocmask(SIG_BLOCK, &signals, &maskBeforeHold) == 0;
}

void release() {
    if (!holding) return;
    holding = false;
    // A signal that came meanwhile is delivered here, before sigprocmask returns.
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

bool held() { return holding; }

void resetInChild() {
    if (brokenPipeRecorded) sigaction(SIGPIPE, &brokenPipeAtStart, nullptr);
    if (holding) sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

} // namespace vardock::endingSignals
