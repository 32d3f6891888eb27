// Any bytes read as a disk of 512-byte sectors through the kernel's DOS partition rules: no
// crash and no endless chain (the scan ends, and reads no sector twice: no boot record is
// visited twice); every partition found lies on the disk, numbers are unique, and the sync
// plan from the found partitions to themselves changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "disk/kernel_partition_rules.h"
#include "disk/sector_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the logical sector size; the rest is the start of the disk.
    const unsigned logicalSectorSize = (data[0] & 1) != 0 ? 4096 : 512;
    const std::uint8_t* disk = data + 1;
    const std::size_t diskBytes = size - 1;
    std::set<std::uint64_t> read;
    const vardock::SectorSource reader = [disk, diskBytes, &read](std::uint64_t lba, std::uint8_t* out) {
        if (!read.insert(lba).second) std::abort();
        if (lba >= diskBytes / 512) return false;
        std::memcpy(out, disk + lba * 512, 512);
        return true;
    };
    // A disk larger than the bytes given, so that places far out still count as on it.
    const vardock::DiskShape shape{logicalSectorSize, 1u << 24};
    const auto found = vardock::dosPartitionsOnDisk(reader, shape);
    if (!found) return 0;
    std::set<int> numbers;
    for (const auto& p : *found) {
        if (p.number < 1 || p.number > 255 || !numbers.insert(p.number).second) std::abort();
        if (p.size == 0 || p.start >= shape.sectors || p.start + p.size > shape.sectors) std::abort();
    }
    if (!vardock::planKernelSync(*found, *found, {}).changes.empty()) std::abort();
    if (vardock::planKernelSync({}, *found, {}).changes.size() != found->size()) std::abort();
    return 0;
}
