/*
 * Fills closed standard descriptors with /dev/null and sends output straight through write, with
 * no buffer in between. Both output paths meet in writeAll, which notes the first failure in one
 * shared variable. exitCodeAfterOutput turns that into the exit code, so it has to be called after
 * the last output.
 */
#include "linux/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vardock::streams {

namespace {

// Of this type because writeAll may set it inside a signal handler.
volatile sig_atomic_t writeError = 0;

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Async-signal-safe.
void writeAll(int fd, const char* data, unsigned long size) {
    unsigned long done = 0;
    while (done < size) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing counts as EIO, since repeating it could loop forever.
            if (writeError == 0) writeError = put < 0 ? errno : EIO;
            return;
        }
        done += static_cast<unsigned long>(put);
    }
}

} // namespace

bool makeStandardStreamsOpen() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        // The lowest free descriptor is the closed one: the lower ones are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // With any other number the closed descriptor is still closed, so the stray one is given
        // back.
        if (opened != fd) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

void writeOut(const char* data, unsigned long size) { writeAll(STDOUT_FILENO, data, size); }
void writeErr(const char* data, unsigned long size) { writeAll(STDERR_FILENO, data, size); }
void writeOut(std::string_view text) { writeOut(text.data(), text.size()); }
void writeErr(std::string_view text) { writeErr(text.data(), text.size()); }

bool errorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int firstWriteError() { return writeError; }

int exitCodeAfterOutput(int code) {
    const int error = firstWriteError();
    if (error == 0) return code;
    writeErr(std::string("vardock: write error: ") + std::strerror(error) + "\n");
    // A code of 3 stays 3; only 0 becomes 1.
    return code != 0 ? code : 1;
}

} // namespace vardock::streams
