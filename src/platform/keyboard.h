#pragma once
// Keystrokes: one character, or two for a function or cursor key (0 followed by its PC scan
// code). When input has ended every further key is Esc.
#include <string>

namespace vardock {

using Key = std::string;

inline constexpr char keyEsc = 27;
inline constexpr char keyEnter = 13;
inline constexpr char keyBackspace = 8;
inline constexpr char keyTab = 9;

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Waits for one keystroke, without echo.
    virtual Key nextKey() = 0;
    // Whether the one who types the keys sees the output: not when the keys come from a
    // terminal while the output goes to a pipe or a file. A page that only waits for a key to
    // go on does not wait then.
    virtual bool typistSeesOutput() const { return true; }
};

} // namespace vardock
