// Any bytes read as a disk of 512- or 4096-byte logical sectors through the kernel's GPT
// rules: no crash; a table is found only behind a protective MBR and a header with the GPT
// signature; every partition lies on the disk, whole logical blocks, numbered 1-255 in
// rising order; the same bytes give the same answer; and the kernel's view of the disk agrees
// with the GPT found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "disk/gpt_scan.h"
#include "disk/kernel_partition_rules.h"
#include "disk/sector_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the logical sector size; the rest is the whole disk.
    const unsigned logicalSectorSize = (data[0] & 1) != 0 ? 4096 : 512;
    const std::uint8_t* disk = data + 1;
    const std::size_t diskBytes = (size - 1) / logicalSectorSize * logicalSectorSize;
    const vardock::SectorSource read = [disk, diskBytes](std::uint64_t lba, std::uint8_t* out) {
        if (lba >= diskBytes / 512) return false;
        std::memcpy(out, disk + lba * 512, 512);
        return true;
    };
    const vardock::GptDiskShape shape{logicalSectorSize, diskBytes};
    const auto found = vardock::gptPartitionsOnDisk(read, shape);
    const auto again = vardock::gptPartitionsOnDisk(read, shape);
    if (found.has_value() != again.has_value()) std::abort();
    const auto kernel = vardock::partitionsOnDisk(read, vardock::DiskShape{logicalSectorSize, diskBytes / 512});
    if (!found) {
        if (kernel.table == vardock::TableRead::gptPrimary || kernel.table == vardock::TableRead::gptBackup) std::abort();
        return 0;
    }
    if (found->header != again->header || found->partitions != again->partitions) std::abort();
    if (!vardock::hasProtectiveMbr(std::span<const std::uint8_t, 512>(disk, 512))) std::abort();
    const std::uint64_t headerAt =
        found->header == vardock::GptHeaderUsed::primary ? logicalSectorSize : diskBytes - logicalSectorSize;
    if (std::memcmp(disk + headerAt, "EFI PART", 8) != 0) std::abort();
    const std::uint64_t unit = logicalSectorSize / 512;
    const std::uint64_t sectors = diskBytes / 512;
    int previous = 0;
    for (const auto& p : found->partitions) {
        if (p.number <= previous || p.number > 255) std::abort();
        previous = p.number;
        if (p.size == 0 || p.start >= sectors || p.size > sectors - p.start) std::abort();
        if (p.start % unit != 0 || p.size % unit != 0) std::abort();
    }
    if (kernel.table == vardock::TableRead::dos || kernel.partitions.size() != found->partitions.size()) std::abort();
    for (std::size_t i = 0; i < kernel.partitions.size(); ++i) {
        const auto& k = kernel.partitions[i];
        const auto& g = found->partitions[i];
        if (k.number != g.number || k.start != g.start || k.size != g.size) std::abort();
    }
    return 0;
}
