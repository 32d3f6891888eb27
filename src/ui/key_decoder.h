#pragma once
// Turns the bytes that a terminal or a script sends into keystrokes: printable characters as
// themselves, Enter 13, Backspace 8, a lone Esc 27, and every cursor or function key as 0
// followed by its PC scan code. Unknown escape sequences are dropped whole, and so is Alt+key
// (Esc and the key in one read). Once the input has ended every key is Esc.
#include "platform/keyboard.h"

namespace vardock {

inline constexpr int byteTimedOut = -1;
inline constexpr int byteInputEnded = -2;

// Where the decoder gets its bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte (0-255); byteTimedOut when none came within timeoutMs (a negative timeout
    // waits without limit); byteInputEnded at the end of the input.
    virtual int nextByte(int timeoutMs) = 0;
    // True when the next byte has already arrived together with the last one, in one read of
    // the terminal: a key sent as several bytes (Alt+key is Esc and the key) rather than two
    // keystrokes typed one after the other.
    virtual bool nextByteInSameRead() const { return false; }
};

// How long the rest of an escape sequence may take to arrive before an Esc counts as a lone
// keystroke.
inline constexpr int escapeSequenceWaitMs = 50;
// The longest escape sequence that is read; anything longer is dropped.
inline constexpr int longestEscapeSequence = 32;

class KeyDecoder {
public:
    explicit KeyDecoder(ByteSource& source) : source(source) {}

    // Waits for one keystroke.
    Key nextKey();
    bool inputEnded() const { return ended; }

private:
    int readByte(int timeoutMs);
    // Decodes what follows an Esc; an empty key means that a sequence was dropped.
    Key decodeEscape();
    Key decodeControlSequence();
    Key decodeSingleShift();

    ByteSource& source;
    int pushedBack = -1;
    bool ended = false;
    bool lastWasCarriageReturn = false;
};

} // namespace vardock
