#include "linux/linux_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "linux/ending_signals.h"
#include "linux/standard_streams.h"

namespace vardock {

namespace {

// Copies what the command writes into the pipe to standard output until the pipe ends, or the
// command has ended and nothing more is waiting (a job it left in the background may keep the
// pipe open). Returns whether the command has been waited for; the last byte copied is kept.
bool relayUntilEnd(int fd, pid_t child, int& status, char& lastByte) {
    bool childEnded = false;
    char buffer[4096];
    for (;;) {
        pollfd request{fd, POLLIN, 0};
        const int ready = poll(&request, 1, childEnded ? 0 : 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return childEnded;
        if (ready == 0) {
            if (childEnded) return true;
            childEnded = waitpid(child, &status, WNOHANG) == child;
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return childEnded;
        streams::writeOut(buffer, static_cast<unsigned long>(got));
        lastByte = buffer[got - 1];
    }
}

} // namespace

LinuxShell::LinuxShell(std::function<void()> giveTerminal, std::function<void()> takeTerminal, bool relay)
    : before(std::move(giveTerminal)), after(std::move(takeTerminal)), relayOutput(relay) {}

int LinuxShell::run(const std::string& command) {
    if (before) before();
    // Like system(3): Ctrl-C and Ctrl-\ go to the command, not to this program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    int result = 127;
    int relayPipe[2] = {-1, -1};
    if (relayOutput && pipe2(relayPipe, O_CLOEXEC) != 0) relayPipe[0] = relayPipe[1] = -1;
    const pid_t child = fork();
    if (child == 0) {
        // The dispositions of before; handlers fall back to the default at exec.
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        endingSignals::resetInChild();
        if (relayPipe[1] >= 0) dup2(relayPipe[1], STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (relayPipe[1] >= 0) close(relayPipe[1]);
    if (child > 0) {
        int status = 0;
        bool waited = false;
        char lastByte = '\n';
        if (relayPipe[0] >= 0) waited = relayUntilEnd(relayPipe[0], child, status, lastByte);
        // The prompt that follows starts on a line of its own.
        if (lastByte != '\n') streams::writeOut("\n");
        pid_t done = waited ? child : -1;
        while (done < 0) {
            done = waitpid(child, &status, 0);
            if (done < 0 && errno != EINTR) break;
        }
        if (done == child) {
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
        }
    }
    if (relayPipe[0] >= 0) close(relayPipe[0]);
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (after) after();
    return result;
}

} // namespace vardock
