#include "linux/disk_paths.h"

#include <gtest/gtest.h>

namespace vardock {
namespace {

DiskIdentity image(std::uint64_t device, std::uint64_t inode) { return {FileId{device, inode}, 0, false, std::nullopt}; }
DiskIdentity block(std::uint64_t number, std::optional<FileId> backing = std::nullopt) {
    return {FileId{5, 100 + number}, number, true, backing};
}

TEST(DiskIdentity, OneFileOrDeviceWhateverPathOrLoopDeviceReachesIt) {
    struct Case {
        DiskIdentity a;
        DiskIdentity b;
        bool same;
    };
    const Case cases[] = {
        {image(1, 7), image(1, 7), true},                   // two paths of one image
        {image(1, 7), image(1, 8), false},                  // two images
        {image(1, 7), image(2, 7), false},                  // one inode number on two file systems
        {block(0x700), block(0x700), true},                 // two nodes of one device
        {block(0x700), block(0x701), false},                // two devices
        {image(1, 7), block(0x700, FileId{1, 7}), true},    // an image and its loop device
        {block(0x700, FileId{1, 7}), image(1, 7), true},    // the other way round
        {image(1, 8), block(0x700, FileId{1, 7}), false},   // a loop device of another image
        {block(0x700, FileId{1, 7}), block(0x701, FileId{1, 7}), true},  // two loop devices of one image
        {block(0x700, FileId{1, 7}), block(0x701, FileId{1, 8}), false},
        {block(0x700), block(0x701, FileId{1, 7}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.sameAs(c.b), c.same) << &c - cases;
        EXPECT_EQ(c.b.sameAs(c.a), c.same) << &c - cases;
    }
}

} // namespace
} // namespace vardock
