#include "linux/kernel_partitions.h"

#include <linux/blkpg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "linux/sector_io.h"

namespace vardock {

namespace {

std::string numberList(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

const char* verb(PartitionChange::Kind kind) {
    switch (kind) {
    case PartitionChange::Kind::remove:
        return "remove";
    case PartitionChange::Kind::resize:
        return "resize";
    case PartitionChange::Kind::add:
        return "add";
    }
    return "change";
}

// 0 when the kernel took the step, else errno.
int applyChange(int fd, const PartitionChange& change) {
    blkpg_partition partition {};
    partition.pno = change.partition.number;
    partition.start = static_cast<long long>(change.partition.start * 512);
    partition.length = static_cast<long long>(change.partition.size * 512);
    blkpg_ioctl_arg request {};
    switch (change.kind) {
    case PartitionChange::Kind::remove:
        request.op = BLKPG_DEL_PARTITION;
        break;
    case PartitionChange::Kind::resize:
        request.op = BLKPG_RESIZE_PARTITION;
        break;
    case PartitionChange::Kind::add:
        request.op = BLKPG_ADD_PARTITION;
        break;
    }
    request.datalen = sizeof partition;
    request.data = &partition;
    int result = 0;
    do result = ioctl(fd, BLKPG, &request); while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

std::vector<std::string> kernelSyncNotices(const std::string& device, const std::vector<int>& keptInUse,
                                           const std::vector<RefusedChange>& refused) {
    std::vector<std::string> lines;
    if (keptInUse.size() == 1) {
        lines.push_back("vardock: " + device + ": partition " + numberList(keptInUse) +
                        " is in use; the kernel keeps its old size until it is released or the machine restarts");
    } else if (!keptInUse.empty()) {
        lines.push_back("vardock: " + device + ": partitions " + numberList(keptInUse) +
                        " are in use; the kernel keeps their old sizes until they are released or the machine restarts");
    }
    if (!refused.empty()) {
        std::string text = "vardock: " + device + ": the kernel refused to ";
        for (std::size_t i = 0; i < refused.size(); ++i) {
            if (i > 0) text += ", ";
            text += std::string(verb(refused[i].change.kind)) + " partition " +
                    std::to_string(refused[i].change.partition.number) + " (" + std::strerror(refused[i].error) + ")";
        }
        lines.push_back(text + "; it still shows the old partitions");
    }
    return lines;
}

std::vector<std::string> syncKernelPartitions(int fd, const std::string& device, const BlockDeviceFacts& disk) {
    const SectorReader reader = [fd](std::uint64_t offset, std::uint8_t* out) { return readSectorAt(fd, offset, out); };
    const auto onDisk = dosPartitionsOnDisk(reader, DiskShape{disk.logicalSectorSize, disk.bytes / 512});
    if (!onDisk) return {};
    const std::vector<SysfsPartition> known = sysfsPartitions(disk);
    std::vector<KernelPartition> kernel;
    for (const SysfsPartition& p : known) kernel.push_back(p.place);
    std::set<int> inUse;
    for (const PartitionUse& use : partitionsInUse(disk, known)) {
        if (use.partition > 0) inUse.insert(use.partition);
    }
    SyncPlan plan = planKernelSync(kernel, *onDisk, inUse);
    std::vector<RefusedChange> refused;
    std::set<int> notRemoved;
    for (const PartitionChange& change : plan.changes) {
        if (change.kind == PartitionChange::Kind::add && notRemoved.count(change.partition.number) != 0) continue;
        const int error = applyChange(fd, change);
        if (error == 0) continue;
        // A partition that the kernel will not remove is open elsewhere.
        const bool busy = error == EBUSY && change.kind == PartitionChange::Kind::remove;
        if (busy) {
            plan.keptInUse.push_back(change.partition.number);
        } else {
            refused.push_back(RefusedChange{change, error});
        }
        if (change.kind == PartitionChange::Kind::remove) notRemoved.insert(change.partition.number);
    }
    std::sort(plan.keptInUse.begin(), plan.keptInUse.end());
    return kernelSyncNotices(device, plan.keptInUse, refused);
}

} // namespace vardock
