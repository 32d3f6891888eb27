/*
 * Covers the listing printed for the four disk slots and the choice of default disks from kernel
 * block device names. The listing is made from a real image in a temporary directory. The choice
 * is tested on literal name lists and then once on this machine's own devices, where only the
 * count and form of the paths can be known.
 */
#include "linux/disk_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vardock {
namespace {

namespace fs = std::filesystem;

TEST(DiskListing, FourLinesOpeningNothingForWriting) {
    const fs::path dir = fs::temp_directory_path() / ("vardock-listing-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string image = (dir / "disk.img").string();
    std::ofstream(image) << std::string(1024 * 1024, '\0');
    // No write permission: listed as read-only, and still listed (it is only read).
    fs::permissions(image, fs::perms::owner_read);
    std::array<DiskBinding, 4> bindings;
    bindings[0].path = image;
    bindings[2].path = (dir / "missing.img").string();
    const std::string text = diskListing(bindings, false);
    // Cleaning up before the comparison means a mismatch leaves no files behind.
    fs::remove_all(dir);
    // Root may write to a file whatever its permission bits say, so the read-only note is expected
    // only for other users.
    const bool root = geteuid() == 0;
    EXPECT_EQ(text, "disk 0 (drive 128): " + image + ", 1.0 MiB, image file, logical sectors of 512 bytes, table none" +
                        (root ? "" : ", read-only") + "\n" +
                        "disk 1 (drive 129): absent\n" +
                        "disk 2 (drive 130): " + bindings[2].path + ", absent (No such file or directory)\n" +
                        "disk 3 (drive 131): absent\n");
}

TEST(DefaultDisks, WholeDisksInKernelNameOrder) {
    struct Case {
        std::vector<std::string> listing;
        std::vector<std::string> disks;
    };
    // Four places are filled in order of kind, then of name: with vda, vdb, hda and xvda present,
    // mmcblk0 is left out. Numbers compare by value, so nvme2n1 precedes nvme10n1, and shorter
    // letter runs come first, so sdz precedes sdaa, which is fifth and dropped.
    const std::vector<Case> cases = {
        {{"loop0", "loop1", "vda", "zram0"}, {"/dev/vda"}},
        {{"sdb", "nvme0n1", "sda", "sr0", "fd0", "dm-0", "md127", "ram0"}, {"/dev/sda", "/dev/sdb", "/dev/nvme0n1"}},
        {{"sdaa", "sdz", "sdb", "sda", "sdc"}, {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdz"}},
        {{"nvme10n1", "nvme2n1", "nvme0n2", "nvme0n1", "nvme0c0n1"}, {"/dev/nvme0n1", "/dev/nvme0n2", "/dev/nvme2n1", "/dev/nvme10n1"}},
        {{"mmcblk0", "mmcblk0p1", "mmcblk0boot0", "mmcblk0rpmb", "xvda", "hda", "vdb", "vda"},
         {"/dev/vda", "/dev/vdb", "/dev/hda", "/dev/xvda"}},
        {{"sda1", "sda", "nvme0n1p1", "vda2"}, {"/dev/sda"}},
        {{"mmcblk1", "mmcblk0"}, {"/dev/mmcblk0", "/dev/mmcblk1"}},
        {{}, {}},
        {{"loop0", "zram0", "ram1"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultDiskPaths(c.listing), c.disks);
}

TEST(DefaultDisks, ListingOfThisMachineOpensNothing) {
    // Reading /sys/block only names the devices; the result is at most four /dev paths.
    const auto paths = defaultDiskPaths(listSystemBlockDevices());
    EXPECT_LE(paths.size(), 4u);
    for (const auto& p : paths) EXPECT_EQ(p.rfind("/dev/", 0), 0u);
}

} // namespace
} // namespace vardock
