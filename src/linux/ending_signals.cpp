/*
 * Blocks the ending signals around disk writes and restores the earlier mask afterwards, and
 * ignores SIGPIPE while remembering its old disposition. The saved mask and disposition are
 * process-wide state that release and resetInChild rely on.
 */
#include "linux/ending_signals.h"

namespace vardock::endingSignals {

namespace {

struct sigaction brokenPipeAtStart {};
bool brokenPipeRecorded = false;
sigset_t maskBeforeHold;
bool holding = false;
void (*endingAction)(void*) = nullptr;
void* endingContext = nullptr;

bool endingSignalPending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signalNumber : caught) {
        if (sigismember(&pending, signalNumber) == 1) return true;
    }
    return false;
}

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
    // A second save would record the mask with the signals already blocked, and release would then
    // leave them blocked.
    if (holding) return;
    const sigset_t signals = set();
    holding = sigprocmask(SIG_BLOCK, &signals, &maskBeforeHold) == 0;
}

void release() {
    if (!holding) return;
    holding = false;
    // The action runs while the signals are still blocked, so they cannot interrupt it.
    if (endingAction != nullptr && endingSignalPending()) endingAction(endingContext);
    // A signal that came meanwhile is delivered here, before sigprocmask returns.
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

bool held() { return holding; }

void beforeEndingAtRelease(void (*action)(void* context), void* context) {
    endingAction = action;
    endingContext = context;
}

void resetInChild() {
    // Ignored signals and the mask survive exec, so a started command would inherit both without
    // this.
    if (brokenPipeRecorded) sigaction(SIGPIPE, &brokenPipeAtStart, nullptr);
    if (holding) sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

} // namespace vardock::endingSignals
