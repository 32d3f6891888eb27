/*
 * Exercises taking an exclusive flock on a disk before it is written: at once when free, after a
 * wait when the other holder lets go, and not at all when patience runs out. The fixture opens one
 * temporary file twice, holds the competing lock through one descriptor and asks for it through
 * the other. Notices are gathered in order, so the tests can also check that an uncontested lock
 * says nothing.
 */
#include "linux/disk_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vardock {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// flock behaves alike on a file and a block device: two open file descriptions of one file
// stand for Vardock and the other program.
class DiskLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (fs::temp_directory_path() / ("vardock-lock-" + std::to_string(getpid()))).string();
        std::ofstream(path) << "disk";
        // Two separate calls to open are needed: a flock belongs to the open file description, so
        // a descriptor made by dup would share the lock and never conflict with it.
        ours = open(path.c_str(), O_RDWR | O_CLOEXEC);
        theirs = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(ours, 0);
        ASSERT_GE(theirs, 0);
    }
    void TearDown() override {
        close(ours);
        close(theirs);
        fs::remove(path);
    }

    bool lock(milliseconds patience) {
        return lockDiskForWriting(ours, "/dev/sdx", [this](const std::string& line) { notices.push_back(line); }, patience);
    }

    std::string path;
    int ours = -1;
    int theirs = -1;
    std::vector<std::string> notices;
};

TEST_F(DiskLockTest, AFreeDiskIsLockedSilentlyAndExclusively) {
    EXPECT_TRUE(lock(milliseconds(300)));
    EXPECT_TRUE(notices.empty());
    EXPECT_NE(flock(theirs, LOCK_SH | LOCK_NB), 0) << "a shared lock must fail while Vardock holds the disk";
}

TEST_F(DiskLockTest, AHeldLockIsWaitedForThenReported) {
    ASSERT_EQ(flock(theirs, LOCK_SH), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock(milliseconds(300)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "vardock: /dev/sdx: another program holds the disk's lock; waiting up to 0.3 seconds",
                           "vardock: /dev/sdx: the disk is still locked by another program; it is not written"}));
}

TEST_F(DiskLockTest, ALockReleasedWhileWaitingIsTaken) {
    ASSERT_EQ(flock(theirs, LOCK_EX), 0);
    // The holder lets go after 200 ms, well within the 5 seconds allowed, so the call succeeds
    // only if it goes on trying after its first refusal.
    std::thread release([this] {
        std::this_thread::sleep_for(milliseconds(200));
        flock(theirs, LOCK_UN);
    });
    EXPECT_TRUE(lock(milliseconds(5000)));
    release.join();
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "vardock: /dev/sdx: another program holds the disk's lock; waiting up to 5 seconds"}));
    EXPECT_NE(flock(theirs, LOCK_SH | LOCK_NB), 0);
}

TEST(DiskLockPatience, TenSeconds) { EXPECT_EQ(diskLockPatience, std::chrono::seconds(10)); }

} // namespace
} // namespace vardock
