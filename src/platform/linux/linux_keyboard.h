#pragma once
// Keystrokes from standard input: a terminal in raw mode, or a script of bytes.
#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace vardock {

class LinuxKeyboard : public Keyboard, private ByteSource {
public:
    explicit LinuxKeyboard(int fd, bool terminal);

    Key nextKey() override;

private:
    int nextByte(int timeoutMs) override;

    int fd;
    bool terminal;
    KeyDecoder decoder;
};

} // namespace vardock
