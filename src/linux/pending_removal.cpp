/*
 * Creates a temporary file and notes its path where a signal handler can reach it. The ending
 * signals stay blocked from creation to note, so none can strike in between. One path is held at a
 * time.
 */
#include "linux/pending_removal.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/ending_signals.h"

namespace vardock::pendingRemoval {

namespace {

// Written only while the ending signals are blocked, or by clearing the flag.
char notedPath[4096];
volatile sig_atomic_t noted = 0;

} // namespace

int makeTemporaryFile(std::string& pathTemplate, int flags) {
    const sigset_t ending = endingSignals::set();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int fd = mkostemp(pathTemplate.data(), flags);
    const int savedErrno = errno;
    if (fd >= 0 && pathTemplate.size() < sizeof notedPath) {
        std::memcpy(notedPath, pathTemplate.c_str(), pathTemplate.size() + 1);
        noted = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // Restoring the signal mask may change errno, and the caller needs mkostemp's.
    errno = savedErrno;
    return fd;
}

void forget() { noted = 0; }

void removeForSignal() {
    if (noted) unlink(notedPath);
    noted = 0;
}

} // namespace vardock::pendingRemoval
