#pragma once
// Keystrokes from standard input: a terminal in raw mode, or a script of bytes.
#include <functional>
#include <utility>

#include "platform/keyboard.h"
#include "ui/key_decoder.h"

namespace vardock {

class LinuxKeyboard : public Keyboard, private ByteSource {
public:
    // seesOutput: false when the keys come from a terminal and the output goes elsewhere.
    LinuxKeyboard(int fd, bool terminal, bool seesOutput = true);

    Key nextKey() override;
    bool typistSeesOutput() const override { return seesOutput; }
    // Called while waiting for a key when the terminal wants its page drawn again.
    void onRedrawRequest(std::function<void()> action) { redraw = std::move(action); }
    // While the condition holds (a terminal too small for the page), every key but Esc is
    // dropped; Ctrl-C still ends the program.
    void ignoreKeysWhile(std::function<bool()> condition) { keysIgnored = std::move(condition); }

private:
    int nextByte(int timeoutMs) override;
    bool nextByteInSameRead() const override { return readAt < readEnd; }

    int fd;
    bool terminal;
    bool seesOutput;
    KeyDecoder decoder;
    std::function<void()> redraw;
    std::function<bool()> keysIgnored;
    // A terminal's bytes are read as they come, several at a time; a script's one at a time,
    // so that a command run from the menus gets the rest of it.
    unsigned char readBuffer[64] = {};
    int readAt = 0;
    int readEnd = 0;
};

} // namespace vardock
