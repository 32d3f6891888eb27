#include "linux/write_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vardock {
namespace {

namespace fs = std::filesystem;
using Sector = std::array<std::uint8_t, 512>;

// An image file of 64 sectors watched as Vardock writes it (an image: no lock, no sync).
class WriteWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (fs::temp_directory_path() / ("vardock-watch-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        std::ofstream(path, std::ios::binary) << std::string(64 * 512, '\0');
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        close(fd);
        fs::remove(path);
    }

    void put(std::uint64_t sector, const Sector& data) {
        ASSERT_EQ(pwrite(fd, data.data(), data.size(), static_cast<off_t>(sector * 512)), 512);
    }

    // Writes as LinuxDisks does: the watch before and after each sector.
    void write(DiskWriteWatch& watch, std::uint64_t sector, const Sector& data) {
        watch.beforeWrite(sector * 512, data.data(), 63);
        put(sector, data);
        watch.afterWrite(sector * 512, data.data());
    }

    DiskWriteWatch watch() {
        return DiskWriteWatch(fd, "disk.img", std::nullopt, [this](const std::string& line) { notices.push_back(line); });
    }

    static Sector filled(std::uint8_t byte) {
        Sector s;
        s.fill(byte);
        return s;
    }

    std::string path;
    int fd = -1;
    std::vector<std::string> notices;
};

TEST_F(WriteWatchTest, AGptIsAnnouncedOnceWhenItsSectorsChange) {
    Sector header {};
    std::memcpy(header.data(), "EFI PART", 8);
    header[72] = 2;    // entries from sector 3 (LBA 2)
    header[81] = 1;    // 256 entries
    header[84] = 128;  // of 128 bytes: 64 sectors, to the end of this image
    put(1, header);
    put(2, filled(0x11));
    DiskWriteWatch w = watch();
    write(w, 2, filled(0x11));  // the same bytes: nothing is overwritten
    EXPECT_TRUE(notices.empty());
    write(w, 5, filled(0x00));  // an entry sector that holds zeros already
    EXPECT_TRUE(notices.empty());
    write(w, 2, filled(0x22));
    write(w, 1, filled(0x00));
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "vardock: disk.img: warning: overwriting the primary GPT partition entries (bytes 1024-33791)"}));
}

TEST_F(WriteWatchTest, APartitionStartInTrack0IsRememberedWhenTheTableGoesFirst) {
    Sector mbr {};
    mbr[446 + 4] = 0x06;
    mbr[446 + 8] = 32;   // starts at sector 33 (LBA 32)
    mbr[446 + 12] = 100;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    put(0, mbr);
    put(32, filled(0xEB));
    DiskWriteWatch w = watch();
    // A track 0 wipe: sector 1 first, the partition's boot sector later.
    for (std::uint64_t sector = 0; sector < 63; ++sector) write(w, sector, filled(0x00));
    EXPECT_EQ(notices, (std::vector<std::string>{"vardock: disk.img: warning: overwriting the first sector of "
                                                 "partition 1, which starts inside track 0 (bytes 16384-16895)"}));
}

} // namespace
} // namespace vardock
