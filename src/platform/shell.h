#pragma once
#include <string>

namespace vardock {

// The system's command interpreter.
class Shell {
public:
    virtual ~Shell() = default;
    // Runs the command and waits for it; the terminal is in its normal mode meanwhile.
    virtual int run(const std::string& command) = 0;
};

} // namespace vardock
