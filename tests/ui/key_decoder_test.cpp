/*
 * Feeds scripted terminal bytes to KeyDecoder and compares the keystrokes it returns. A plain key
 * is one character, and an extended key is a NUL followed by a scan code. ScriptedBytes plays
 * single bytes with pauses placed by hand, while ChunkedBytes also tells the decoder which bytes
 * arrived in one read. Two tables cover the ordinary cases; the tests after them cover time-outs,
 * broken sequences and the end of input.
 */
#include "ui/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace vardock {
namespace {

// Bytes as they arrive; a pause entry makes the next read with a time-out time out.
constexpr int pause = 1000;

class ScriptedBytes : public ByteSource {
public:
    explicit ScriptedBytes(std::vector<int> script) : bytes(script.begin(), script.end()) {}

    // A pause is used up by the read that meets it: a timed read reports a time-out, while a read
    // with a negative time-out skips the pause and returns the byte behind it.
    int nextByte(int timeoutMs) override {
        // Calls after the end of the script count too, which lets a test prove that the decoder
        // has stopped asking.
        ++reads;
        if (bytes.empty()) return byteInputEnded;
        if (bytes.front() == pause) {
            if (timeoutMs >= 0) {
                bytes.pop_front();
                return byteTimedOut;
            }
            bytes.pop_front();
            if (bytes.empty()) return byteInputEnded;
        }
        int b = bytes.front();
        bytes.pop_front();
        return b;
    }

    std::deque<int> bytes;
    int reads = 0;
};

std::vector<int> bytesOf(const std::string& text) {
    std::vector<int> out;
    // Going through unsigned char keeps a byte such as B3h at 179 where plain char is signed.
    for (unsigned char c : text) out.push_back(c);
    return out;
}

Key ext(int scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }
// The parentheses matter: they ask for one copy of the character, where braces would list two
// characters.
Key plain(int c) { return Key(1, static_cast<char>(c)); }

struct KeyCase {
    const char* name;
    std::string bytes;
    Key key;
};

// GoogleTest finds this by its name and prints the case name in messages instead of the raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class SingleKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SingleKey, DecodesToOneKeystroke) {
    // The extra x shows that the decoder took exactly the bytes of the key. A byte left over would
    // come out before the x, and a byte too many would swallow it.
    ScriptedBytes source(bytesOf(GetParam().bytes + "x"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), GetParam().key) << GetParam().name;
    EXPECT_EQ(decoder.nextKey(), "x") << "the key after " << GetParam().name;
}

// Different spellings of a key share one scan code: Esc [ H, Esc [ 1 ~, Esc [ 7 ~ and Esc O H all
// give 71. Modifiers are dropped, so ctrl-up is 72 like up. F1 to F10 run from 59 to 68, but F11
// and F12 do not carry on from there; they are 133 and 134.
INSTANTIATE_TEST_SUITE_P(
    Keys, SingleKey,
    ::testing::Values(
        KeyCase{"letter", "a", "a"}, KeyCase{"digit", "7", "7"}, KeyCase{"blank", " ", " "},
        KeyCase{"tilde", "~", "~"},
        KeyCase{"carriage return", "\r", plain(13)}, KeyCase{"line feed", "\n", plain(13)},
        KeyCase{"delete", "\x7f", plain(8)}, KeyCase{"backspace", "\b", plain(8)},
        KeyCase{"tab", "\t", plain(9)}, KeyCase{"ctrl-a", "\x01", plain(1)},
        KeyCase{"byte above 127", "\xb3", plain(0xB3)}, KeyCase{"byte 255", "\xff", plain(0xFF)},
        KeyCase{"up", "\x1b[A", ext(72)}, KeyCase{"down", "\x1b[B", ext(80)},
        KeyCase{"right", "\x1b[C", ext(77)}, KeyCase{"left", "\x1b[D", ext(75)},
        KeyCase{"up ss3", "\x1bOA", ext(72)}, KeyCase{"left ss3", "\x1bOD", ext(75)},
        KeyCase{"home H", "\x1b[H", ext(71)}, KeyCase{"home 1~", "\x1b[1~", ext(71)},
        KeyCase{"home 7~", "\x1b[7~", ext(71)}, KeyCase{"home OH", "\x1bOH", ext(71)},
        KeyCase{"end F", "\x1b[F", ext(79)}, KeyCase{"end 4~", "\x1b[4~", ext(79)},
        KeyCase{"end 8~", "\x1b[8~", ext(79)}, KeyCase{"end OF", "\x1bOF", ext(79)},
        KeyCase{"page up", "\x1b[5~", ext(73)}, KeyCase{"page down", "\x1b[6~", ext(81)},
        KeyCase{"insert", "\x1b[2~", ext(82)}, KeyCase{"delete key", "\x1b[3~", ext(83)},
        KeyCase{"F1 OP", "\x1bOP", ext(59)}, KeyCase{"F4 OS", "\x1bOS", ext(62)},
        KeyCase{"F1 11~", "\x1b[11~", ext(59)}, KeyCase{"F4 14~", "\x1b[14~", ext(62)},
        KeyCase{"F5", "\x1b[15~", ext(63)}, KeyCase{"F6", "\x1b[17~", ext(64)},
        KeyCase{"F10", "\x1b[21~", ext(68)}, KeyCase{"F11", "\x1b[23~", ext(133)},
        KeyCase{"F12", "\x1b[24~", ext(134)}, KeyCase{"console F1", "\x1b[[A", ext(59)},
        KeyCase{"console F5", "\x1b[[E", ext(63)},
        KeyCase{"ctrl-up", "\x1b[1;5A", ext(72)}, KeyCase{"shift-F5", "\x1b[15;2~", ext(63)},
        KeyCase{"ctrl-page-down", "\x1b[6;5~", ext(81)}, KeyCase{"shift-F1", "\x1b[1;2P", ext(59)}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        // Test names may hold just letters, digits and underscores, so "home 1~" becomes
        // "home_1_". Two case names must not become equal this way.
        std::string name;
        for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A terminal's bytes as its reads return them: each chunk is one read, and a timed wait
// between two chunks runs out.
class ChunkedBytes : public ByteSource {
public:
    explicit ChunkedBytes(std::vector<std::string> reads) : chunks(reads.begin(), reads.end()) {}

    // At the end of a chunk the first timed read times out and sets paused; the read after it
    // opens the next chunk. A read without a time-out opens it at once. When no chunk is left, the
    // end is reported without a time-out before it. A chunk must hold at least one byte, because
    // one is taken as soon as it is opened.
    int nextByte(int timeoutMs) override {
        if (at == current.size()) {
            if (chunks.empty()) return byteInputEnded;
            if (timeoutMs >= 0 && !paused) {
                paused = true;
                return byteTimedOut;
            }
            current = chunks.front();
            chunks.pop_front();
            at = 0;
        }
        // Cleared with each byte, so that the next gap between chunks times out again.
        paused = false;
        return static_cast<unsigned char>(current[at++]);
    }
    // This is what tells Alt+1, where the 1 is still waiting in the chunk after Esc, from Esc and
    // 1 typed apart, where the chunk is used up.
    bool nextByteInSameRead() const override { return at < current.size(); }

private:
    std::deque<std::string> chunks;
    std::string current;
    std::size_t at = 0;
    bool paused = false;
};

struct ReadsCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Key> keys;
};

void PrintTo(const ReadsCase& c, std::ostream* os) { *os << c.name; }

class KeysFromReads : public ::testing::TestWithParam<ReadsCase> {};

// Alt+key comes as Esc and the key in one read: one keystroke that means nothing, never an
// Esc that would leave a page. Esc and a key typed one after the other stay two keystrokes.
TEST_P(KeysFromReads, DecodeAsTyped) {
    std::vector<std::string> reads = GetParam().reads;
    reads.push_back("z");  // the end of the keys of the case
    ChunkedBytes source(reads);
    KeyDecoder decoder(source);
    std::vector<Key> keys;
    // The limit of 10 keys ends the loop if the z gets lost, as the decoder gives Esc without end
    // once the input is over.
    for (Key key = decoder.nextKey(); key != "z" && keys.size() < 10; key = decoder.nextKey()) keys.push_back(key);
    EXPECT_EQ(keys, GetParam().keys);
}

// The literal for Alt+1 is split because a hex escape takes in all hex digits that follow, so the
// 1 would become part of it. The x in the next case is no hex digit and needs no split.
INSTANTIATE_TEST_SUITE_P(
    Reads, KeysFromReads,
    ::testing::Values(ReadsCase{"alt_digit", {"\x1b" "1", "\r"}, {plain(13)}},
                      ReadsCase{"alt_letter_between_keys", {"a", "\x1bx", "b"}, {"a", "b"}},
                      ReadsCase{"esc_then_digit_apart", {"\x1b", "1"}, {plain(27), "1"}},
                      ReadsCase{"two_escs_in_one_read", {"\x1b\x1b"}, {plain(27), plain(27)}},
                      ReadsCase{"up_in_one_read", {"\x1b[A", "q"}, {ext(72), "q"}}),
    [](const ::testing::TestParamInfo<ReadsCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, LoneEscWhenNothingFollowsInTime) {
    // The pause falls right after Esc, so [ and A arrive too late to make a cursor key and count
    // as typed characters.
    ScriptedBytes source({27, pause, '[', 'A'});
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), plain(27));
    EXPECT_EQ(decoder.nextKey(), "[");
    EXPECT_EQ(decoder.nextKey(), "A");
}

TEST(KeyDecoder, EscFollowedByOrdinaryKeyIsTwoKeystrokes) {
    // The second Esc is followed by another Esc, so it stands alone, and the third begins the
    // sequence for cursor up.
    ScriptedBytes source(bytesOf("\x1bq\x1b\x1b[A"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), plain(27));
    EXPECT_EQ(decoder.nextKey(), "q");
    EXPECT_EQ(decoder.nextKey(), plain(27));
    EXPECT_EQ(decoder.nextKey(), ext(72));
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    // Unknown tilde code, unknown letter, mouse report, focus event, then an ordinary key.
    ScriptedBytes source(bytesOf("\x1b[99~\x1b[Z\x1b[<0;12;5M\x1b[I\x1bOx" "k"));
    KeyDecoder decoder(source);
    // If a single byte of the five sequences leaked through, it would come out as a key before the
    // k.
    EXPECT_EQ(decoder.nextKey(), "k");
}

TEST(KeyDecoder, OverlongSequenceIsBoundedAndDecodingGoesOn) {
    std::string bytes = "\x1b[" + std::string(200, '1') + "~" + "z";
    ScriptedBytes source(bytesOf(bytes));
    KeyDecoder decoder(source);
    Key key = decoder.nextKey();
    // The sequence is cut off after a bounded number of bytes; whatever follows decodes as
    // keys and the decoder reaches the z.
    int keys = 1;
    // The input is 204 bytes long, so the limit of 300 leaves room even if each byte became a key
    // of its own, and still stops a decoder that never reaches the z.
    while (key != "z" && keys < 300) {
        key = decoder.nextKey();
        ++keys;
    }
    EXPECT_EQ(key, "z");
}

TEST(KeyDecoder, SequenceCutShortIsDroppedAndNextKeyDecodes) {
    // Here the pause comes after Esc [ has been read, so the started sequence is thrown away and
    // no Esc is reported, unlike a pause right after Esc.
    ScriptedBytes source({27, '[', '1', pause, 'b'});
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), "b");
}

TEST(KeyDecoder, NewEscInsideSequenceStartsOver) {
    // The unfinished Esc [ 1 is dropped without a key, and the second Esc begins cursor down.
    ScriptedBytes source(bytesOf("\x1b[1\x1b[B"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), ext(80));
}

TEST(KeyDecoder, CarriageReturnLineFeedIsOneEnter) {
    // A line feed directly after a carriage return belongs to the same Enter, while two line feeds
    // in a row are two Enters.
    ScriptedBytes source(bytesOf("a\r\nb\n\n"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), "a");
    EXPECT_EQ(decoder.nextKey(), plain(13));
    EXPECT_EQ(decoder.nextKey(), "b");
    EXPECT_EQ(decoder.nextKey(), plain(13));
    EXPECT_EQ(decoder.nextKey(), plain(13));
}

TEST(KeyDecoder, EndOfInputIsEscForEveryLaterKey) {
    ScriptedBytes source(bytesOf("a"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), "a");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(decoder.nextKey(), plain(27));
    EXPECT_TRUE(decoder.inputEnded());
    // The source is not asked again once it has ended.
    const int reads = source.reads;
    decoder.nextKey();
    EXPECT_EQ(source.reads, reads);
}

TEST(KeyDecoder, EndOfInputInsideSequenceGivesEsc) {
    // The started sequence yields no key of its own; both results are the Esc that stands for the
    // end of input.
    ScriptedBytes source(bytesOf("\x1b[1;"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), plain(27));
    EXPECT_EQ(decoder.nextKey(), plain(27));
}

TEST(KeyDecoder, EscAtEndOfInputIsEsc) {
    ScriptedBytes source(bytesOf("\x1b"));
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.nextKey(), plain(27));
    EXPECT_EQ(decoder.nextKey(), plain(27));
}

TEST(KeyDecoder, NulIsAnExtendedKeyNotAHalfOne) {
    // The script is given as a number because a string literal passed to bytesOf would end at the
    // NUL.
    ScriptedBytes source({0});
    KeyDecoder decoder(source);
    // A bare NUL would look like the first half of an extended key, so it is returned with a scan
    // code of its own, 3.
    EXPECT_EQ(decoder.nextKey(), ext(3));
}

} // namespace
} // namespace vardock
