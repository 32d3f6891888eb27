/*
 * Checks the text side of block device handling: strings laid out like the kernel's mount and swap
 * tables go through the parsers, and hand-built lists of uses, kept partitions and refused changes
 * go through the functions that word the messages. No disk is opened and no state is shared, so
 * the tests can run in any order. Messages are compared word for word, save for one that carries
 * system error text, so a change of wording, of singular and plural or of list punctuation fails
 * here.
 */
#include "linux/block_device.h"
#include "linux/kernel_partitions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vardock {
namespace {

TEST(ParseMountInfo, DeviceNumbersAndDecodedMountPoints) {
    // Five lines go in and three entries come out: the line without fields and the one numbered
    // x:1 are dropped without ending the parse. The \040 of the second line is octal for a blank,
    // so the mount point must come back with a real blank in it.
    const std::string text =
        "22 1 259:3 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p3 rw\n"
        "35 22 7:1 / /mnt/with\\040blank rw shared:2 - ext4 /dev/loop1p1 rw\n"
        "36 22 0:45 / /proc rw - proc proc rw\n"
        "garbage\n"
        "37 22 x:1 / /bad rw - ext4 /dev/x rw\n";
    const auto mounts = parseMountInfo(text);
    // ASSERT stops the test here, since the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].number, (DeviceNumber{259, 3}));
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].number, (DeviceNumber{7, 1}));
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/with blank");
    // Major number 0 has no block device behind it, yet the entry is returned like the others; the
    // parser does not filter by device.
    EXPECT_EQ(mounts[2].number, (DeviceNumber{0, 45}));
}

// A mount point is one field whatever bytes it holds: the kernel escapes only the blank, tab,
// newline and backslash, so a carriage return or a vertical tab stands in it as it is.
TEST(ParseMountInfo, FieldsArePartedBySingleSpacesOnly) {
    // Splitting at white space in general would cut the first mount point at its carriage return.
    // The doubled blank before 7:5 makes an empty field where the device number belongs, and the
    // last line ends before its mount point, so four of the six lines remain.
    const std::string text =
        "40 22 7:1 / /media/a\rb rw shared:3 - vfat /dev/loop1p1 rw\n"
        "41 22 7:2 / /media/c\vd\fe rw - vfat /dev/loop1p2 rw\n"
        "42 22 7:3 / /media/t\\011n\\012b\\134s\\040x rw - ext4 /dev/loop1p3 rw\n"
        "43 22 7:4 /\t/ /media/tab-in-root rw - ext4 /dev/loop1p4 rw\n"
        "44 22  7:5 / /media/two-blanks rw - ext4 /dev/loop1p5 rw\n"
        "45 22 7:6 /";
    const auto mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/a\rb");
    EXPECT_EQ(mounts[1].mountPoint, "/media/c\vd\fe");
    // The escapes 011, 012, 134 and 040 become tab, newline, backslash and blank. The letter after
    // the decoded backslash stays a plain s: decoded text is not decoded again.
    EXPECT_EQ(mounts[2].mountPoint, "/media/t\tn\nb\\s x");
    // Were the tab in the root field taken as a separator, the mount point would be read one field
    // too early and come out as "/".
    EXPECT_EQ(mounts[3].number, (DeviceNumber{7, 4}));
    EXPECT_EQ(mounts[3].mountPoint, "/media/tab-in-root");
}

TEST(ParseSwapNames, SkipsTheHeader) {
    // Unlike the mount table, this one pads its columns with runs of blanks and tabs. The name
    // ends at the first of them, and a blank inside a name arrives as \040.
    const std::string text =
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/dev/sda2                               partition\t2097148\t\t0\t\t-2\n"
        "/swap\\040file                          file\t\t1024\t\t0\t\t-3\n";
    EXPECT_EQ(parseSwapNames(text), (std::vector<std::string>{"/dev/sda2", "/swap file"}));
    EXPECT_TRUE(parseSwapNames("Filename Type Size Used Priority\n").empty());
}

TEST(InUseWarning, OneLineNamingTheDeviceAndEachUse) {
    // A disk without uses gives an empty string, not a sentence with an empty list.
    EXPECT_EQ(inUseWarning("/dev/sdb", {}), "");
    EXPECT_EQ(inUseWarning("/dev/sdb", {{2, "mounted on /mnt"}}),
              "vardock: /dev/sdb: warning: partition 2 is mounted on /mnt; the disk is written while in use");
    // Number 0 stands for the disk as a whole and is worded "the disk is"; other numbers become
    // "partition N is". Commas part the items, with a bare "and" before the last.
    EXPECT_EQ(inUseWarning("/dev/sdb", {{0, "held by another device"}, {1, "used as swap"}, {5, "mounted on /home"}}),
              "vardock: /dev/sdb: warning: the disk is held by another device, partition 1 is used as swap and "
              "partition 5 is mounted on /home; the disk is written while in use");
}

TEST(KernelSyncNotices, OneLineForPartitionsInUseOneForRefusals) {
    EXPECT_TRUE(kernelSyncNotices("/dev/sdb", {}, {}).empty());
    // The first list of KeptPartitions holds partitions that keep an old size, the second those
    // deleted while in use. One number takes "its old size" and "it is", several take the plural.
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", KeptPartitions{{1}, {}}, {}),
              (std::vector<std::string>{"vardock: /dev/sdb: partition 1 is in use; the kernel keeps its old size until "
                                        "it is released or the machine restarts"}));
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", KeptPartitions{{1, 5, 6}, {}}, {}),
              (std::vector<std::string>{"vardock: /dev/sdb: partitions 1, 5 and 6 are in use; the kernel keeps their "
                                        "old sizes until they are released or the machine restarts"}));
    const std::vector<RefusedChange> refused = {
        {{PartitionChange::Kind::add, {2, 100, 10}}, EBUSY},
        {{PartitionChange::Kind::resize, {3, 200, 10}}, EINVAL},
    };
    // Kept partitions come first and the refusals second, with both refused changes joined in one
    // line. Only the words around the error texts are compared.
    const auto lines = kernelSyncNotices("/dev/sdb", KeptPartitions{{1}, {}}, refused);
    ASSERT_EQ(lines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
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

// A partition deleted from the table while in use has no old size to keep: the kernel keeps it.
TEST(KernelSyncNotices, APartitionDeletedWhileInUseIsKeptWhole) {
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", KeptPartitions{{}, {3}}, {}),
              (std::vector<std::string>{"vardock: /dev/sdb: partition 3 is in use; the kernel keeps it until it is "
                                        "released or the machine restarts"}));
    // With both lists filled, the old sizes come before the deletions, and each line picks
    // singular or plural by its own list.
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", KeptPartitions{{1}, {3, 4}}, {}),
              (std::vector<std::string>{"vardock: /dev/sdb: partition 1 is in use; the kernel keeps its old size until "
                                        "it is released or the machine restarts",
                                        "vardock: /dev/sdb: partitions 3 and 4 are in use; the kernel keeps them until "
                                        "they are released or the machine restarts"}));
}

// However many partitions a table names, each line names a few and counts the rest.
TEST(KernelSyncNotices, LongListsEndInAndNMore) {
    std::vector<int> many;
    std::vector<RefusedChange> refused;
    // Numbers 5 to 253 make 249 items. The line of kept partitions names eight and counts 249 - 8
    // = 241 more; the line of refusals names three and counts 249 - 3 = 246 more.
    for (int number = 5; number < 254; ++number) {
        many.push_back(number);
        refused.push_back({{PartitionChange::Kind::add, {number, 100, 10}}, EINVAL});
    }
    const auto lines = kernelSyncNotices("/dev/sdb", KeptPartitions{many, {}}, refused);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "vardock: /dev/sdb: partitions 5, 6, 7, 8, 9, 10, 11, 12 and 241 more are in use; the kernel "
                        "keeps their old sizes until they are released or the machine restarts");
    // Taking the text from strerror keeps the comparison independent of how the C library words
    // the error.
    const std::string step = std::string(" (") + std::strerror(EINVAL) + ")";
    EXPECT_EQ(lines[1], "vardock: /dev/sdb: the kernel refused to add partition 5" + step + ", add partition 6" + step +
                            ", add partition 7" + step + " and 246 more; it still shows the old partitions");
    // One item over the limit is named rather than counted.
    const std::vector<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(kernelSyncNotices("/dev/sdb", KeptPartitions{{}, nine}, {})[0],
              "vardock: /dev/sdb: partitions 1, 2, 3, 4, 5, 6, 7, 8 and 9 are in use; the kernel keeps them until "
              "they are released or the machine restarts");
}

} // namespace
} // namespace vardock
