/*
 * Translates BIOS drive numbers to bit positions of the start-up disk set and back, for a single
 * lookup and for a walk over the ports.
 */
#include "core/present_disks.h"

#include <string>

namespace vardock {

bool drivePresent(const PresentDisks& present, Drive drive) {
    const int disk = drive.bios() - firstBiosDrive;
    // The range test must come first, since bitset::test throws for a position outside the set.
    return disk >= 0 && disk < diskCount && present.test(static_cast<std::size_t>(disk));
}

void forEachPresentDrive(Screen& screen, const PresentDisks& present,
                         const std::function<void(Drive drive)>& procedure) {
    for (int disk = 0; disk < diskCount; ++disk) {
        if (present.test(static_cast<std::size_t>(disk))) {
            procedure(Drive::ofDisk(disk));
        } else {
            screen.printLine("  No disk at port " + std::to_string(disk));
        }
    }
}

} // namespace vardock
