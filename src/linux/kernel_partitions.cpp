/*
 * Brings the kernel's view of a disk's partitions in line with the table on the disk and words
 * what could not be done. The kernel's partitions come from sysfs, the wanted ones from sectors
 * read through the open descriptor, and a plan made from both is carried out step by step with
 * BLKPG. A step that fails does not stop the others: it is sorted into partitions kept because
 * they are in use and steps refused for other reasons. The notices are built from these two groups
 * at the end.
 */
#include "linux/kernel_partitions.h"

#include <linux/blkpg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "linux/sector_io.h"

namespace vardock {

namespace {

// The items parted by ", ", the last one by lastSeparator; a list longer than `shown` items
// (and one more) names its first `shown` and counts the rest: "and N more".
std::string shortList(const std::vector<std::string>& items, std::size_t shown, const std::string& lastSeparator) {
    // The extra item avoids "and 1 more": with 8 shown, 9 items are listed in full, while 10
    // become 8 items and "and 2 more".
    const bool cut = items.size() > shown + 1;
    const std::size_t listed = cut ? shown : items.size();
    std::string text;
    for (std::size_t i = 0; i < listed; ++i) {
        // The last separator belongs before the true last item, so a cut list does not use it; its
        // ending is added below.
        if (i > 0) text += i + 1 == listed && !cut ? lastSeparator : ", ";
        text += items[i];
    }
    if (cut) text += " and " + std::to_string(items.size() - shown) + " more";
    return text;
}

constexpr std::size_t numbersShown = 8;
constexpr std::size_t refusalsShown = 3;

std::string numberList(const std::vector<int>& numbers) {
    std::vector<std::string> items;
    for (const int number : numbers) items.push_back(std::to_string(number));
    return shortList(items, numbersShown, " and ");
}

// One line for partitions in use that the kernel kept: "partition 1 is in use; the kernel
// keeps its old size..." or, in the plural, "partitions 1 and 5 are in use; ... their old
// sizes ...".
std::string keptLine(const std::string& device, const std::vector<int>& numbers, const std::string& one,
                     const std::string& many) {
    // Callers pass at least one number; the wording for one and for many also differs in the tail
    // they supply.
    const bool single = numbers.size() == 1;
    return "vardock: " + device + ": partition" + (single ? " " : "s ") + numberList(numbers) +
           (single ? " is in use; the kernel keeps " + one : " are in use; the kernel keeps " + many);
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
    // The plan counts in 512-byte units whatever the disk's logical sector size, and BLKPG takes
    // bytes: start 2048 becomes 1048576.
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
    // The request points to the local structure, which must live until the ioctl returns.
    request.data = &partition;
    int result = 0;
    do result = ioctl(fd, BLKPG, &request); while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

std::vector<std::string> kernelSyncNotices(const std::string& device, const KeptPartitions& kept,
                                           const std::vector<RefusedChange>& refused) {
    std::vector<std::string> lines;
    if (!kept.changed.empty()) {
        lines.push_back(keptLine(device, kept.changed, "its old size until it is released or the machine restarts",
                                 "their old sizes until they are released or the machine restarts"));
    }
    if (!kept.deleted.empty()) {
        lines.push_back(keptLine(device, kept.deleted, "it until it is released or the machine restarts",
                                 "them until they are released or the machine restarts"));
    }
    if (!refused.empty()) {
        std::vector<std::string> steps;
        for (const RefusedChange& step : refused) {
            steps.push_back(std::string(verb(step.change.kind)) + " partition " +
                            std::to_string(step.change.partition.number) + " (" + std::strerror(step.error) + ")");
        }
        lines.push_back("vardock: " + device + ": the kernel refused to " + shortList(steps, refusalsShown, ", ") +
                        "; it still shows the old partitions");
    }
    return lines;
}

std::vector<std::string> noValidGptNotice(const std::string& device, const std::vector<int>& dropped) {
    // With nothing dropped the kernel's view did not change, so there is nothing to tell.
    if (dropped.empty()) return {};
    const std::string which = dropped.size() == 1 ? "partition " + numberList(dropped) + " is"
                                                  : "partitions " + numberList(dropped) + " are";
    return {"vardock: " + device + ": the EEh entry has no valid GPT behind it; the kernel's " + which + " dropped"};
}

PartitionsOnDisk partitionsOnOpenDisk(int fd, const BlockDeviceFacts& disk) {
    // The reader borrows fd, which must stay open during the call. Its sector numbers are in
    // 512-byte units, like the disk size passed beside it, even when the logical sectors are
    // larger.
    const SectorSource reader = [fd](std::uint64_t lba, std::uint8_t* out) { return readSectorAt(fd, lba * 512, out); };
    return partitionsOnDisk(reader, DiskShape{disk.logicalSectorSize, disk.bytes / 512});
}

std::vector<std::string> syncKernelPartitions(int fd, const std::string& device, const BlockDeviceFacts& disk,
                                              const PartitionsOnDisk& onDisk) {
    const std::vector<SysfsPartition> known = sysfsPartitions(disk);
    std::vector<KernelPartition> kernel;
    for (const SysfsPartition& p : known) kernel.push_back(p.place);
    std::set<int> inUse;
    for (const PartitionUse& use : partitionsInUse(disk, known)) {
        // Uses without a positive partition number do not enter the set, which the plan matches
        // against partition numbers.
        if (use.partition > 0) inUse.insert(use.partition);
    }
    // The plan already lists the partitions it leaves alone because they are in use; the loop
    // below may add to that list.
    SyncPlan plan = planKernelSync(kernel, onDisk.partitions, inUse);
    std::vector<RefusedChange> refused;
    std::vector<int> dropped;
    std::set<int> notRemoved;
    for (const PartitionChange& change : plan.changes) {
        // A partition whose removal failed still occupies its number in the kernel, so adding the
        // new one under that number is skipped and yields no second message. This relies on the
        // removal standing before the addition in the plan.
        if (change.kind == PartitionChange::Kind::add && notRemoved.count(change.partition.number) != 0) continue;
        const int error = applyChange(fd, change);
        if (error == 0) {
            if (change.kind == PartitionChange::Kind::remove) dropped.push_back(change.partition.number);
            continue;
        }
        // A partition that the kernel will not remove is open elsewhere.
        const bool busy = error == EBUSY && change.kind == PartitionChange::Kind::remove;
        // EBUSY counts as in use for a removal alone; from a resize or an addition it is reported
        // as a refusal with its error text.
        if (busy) {
            plan.keptInUse.push_back(change.partition.number);
        } else {
            refused.push_back(RefusedChange{change, error});
        }
        if (change.kind == PartitionChange::Kind::remove) notRemoved.insert(change.partition.number);
    }
    // Partitions found busy during the loop were appended at the end, so the numbers are put in
    // order for the messages.
    std::sort(plan.keptInUse.begin(), plan.keptInUse.end());
    std::sort(dropped.begin(), dropped.end());
    KeptPartitions kept;
    for (const int number : plan.keptInUse) {
        // A kept partition whose number is still in the table has changed there; otherwise the
        // table has deleted it. If 1 and 5 are kept and the table holds 1 and 2, then 1 is changed
        // and 5 is deleted.
        const bool onTable = std::any_of(onDisk.partitions.begin(), onDisk.partitions.end(),
                                         [number](const KernelPartition& p) { return p.number == number; });
        (onTable ? kept.changed : kept.deleted).push_back(number);
    }
    std::vector<std::string> lines;
    // Removals are an expected part of a sync and go unmentioned unless the table lacked a valid
    // GPT.
    if (onDisk.table == TableRead::noValidGpt) lines = noValidGptNotice(device, dropped);
    for (std::string& line : kernelSyncNotices(device, kept, refused)) lines.push_back(std::move(line));
    return lines;
}

} // namespace vardock
