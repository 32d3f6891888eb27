#pragma once
// A disk whose track 0 sectors each carry their own pattern, and image files made from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exit.h"
#include "support/rig.h"

namespace vardock::track0test {

// 512 bytes that name the sector and vary within it, so that any mix-up of sectors shows.
inline std::string patternSector(int k, int salt = 0) {
    std::string bytes(512, '\0');
    for (int i = 0; i < 512; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((k * 37 + i * 11 + salt) & 0xFF);
    return bytes;
}

// Sectors 1 to count of the pattern, as one image file.
inline std::string patternImage(int count, int salt = 0) {
    std::string image;
    for (int k = 1; k <= count; ++k) image += patternSector(k, salt);
    return image;
}

using testing::runtimeFailureOf;

inline std::string dots(int count) { return std::string(static_cast<std::size_t>(count), '.'); }

struct Track0Test : ::testing::Test {
    testing::TestRig rig;

    // Disk 0 with the given sectors per track, track 0 patterned and the next sector marked.
    void addDisk(int sectorsPerTrack = 63, int n = 0) {
        rig.disks.addDisk(n, 4, 16, sectorsPerTrack);
        for (int k = 1; k <= sectorsPerTrack; ++k) rig.disks.setSector(n, k, patternSector(k, n));
        rig.disks.setSector(n, sectorsPerTrack + 1, testing::filledSector(0xEE));
    }

    std::string track(int count, int n = 0) {
        std::string bytes;
        for (int k = 1; k <= count; ++k) bytes += rig.disks.sector(n, k);
        return bytes;
    }

    int exitLevel() const { return rig.run.state.exitLevel; }
    std::vector<std::string> lines() const { return rig.lines(); }
};

} // namespace vardock::track0test
