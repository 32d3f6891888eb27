#include "linux/block_device.h"
#include "linux/kernel_partitions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vardock {
namespace {

TEST(ParseMountInfo, DeviceNumbersAndDecodedMountPoints) {
    const std::string text =
        "22 1 259:3 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p3 rw\n"
        "35 22 7:1 / /mnt/with\\040blank rw shared:2 - ext4 /dev/loop1p1 rw\n"
        "36 22 0:45 / /proc rw - proc proc rw\n"
        "garbage\n"
        "37 22 x:1 / /bad rw - ext4 /dev/x rw\n";
    const auto mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].number, (DeviceNumber{259, 3}));
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].number, (DeviceNumber{7, 1}));
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/with blank");
    EXPECT_EQ(mounts[2].number, (DeviceNumber{0, 45}));
}

TEST(ParseSwapNames, SkipsTheHeader) {
    const std::string text =
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/dev/sda2                               partition\t2097148\t\t0\t\t-2\n"
        "/swap\\040file                          file\t\t1024\t\t0\t\t-3\n";
    EXPECT_EQ(parseSwapNames(text), (std::vector<std::string>{"/dev/sda2", "/swap file"}));
    EXPECT_TRUE(parseSwapNames("Filename Type Size Used Priority\n").empty());
}

TEST(InUseWarning, OneLineNamingTheDeviceAndEachUse) {
    EXPECT_EQ(inUseWarning("/dev/sdb", {}), "");
    EXPECT_EQ(inUseWarning("/dev/sdb", {{2, "mounted on /mnt"}}),
              "vardock: /dev/sdb: warning: partition 2 is mounted on /mnt; the disk is written while in use");
    EXPECT_EQ(inUseWarning("/dev/sdb", {{0, "held by another device"}, {1, "used as swap"}, {5, "mounted on /home"}}),
              "vardock: /dev/sdb: warning: the disk is held by another device, partition 1 is used as swap and "
              "partition 5 is mounted on /home; the disk is written while in use");
}

TEST(KernelSyncNotices, OneLineForPartitionsInUseOneForRefusals) {
    EXPECT_TRUE(kernelSyncNotices("/dev/sdb", {}, {}).empty());
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", {1}, {}),
              (std::vector<std::string>{"vardock: /dev/sdb: partition 1 is in use; the kernel keeps its old size until "
                                        "it is released or the machine restarts"}));
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", {1, 5, 6}, {}),
              (std::vector<std::string>{"vardock: /dev/sdb: partitions 1, 5 and 6 are in use; the kernel keeps their "
                                        "old sizes until they are released or the machine restarts"}));
    const std::vector<RefusedChange> refused = {
        {{PartitionChange::Kind::add, {2, 100, 10}}, EBUSY},
        {{PartitionChange::Kind::resize, {3, 200, 10}}, EINVAL},
    };
    const auto lines = kernelSyncNotices("/dev/sdb", {1}, refused);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("vardock: /dev/sdb: the kernel refused to add partition 2 (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(", resize partition 3 ("), std::string::npos) << lines[1];
}

TEST(NoValidGptNotice, NamesThePartitionsDropped) {
    EXPECT_TRUE(noValidGptNotice("/dev/sdb", {}).empty());
    EXPECT_EQ(noValidGptNotice("/dev/sdb", {1}),
              (std::vector<std::string>{"vardock: /dev/sdb: the EEh entry has no valid GPT behind it; the kernel's "
                                        "partition 1 is dropped"}));
    EXPECT_EQ(noValidGptNotice("/dev/sdb", {1, 2, 5}),
              (std::vector<std::string>{"vardock: /dev/sdb: the EEh entry has no valid GPT behind it; the kernel's "
                                        "partitions 1, 2 and 5 are dropped"}));
}

} // namespace
} // namespace vardock
