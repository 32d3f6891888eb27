#pragma once
// Runs a typed command through /bin/sh, with the terminal given to it meanwhile.
#include <functional>

#include "platform/shell.h"

namespace vardock {

class LinuxShell : public Shell {
public:
    // before gives the terminal to the command (normal modes, normal screen); after takes it back.
    LinuxShell(std::function<void()> before, std::function<void()> after);

    int run(const std::string& command) override;

private:
    std::function<void()> before;
    std::function<void()> after;
};

} // namespace vardock
