#pragma once
// Runs a typed command through /bin/sh, with the terminal given to it meanwhile.
#include <functional>

#include "platform/shell.h"

namespace vardock {

class LinuxShell : public Shell {
public:
    // before gives the terminal to the command (normal modes, normal screen); after takes it back.
    // With relayOutput (standard output is no terminal) the command's output passes through the
    // program, which ends its last line when the command did not.
    LinuxShell(std::function<void()> before, std::function<void()> after, bool relayOutput);

    int run(const std::string& command) override;

private:
    std::function<void()> before;
    std::function<void()> after;
    bool relayOutput;
};

} // namespace vardock
