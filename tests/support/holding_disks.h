#pragma once
// The in-memory disks of FakeDisks, also keeping track of what a command holds for writing, as
// the Linux binding locks a disk: from beginWriting or a write until the command ends.
#include <set>
#include <vector>

#include "support/doubles.h"

namespace vardock::testing {

class HoldingDisks : public FakeDisks {
public:
    // The disks held now; none once a command has ended.
    std::set<int> held;
    // Every beginWriting, in order.
    std::vector<int> writingBegun;
    int commandsEnded = 0;
    // For each entry of log(): whether its disk was held at the call.
    std::vector<bool> heldAtCall;

    std::uint8_t read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t readAbsolute(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t writeAbsolute(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) override;
    void beginWriting(int n) override;
    void commandEnded() override;
};

} // namespace vardock::testing
