/*
 * Checks how a mask of present disks drives iteration and lookup. Bit n of the mask stands for
 * drive 128 + n, over four ports. The iteration runs the callback for a set bit and prints a line
 * naming the port for a clear one.
 */
#include "core/present_disks.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace vardock {
namespace {

using testing::TestRig;

struct PresenceCase {
    PresentDisks present;
    // The procedure prints each drive it is run for; an absent disk's line stands in its place.
    std::vector<std::string> lines;
};

TEST(ForEachPresentDrive, VisitsPresentDisksInOrderAndNamesTheAbsentOnesInTheirPlace) {
    const PresenceCase cases[] = {
        {PresentDisks{0b0001}, {"128", "  No disk at port 1", "  No disk at port 2", "  No disk at port 3"}},
        {PresentDisks{0b0101}, {"128", "  No disk at port 1", "130", "  No disk at port 3"}},
        {PresentDisks{0b1001}, {"128", "  No disk at port 1", "  No disk at port 2", "131"}},
        {PresentDisks{0b1000}, {"  No disk at port 0", "  No disk at port 1", "  No disk at port 2", "131"}},
        {PresentDisks{0b1111}, {"128", "129", "130", "131"}},
        {PresentDisks{}, {"  No disk at port 0", "  No disk at port 1", "  No disk at port 2", "  No disk at port 3"}},
    };
    for (const auto& c : cases) {
        TestRig rig;
        // The callback prints to the same screen as the absent lines, so the captured lines also
        // prove the order: 0b0101 gives 128, port 1, 130, port 3.
        forEachPresentDrive(rig.screen, c.present,
                            [&](Drive drive) { rig.screen.printLine(std::to_string(drive.bios())); });
        EXPECT_EQ(rig.lines(), c.lines) << c.present;
    }
}

// The mask holds disks 1 and 2, so 129 and 130 are present. Drive 1 is refused, although
// Drive::disk() also takes numbers without bit 7.
TEST(DrivePresent, AnswersForDrives128To131Only) {
    const PresentDisks present{0b0110};
    const std::pair<int, bool> cases[] = {{127, false}, {128, false}, {129, true}, {130, true},
                                          {131, false}, {132, false}, {0, false}, {1, false}};
    for (const auto& [drive, expected] : cases) {
        EXPECT_EQ(drivePresent(present, Drive{static_cast<std::uint8_t>(drive)}), expected) << drive;
    }
}

} // namespace
} // namespace vardock
