// Any bytes read as a disk of 512- or 4096-byte logical sectors through the GPT repair
// planner: no crash; the same bytes give the same plan; a plan writes only sectors of the
// disk, and only when it repairs; and the disk it leaves, read again, needs no more repair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "disk/gpt_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the logical sector size; the rest is the whole disk.
    const unsigned logicalSectorSize = (data[0] & 1) != 0 ? 4096 : 512;
    const std::uint8_t* disk = data + 1;
    const std::uint64_t sectors = (size - 1) / 512;
    std::map<std::uint64_t, vardock::SectorBytes> written;
    const vardock::SectorSource read = [&](std::uint64_t lba, std::uint8_t* out) {
        if (lba >= sectors) return false;
        if (const auto found = written.find(lba); found != written.end()) {
            std::memcpy(out, found->second.data(), 512);
        } else {
            std::memcpy(out, disk + lba * 512, 512);
        }
        return true;
    };
    const vardock::GptDisk gpt{read, sectors, logicalSectorSize};
    const vardock::GptRepairPlan plan = vardock::planGptRepair(gpt);
    const vardock::GptRepairPlan again = vardock::planGptRepair(gpt);
    if (plan.outcome != again.outcome || plan.problems != again.problems || plan.writes != again.writes) std::abort();
    if ((plan.outcome == vardock::GptRepairOutcome::repair) == plan.writes.empty()) std::abort();
    if (plan.exitCode() != (plan.outcome == vardock::GptRepairOutcome::healthy || plan.outcome == vardock::GptRepairOutcome::repair ? 0 : 2)) {
        std::abort();
    }
    for (const auto& [lba, bytes] : plan.writes) {
        if (lba >= sectors) std::abort();
    }
    if (plan.outcome != vardock::GptRepairOutcome::repair) return 0;
    written = plan.writes;
    const vardock::GptRepairPlan after = vardock::planGptRepair(gpt);
    if (after.outcome != vardock::GptRepairOutcome::healthy || !after.problems.empty()) std::abort();
    return 0;
}
