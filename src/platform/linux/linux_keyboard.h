#pragma once
// Keystrokes from standard input: a terminal in raw mode, or a script of bytes.
#include <functional>
#include <utility>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace vardock {

class LinuxKeyboard : public Keyboard, private ByteSource {
public:
    explicit LinuxKeyboard(int fd, bool terminal);

    Key nextKey() override;
    // Called while waiting for a key when the terminal wants its page drawn again.
    void onRedrawRequest(std::function<void()> action) { redraw = std::move(action); }

private:
    int nextByte(int timeoutMs) override;

    int fd;
    bool terminal;
    KeyDecoder decoder;
    std::function<void()> redraw;
};

} // namespace vardock
