#include "disk/kernel_partition_rules.h"
#include "disk/dos_entries.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace vardock {

namespace {

constexpr std::size_t tableOffset = 446;
constexpr std::size_t tableEnd = 512;  // the entries and the 55h AAh signature

// The kernel's partition numbers end at 255, and it reads each boot record once.
constexpr DosWalkLimits kernelLimits{
    .lastNumber = 255, .lastNumberEndsRecord = true, .oneReadPerRecord = true, .protectiveEntryEndsTable = true};

// The kernel lists an extended entry as a stub of two 512-byte units, or of one logical sector
// when that is larger, so that a tool can still read its first boot record through it.
std::uint64_t extendedStubSize(std::uint64_t size, unsigned logicalSectorSize) {
    const std::uint64_t unit = std::max(1u, logicalSectorSize / 512);
    return std::min<std::uint64_t>(size, std::max<std::uint64_t>(unit, 2));
}

// The kernel's order: each extended entry followed by the logical partitions of its chain.
void putInKernelOrder(std::vector<DosEntry>& entries) {
    const auto place = [](const DosEntry& e) { return e.chain == 0 ? std::pair(e.number, 0) : std::pair(e.chain, 1); };
    std::stable_sort(entries.begin(), entries.end(), [&](const DosEntry& a, const DosEntry& b) { return place(a) < place(b); });
}

const KernelPartition* numbered(const std::vector<KernelPartition>& list, int number) {
    const auto it = std::find_if(list.begin(), list.end(), [number](const KernelPartition& p) { return p.number == number; });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

bool partitionTableDiffers(const std::uint8_t* before, const std::uint8_t* after) {
    return std::memcmp(before + tableOffset, after + tableOffset, tableEnd - tableOffset) != 0;
}

std::optional<std::vector<KernelPartition>> dosPartitionsOnDisk(const SectorSource& read, const DiskShape& shape) {
    DosTable table = dosTable(read, shape.logicalSectorSize, kernelLimits);
    if (table.protectiveEntry) return std::nullopt;
    putInKernelOrder(table.entries);
    std::vector<KernelPartition> found;
    for (const DosEntry& entry : table.entries) {
        // As the kernel adds a partition: none that starts past the end, and one that runs past
        // the end cut short.
        if (entry.start >= shape.sectors) continue;
        const std::uint64_t size = entry.extended ? extendedStubSize(entry.size, shape.logicalSectorSize) : entry.size;
        found.push_back(KernelPartition{entry.number, entry.start, std::min(size, shape.sectors - entry.start)});
    }
    return found;
}

PartitionsOnDisk partitionsOnDisk(const SectorSource& read, const DiskShape& shape) {
    // The kernel tries the GPT first: a protective MBR counts whatever its boot flags hold.
    if (const auto gpt = gptPartitionsOnDisk(read, GptDiskShape{shape.logicalSectorSize, shape.sectors * 512})) {
        PartitionsOnDisk found{gpt->header == GptHeaderUsed::primary ? TableRead::gptPrimary : TableRead::gptBackup, {}};
        for (const GptPartition& p : gpt->partitions) found.partitions.push_back(KernelPartition{p.number, p.start, p.size});
        return found;
    }
    if (auto dos = dosPartitionsOnDisk(read, shape)) return PartitionsOnDisk{TableRead::dos, std::move(*dos)};
    return PartitionsOnDisk{TableRead::noValidGpt, {}};
}

SyncPlan planKernelSync(const std::vector<KernelPartition>& kernel, const std::vector<KernelPartition>& onDisk,
                        const std::set<int>& inUse) {
    using Kind = PartitionChange::Kind;
    SyncPlan plan;
    std::vector<PartitionChange> removals, shrinks, grows, additions;
    for (const KernelPartition& had : kernel) {
        const KernelPartition* wanted = numbered(onDisk, had.number);
        if (wanted != nullptr && *wanted == had) continue;
        if (inUse.count(had.number) != 0) {
            plan.keptInUse.push_back(had.number);
            continue;
        }
        if (wanted != nullptr && wanted->start == had.start) {
            (wanted->size < had.size ? shrinks : grows).push_back(PartitionChange{Kind::resize, *wanted});
            continue;
        }
        removals.push_back(PartitionChange{Kind::remove, had});
        if (wanted != nullptr) additions.push_back(PartitionChange{Kind::add, *wanted});
    }
    for (const KernelPartition& wanted : onDisk) {
        if (numbered(kernel, wanted.number) == nullptr) additions.push_back(PartitionChange{Kind::add, wanted});
    }
    std::sort(additions.begin(), additions.end(),
              [](const PartitionChange& a, const PartitionChange& b) { return a.partition.number < b.partition.number; });
    for (auto* group : {&removals, &shrinks, &grows, &additions}) {
        plan.changes.insert(plan.changes.end(), group->begin(), group->end());
    }
    std::sort(plan.keptInUse.begin(), plan.keptInUse.end());
    return plan;
}

} // namespace vardock
