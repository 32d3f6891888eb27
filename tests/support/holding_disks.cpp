/*
 * Adds hold tracking to the in-memory disk calls. Writes and beginWriting put an existing disk
 * into the held set, reads just look it up, and commandEnded empties the set. Each sector call
 * records its flag before passing the call on to FakeDisks.
 */
#include "support/holding_disks.h"

namespace vardock::testing {

std::uint8_t HoldingDisks::read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) {
    heldAtCall.push_back(held.count(n) != 0);
    return FakeDisks::read(n, at, buffer);
}

std::uint8_t HoldingDisks::write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) {
    // The hold is taken before the flag is recorded, so a first write to an existing disk already
    // counts as held.
    if (hasDisk(n)) held.insert(n);
    heldAtCall.push_back(held.count(n) != 0);
    return FakeDisks::write(n, at, data);
}

std::uint8_t HoldingDisks::readAbsolute(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) {
    heldAtCall.push_back(held.count(n) != 0);
    return FakeDisks::readAbsolute(n, sector, buffer);
}

std::uint8_t HoldingDisks::writeAbsolute(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) {
    if (hasDisk(n)) held.insert(n);
    heldAtCall.push_back(held.count(n) != 0);
    return FakeDisks::writeAbsolute(n, sector, data);
}

void HoldingDisks::beginWriting(int n) {
    writingBegun.push_back(n);
    if (hasDisk(n)) held.insert(n);
}

void HoldingDisks::commandEnded() {
    held.clear();
    ++commandsEnded;
}

} // namespace vardock::testing
