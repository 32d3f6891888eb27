// Any bytes read as a disk of 512- or 4096-byte logical sectors through the GPT reader and the
// repair planner: no crash; the same bytes give the same plan; a plan writes only sectors of
// the disk, and only when it repairs, naming a problem; every copy the reader finds readable
// is guarded whole; every prefix of a repair's writes (in the order they are made) leaves a
// copy to repair from; and the disk it leaves, read again, needs no more repair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "disk/gpt_areas.h"
#include "disk/gpt_table.h"

namespace {

// The header block and the entry array of every readable copy at the places the gate looks
// lie within what it guards.
void requireGuarded(const vardock::GptDisk& gpt) {
    if (gpt.blocks() < 3) return;
    const std::vector<vardock::DiskArea> guarded = vardock::validGptAreas(gpt.read, gpt.sectors, gpt.logicalSectorSize);
    const auto covered = [&](std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t s = first; s < end; ++s) {
            bool found = false;
            for (const vardock::DiskArea& a : guarded) found = found || a.holds(s);
            if (!found) return false;
        }
        return true;
    };
    const std::uint64_t unit = gpt.logicalSectorSize / 512;
    std::vector<std::uint64_t> places = {1, gpt.lastLba()};
    if (const auto primary = vardock::inspectGptCopy(gpt, 1)) places.push_back(primary->fields().alternateLba);
    for (const std::uint64_t lba : places) {
        if (lba == 0 || lba > gpt.lastLba()) continue;
        const auto copy = vardock::inspectGptCopy(gpt, lba);
        if (!copy) continue;
        const vardock::GptHeaderFields f = copy->fields();
        const std::uint64_t arrayBlocks = (copy->entries.size() + gpt.logicalSectorSize - 1) / gpt.logicalSectorSize;
        if (!covered(lba * unit, (lba + 1) * unit) || !covered(f.entriesLba * unit, (f.entriesLba + arrayBlocks) * unit)) std::abort();
    }
}

} // namespace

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
    requireGuarded(gpt);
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
    if (plan.outcome == vardock::GptRepairOutcome::repair && plan.problems.empty()) std::abort();
    if (plan.outcome != vardock::GptRepairOutcome::repair) return 0;
    for (const auto& [lba, bytes] : plan.writes) {
        written[lba] = bytes;
        const vardock::GptRepairOutcome now = vardock::planGptRepair(gpt).outcome;
        if (now != vardock::GptRepairOutcome::repair && now != vardock::GptRepairOutcome::healthy) std::abort();
    }
    const vardock::GptRepairPlan after = vardock::planGptRepair(gpt);
    if (after.outcome != vardock::GptRepairOutcome::healthy || !after.problems.empty()) std::abort();
    return 0;
}
