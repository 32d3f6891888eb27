/*
 * Checks that Drive::disk() leaves bit 7 out of the drive number: 131 gives disk 3, and 2 stays 2.
 */
#include "core/drive.h"

#include <gtest/gtest.h>

namespace vardock {
namespace {

TEST(DriveDisk, TheDriveNumberWithBit7ForcedOn) {
    const std::pair<int, int> cases[] = {{128, 0}, {129, 1}, {131, 3}, {2, 2}, {0, 0}, {132, 4}};
    for (const auto& [drive, disk] : cases) EXPECT_EQ(Drive{static_cast<std::uint8_t>(drive)}.disk(), disk) << drive;
}

} // namespace
} // namespace vardock
