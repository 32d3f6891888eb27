// A damaged backup file is either read back as exactly the image that was stored, or refused:
// never another image.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "backup/backup_file.h"
#include "backup/backup_sector.h"
#include "core/exit.h"
#include "support/rig.h"

namespace vardock {
namespace {

using testing::TestRig;

// An MBR with every byte value in it, a partition table with BBh bytes and the signature.
std::string variedMbr() {
    std::string mbr(512, '\0');
    for (int i = 0; i < 510; ++i) mbr[static_cast<std::size_t>(i)] = static_cast<char>((i * 151 + 7) % 256);
    mbr[478] = '\xBB';
    mbr[479] = '\xBB';
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

struct Sample {
    const char* what;
    std::string storedImage;
    std::string text;
};

std::vector<Sample> samples() {
    std::vector<Sample> result;
    for (auto [what, image] : {std::pair<const char*, std::string>{"varied MBR", variedMbr()},
                               {"blank image", std::string(512, '\0')}}) {
        const std::string stored = backupForm(image);
        result.push_back({what, stored, backupFileText("2.2.100", stored, Drive{128})});
    }
    return result;
}

// True when the text is refused or reads as the stored image, never as another image.
bool refusedOrSame(const Sample& sample, const std::string& text) {
    BackupTextReading reading = readBackupText(text, "2.2.100", Drive{128});
    return reading.verdict != BackupTextVerdict::valid || reading.storedImage == sample.storedImage;
}

void expectRefusedOrSame(const Sample& sample, const std::string& text, const std::string& change) {
    EXPECT_TRUE(refusedOrSame(sample, text)) << sample.what << ": " << change << " yields another image";
}

// Every value of every byte of one line of the file (its line end included); the varied MBR
// holds every byte value, so every pair of digits is damaged somewhere.
struct EverySingleByteChange : ::testing::TestWithParam<int> {};

TEST_P(EverySingleByteChange, IsRefusedOrYieldsTheSameImage) {
    const Sample sample = samples().front();
    std::size_t from = 0;
    for (int line = 0; line < GetParam(); ++line) from = sample.text.find("\r\n", from) + 2;
    const std::size_t to = sample.text.find("\r\n", from) + 2;
    for (std::size_t at = from; at < to; ++at) {
        std::string text = sample.text;
        for (int value = 0; value < 256; ++value) {
            text[at] = static_cast<char>(value);
            EXPECT_TRUE(refusedOrSame(sample, text)) << sample.what << ": byte " << at << " = " << value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DamagedBackupFile, EverySingleByteChange, ::testing::Range(0, 19),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Line" + std::to_string(info.param + 1);
                         });

TEST(DamagedBackupFile, EveryTruncationDeletionAndLineEndInsertionIsRefusedOrYieldsTheSameImage) {
    for (const Sample& sample : samples()) {
        const std::string& t = sample.text;
        for (std::size_t at = 0; at <= t.size(); ++at) {
            expectRefusedOrSame(sample, t.substr(0, at), "truncated to " + std::to_string(at));
            if (at < t.size()) {
                expectRefusedOrSame(sample, t.substr(0, at) + t.substr(at + 1), "byte " + std::to_string(at) + " deleted");
            }
            for (const char* inserted : {"\r", "\n", "\r\n", "0", " "}) {
                expectRefusedOrSame(sample, t.substr(0, at) + inserted + t.substr(at),
                                    "insertion at " + std::to_string(at));
            }
        }
    }
}

// Random damage of valid files and random files, with a fixed seed and a bounded count.
// Reordering whole data lines is left out: each line checksum covers only its own line.
TEST(DamagedBackupFile, RandomDamageIsRefusedOrYieldsTheSameImage) {
    std::mt19937 random(20260101);
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::string alphabet = "0123456789ABCDEFabcdef\r\n \x1AGxz";
    auto anyByte = [&] {
        return below(2) ? alphabet[below(alphabet.size())] : static_cast<char>(below(256));
    };
    const std::vector<std::function<void(std::string&)>> mutations = {
        [&](std::string& t) { if (!t.empty()) t[below(t.size())] = anyByte(); },
        [&](std::string& t) { t.insert(t.begin() + static_cast<std::ptrdiff_t>(below(t.size() + 1)), anyByte()); },
        [&](std::string& t) { if (!t.empty()) t.erase(below(t.size()), 1 + below(4)); },
        [&](std::string& t) { t.resize(below(t.size() + 1)); },
        [&](std::string& t) { if (!t.empty()) t[below(t.size())] ^= static_cast<char>(1 << below(8)); },
        [&](std::string& t) {
            if (t.empty()) return;
            std::size_t at = below(t.size());
            t[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[at])));
        },
    };
    const std::vector<Sample> valid = samples();
    TestRig rig;
    for (int round = 0; round < 20000; ++round) {
        const Sample& sample = valid[below(valid.size())];
        std::string text;
        if (round % 10 == 0) {
            text.resize(below(1400));
            for (char& c : text) c = anyByte();
        } else {
            text = sample.text;
            const std::size_t count = 1 + below(6);
            for (std::size_t i = 0; i < count; ++i) mutations[below(mutations.size())](text);
        }
        expectRefusedOrSame(sample, text, "round " + std::to_string(round));

        // Through the reader itself: the image, or the refusal and an empty image.
        if (round % 20 != 0) continue;
        rig.files.files["MBR_BACK.128"] = text;
        try {
            SectorBuffer image = readBackupFile(rig.run, Drive{128}, "MBR_BACK.128");
            EXPECT_TRUE(image.empty() || image == withSignature(sample.storedImage)) << "round " << round;
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, failureNumber(FileError::inputPastEnd)) << "round " << round;
        }
        rig.screen.clear();
        rig.output.emitted.clear();
    }
}

} // namespace
} // namespace vardock
