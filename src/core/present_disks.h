#pragma once
// The disks that answered at start-up: disk n (BIOS drive 128 + n) is bit n.
#include <bitset>
#include <cstdint>
#include <functional>

#include "core/drive.h"
#include "ui/screen.h"

namespace vardock {

using PresentDisks = std::bitset<4>;

inline constexpr int diskCount = 4;

// True when the BIOS drive (128 to 131) answered at start-up; false for any other number.
bool drivePresent(const PresentDisks& present, Drive drive);

// Runs the procedure for the BIOS drive of each present disk, 128 to 131 in order, and prints
// "  No disk at port n" in its place for each disk n that is absent.
void forEachPresentDrive(Screen& screen, const PresentDisks& present,
                         const std::function<void(Drive drive)>& procedure);

} // namespace vardock
