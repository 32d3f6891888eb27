// The write guard on an image file: the order of its steps, the plan of an action judged as a
// whole, and the gate that --force opens.
#include "linux/write_guard.h"
#include "disk/checksums.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disks.h"

namespace vardock {
namespace {

namespace fs = std::filesystem;

// An image of 256 sectors with a valid primary GPT header in sector 2 (LBA 1), whose entries
// are said to lie at LBA 2 to 33.
class WriteGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (fs::temp_directory_path() / ("vardock-guard-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        std::string image(256 * 512, '\0');
        std::uint8_t header[92] {};
        std::memcpy(header, "EFI PART", 8);
        header[10] = 1;    // revision 1.0
        header[12] = 92;   // header size
        header[24] = 1;    // its own place, LBA 1
        header[32] = 255;  // the backup's place
        header[72] = 2;    // entries from LBA 2
        header[81] = 1;    // 256 entries
        header[84] = 64;   // of 64 bytes: 32 sectors
        const std::uint32_t crc = crc32(std::span<const std::uint8_t>(header, sizeof header));
        for (int i = 0; i < 4; ++i) header[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        image.replace(512, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
        std::ofstream(path, std::ios::binary) << image;
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        close(fd);
        fs::remove(path);
    }

    std::uint8_t journalStatus = statusSuccess;

    WriteGuard guard(bool force, bool lockHeld = true) {
        return WriteGuard(fd, "disk.img", std::nullopt, WriteSettings{force},
                          [this](const std::string& line) { events.push_back(line); },
                          [this, lockHeld] { events.push_back("lock"); return lockHeld; },
                          [this](const std::vector<PlannedSector>& writes) {
                              events.push_back("journal " + std::to_string(writes.size()));
                              return journalStatus;
                          });
    }
    std::function<std::uint8_t()> put(std::uint64_t lba) {
        return [this, lba] {
            events.push_back("write " + std::to_string(lba));
            return statusSuccess;
        };
    }
    static PlannedSector zeros(std::uint64_t lba) {
        PlannedSector s;
        s.lba = lba;
        return s;
    }

    std::string path;
    int fd = -1;
    std::vector<std::string> events;
};

const std::string refusal = "vardock: disk.img: not written: it would change the primary GPT header (bytes 512-1023); --force writes it";

TEST_F(WriteGuardTest, ARefusedPlanWritesNoneOfItsSectorsAndSaysSoOnce) {
    WriteGuard g = guard(false);
    EXPECT_EQ(g.plan({zeros(5), zeros(1), zeros(40)}, 63), statusWriteProtected);
    for (std::uint64_t lba : {5u, 1u, 40u}) EXPECT_EQ(g.write(zeros(lba), 63, put(lba)), statusWriteProtected);
    EXPECT_EQ(events, std::vector<std::string>{refusal});
}

TEST_F(WriteGuardTest, AWriteOutsideAPlanIsJudgedAlone) {
    WriteGuard g = guard(false);
    EXPECT_EQ(g.plan({zeros(40)}, 63), statusSuccess);
    EXPECT_EQ(g.write(zeros(1), 63, put(1)), statusWriteProtected);
    EXPECT_EQ(g.write(zeros(40), 63, put(40)), statusSuccess);
    PlannedSector sameBytes = zeros(1);
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream(path, std::ios::binary).seekg(512).read(reinterpret_cast<char*>(sameBytes.data.data()), 512);
    EXPECT_EQ(g.write(sameBytes, 63, put(1)), statusSuccess);  // it changes nothing
    EXPECT_EQ(events, (std::vector<std::string>{"journal 1", refusal, "journal 1", "lock", "write 40", "journal 1", "lock",
                                                "write 1"}));
}

TEST_F(WriteGuardTest, WithForceTheWarningsComeFirstThenTheLockThenEachWrite) {
    WriteGuard g = guard(true);
    EXPECT_EQ(g.plan({zeros(1), zeros(2)}, 63), statusSuccess);
    EXPECT_EQ(g.write(zeros(1), 63, put(1)), statusSuccess);
    EXPECT_EQ(g.write(zeros(2), 63, put(2)), statusSuccess);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "vardock: disk.img: warning: overwriting the primary GPT header (bytes 512-1023) (--force)",
                          "journal 2", "lock", "write 1", "lock", "write 2"}));
}

TEST_F(WriteGuardTest, ALockHeldElsewhereStopsTheWriteAfterTheWarnings) {
    WriteGuard g = guard(true, false);
    EXPECT_EQ(g.write(zeros(1), 63, put(1)), statusWriteProtected);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "vardock: disk.img: warning: overwriting the primary GPT header (bytes 512-1023) (--force)",
                          "journal 1", "lock"}));
}

// The whole plan is on record, with one flush, before its first sector is written; a journal
// that cannot be written keeps every sector of the plan from the disk.
TEST_F(WriteGuardTest, NoJournalNoWrite) {
    journalStatus = statusWriteProtected;
    WriteGuard g = guard(false);
    EXPECT_EQ(g.plan({zeros(40), zeros(41)}, 63), statusWriteProtected);
    EXPECT_EQ(g.write(zeros(40), 63, put(40)), statusWriteProtected);
    EXPECT_EQ(g.write(zeros(7), 63, put(7)), statusWriteProtected);
    EXPECT_EQ(events, (std::vector<std::string>{"journal 2", "journal 1"}));
}

} // namespace
} // namespace vardock
