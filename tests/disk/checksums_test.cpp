/*
 * Compares SHA-256 and CRC-32 with known results. Digests are turned into lower-case hex first, so
 * that they can be compared with the usual printed form and read in a failure. The CRC test also
 * covers a value carried from one part of a message to the next.
 */
#include "disk/checksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vardock {
namespace {

std::string hex(const Sha256Digest& digest) {
    std::string text;
    // Two digits and the terminating NUL that snprintf writes.
    char pair[3];
    for (std::uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// 512 bytes, or eight full SHA-256 blocks, which include NUL and the values above 0x7F that a
// signed char makes negative.
std::string allBytesTwice() {
    std::string bytes;
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    }
    return bytes;
}

// FIPS 180-4 examples, and lengths around the padding boundaries (55, 56 and 64 bytes), as
// sha256sum gives them.
TEST(Sha256, KnownDigests) {
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 just fills a 64-byte block, while 56
    // spills into a second one. At 64 the padding takes a block of its own.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {allBytesTwice(), "110009dcee21620b166f3abfecb5eff7a873be729d1c2d53822e7acc5f34eb9b"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST(Crc32, KnownValuesAndContinuation) {
    // The string_view keeps the literal's terminating NUL out of the checksum.
    EXPECT_EQ(crc32(std::string_view("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(std::string_view("")), 0u);
    EXPECT_EQ(crc32(std::string_view("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    // A CRC carried on from the first part equals that of the whole.
    EXPECT_EQ(crc32(std::string_view("56789"), crc32(std::string_view("1234"))), 0xCBF43926u);
}

} // namespace
} // namespace vardock
