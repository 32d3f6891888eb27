/*
 * Runs a command line in a child /bin/sh and turns the way it ended into one int. The before
 * callback runs ahead of the fork, the after callback once the wait is over. In between, this
 * process ignores SIGINT and SIGQUIT.
 */
#include "platform/linux/linux_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vardock {

LinuxShell::LinuxShell(std::function<void()> giveTerminal, std::function<void()> takeTerminal)
    : before(std::move(giveTerminal)), after(std::move(takeTerminal)) {}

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

    // Stays when fork or waitpid fails; the child exits with the same value when execl fails.
    int result = 127;
    const pid_t child = fork();
    if (child == 0) {
        // The dispositions of before; handlers fall back to the default at exec.
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        pid_t done = -1;
        // A signal handler may interrupt the wait, which must then resume or the child stays
        // unreaped.
        do done = waitpid(child, &status, 0); while (done < 0 && errno == EINTR);
        if (done == child) {
            // "exit 3" gives 3; a shell killed by signal 9 gives 137.
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
        }
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (after) after();
    return result;
}

} // namespace vardock
