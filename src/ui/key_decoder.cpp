#include "ui/key_decoder.h"

#include <string>

namespace vardock {

namespace {

Key extendedKey(int scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }

const Key droppedSequence;

// ESC [ n ~ keys, by their first parameter.
Key tildeKey(int code) {
    switch (code) {
    case 1: case 7: return extendedKey(71);   // Home
    case 2: return extendedKey(82);           // Ins
    case 3: return extendedKey(83);           // Del
    case 4: case 8: return extendedKey(79);   // End
    case 5: return extendedKey(73);           // PgUp
    case 6: return extendedKey(81);           // PgDn
    case 11: return extendedKey(59);          // F1
    case 12: return extendedKey(60);
    case 13: return extendedKey(61);
    case 14: return extendedKey(62);
    case 15: return extendedKey(63);          // F5
    case 17: return extendedKey(64);          // F6
    case 18: return extendedKey(65);
    case 19: return extendedKey(66);
    case 20: return extendedKey(67);
    case 21: return extendedKey(68);          // F10
    case 23: return extendedKey(133);         // F11
    case 24: return extendedKey(134);         // F12
    default: return droppedSequence;
    }
}

// Keys whose sequence ends in a letter, after ESC [ or ESC O.
Key letterKey(int final) {
    switch (final) {
    case 'A': return extendedKey(72);  // Up
    case 'B': return extendedKey(80);  // Down
    case 'C': return extendedKey(77);  // Right
    case 'D': return extendedKey(75);  // Left
    case 'H': return extendedKey(71);  // Home
    case 'F': return extendedKey(79);  // End
    case 'P': return extendedKey(59);  // F1
    case 'Q': return extendedKey(60);  // F2
    case 'R': return extendedKey(61);  // F3
    case 'S': return extendedKey(62);  // F4
    default: return droppedSequence;
    }
}

bool isParameterByte(int b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(int b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(int b) { return b >= 0x40 && b <= 0x7E; }

} // namespace

int KeyDecoder::readByte(int timeoutMs) {
    if (pushedBack >= 0) {
        int b = pushedBack;
        pushedBack = -1;
        return b;
    }
    if (ended) return byteInputEnded;
    int b = source.nextByte(timeoutMs);
    if (b == byteInputEnded) ended = true;
    return b;
}

Key KeyDecoder::nextKey() {
    for (;;) {
        int b = readByte(-1);
        if (b == byteTimedOut) continue;
        if (b == byteInputEnded) return Key(1, keyEsc);
        const bool afterCarriageReturn = lastWasCarriageReturn;
        lastWasCarriageReturn = b == '\r';
        switch (b) {
        case 27: {
            Key key = decodeEscape();
            if (!key.empty()) return key;
            continue;
        }
        case '\r':
            return Key(1, keyEnter);
        case '\n':
            if (afterCarriageReturn) continue;  // CR LF is one Enter
            return Key(1, keyEnter);
        case 127:
        case 8:
            return Key(1, keyBackspace);
        case 0:
            return extendedKey(3);  // Ctrl-@, as the PC keyboard gives it
        default:
            return Key(1, static_cast<char>(b));
        }
    }
}

Key KeyDecoder::decodeEscape() {
    const bool altKey = pushedBack < 0 && source.nextByteInSameRead();
    int b = readByte(escapeSequenceWaitMs);
    if (b < 0) return Key(1, keyEsc);
    if (b == '[') return decodeControlSequence();
    if (b == 'O') return decodeSingleShift();
    // Alt+key: one keystroke that means nothing here, never an Esc.
    if (altKey && b != 27) return droppedSequence;
    // Esc followed by an ordinary key typed after it: two keystrokes.
    pushedBack = b;
    return Key(1, keyEsc);
}

// ESC [ parameters intermediates final. The first parameter picks the key; modifier
// parameters (ESC [ 1 ; 5 A) are ignored.
Key KeyDecoder::decodeControlSequence() {
    int b = readByte(escapeSequenceWaitMs);
    if (b == '[') {
        // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
        int final = readByte(escapeSequenceWaitMs);
        if (final >= 'A' && final <= 'E') return extendedKey(59 + (final - 'A'));
        if (final == 27) pushedBack = final;
        return droppedSequence;
    }
    int firstParameter = -1;
    bool inFirstParameter = true;
    for (int length = 0; length < longestEscapeSequence; ++length) {
        if (b < 0) return droppedSequence;
        if (isParameterByte(b)) {
            if (b >= '0' && b <= '9' && inFirstParameter) {
                firstParameter = (firstParameter < 0 ? 0 : firstParameter * 10) + (b - '0');
                if (firstParameter > 9999) firstParameter = 9999;
            } else {
                inFirstParameter = false;
            }
        } else if (isIntermediateByte(b)) {
            inFirstParameter = false;
        } else if (isFinalByte(b)) {
            if (b == '~') return tildeKey(firstParameter);
            return letterKey(b);
        } else {
            // Not part of any sequence: a new Esc starts over, anything else goes with the
            // dropped sequence.
            if (b == 27) pushedBack = b;
            return droppedSequence;
        }
        b = readByte(escapeSequenceWaitMs);
    }
    return droppedSequence;
}

Key KeyDecoder::decodeSingleShift() {
    int b = readByte(escapeSequenceWaitMs);
    if (b == 27) {
        pushedBack = b;
        return droppedSequence;
    }
    if (b < 0) return droppedSequence;
    return letterKey(b);
}

} // namespace vardock
