/*
 * Turns bytes from one descriptor into keys: the decoder asks this same object for each byte, and
 * bytes left over from the last read go out before the next poll. Redraw requests are served
 * inside that wait, between polls.
 */
#include "linux/linux_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "linux/terminal.h"

namespace vardock {

LinuxKeyboard::LinuxKeyboard(int inputFd, bool isTerminal, bool typistSeesOutput)
    : fd(inputFd), terminal(isTerminal), seesOutput(typistSeesOutput), decoder(static_cast<ByteSource&>(*this)) {}

Key LinuxKeyboard::nextKey() {
    // The terminal goes to raw mode at the first key asked for and stays there until the
    // program gives it back.
    if (terminal) terminal::enterRawInput();
    for (;;) {
        Key key = decoder.nextKey();
        // The condition is asked after the key has come, so a change of size during the wait
        // already counts for this key.
        if (keysIgnored && keysIgnored() && key != Key(1, keyEsc)) continue;
        return key;
    }
}

int LinuxKeyboard::nextByte(int timeoutMs) {
    if (readAt < readEnd) return readBuffer[readAt++];
    for (;;) {
        if (terminal::takeRedrawRequest() && redraw) redraw();
        pollfd request{fd, POLLIN, 0};
        const int ready = poll(&request, 1, timeoutMs);
        // A signal ends the poll early; going round again serves a redraw it may have asked for,
        // and the timeout starts afresh.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return byteInputEnded;
        if (ready == 0) return byteTimedOut;
        if ((request.revents & POLLNVAL) != 0) return byteInputEnded;
        const ssize_t got = read(fd, readBuffer, terminal ? sizeof readBuffer : 1);
        if (got > 0) {
            readAt = 1;
            readEnd = static_cast<int>(got);
            return readBuffer[0];
        }
        if (got == 0) return byteInputEnded;
        if (errno == EINTR || errno == EAGAIN) continue;
        return byteInputEnded;
    }
}

} // namespace vardock
