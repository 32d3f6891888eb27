// Any bytes read as the start of a disk through the write guard's rules: no crash and no
// endless walk; the DOS entries carry unique kernel numbers and a size, found volumes start
// where they were looked for, writes that change nothing are neither refused nor warned about,
// and every refusal line names what it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "disk/write_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace vardock;
    // The first byte picks the layout and whether partition 1 is in use, the second the sector
    // that the writes start at; the rest is the start of the disk.
    const unsigned logical = (data[0] & 1) != 0 ? 4096 : 512;
    const std::uint64_t firstWrite = data[1] % 64;
    const std::uint8_t* bytes = data + 2;
    const std::size_t length = size - 2;
    DiskFacts disk;
    disk.read = [bytes, length](std::uint64_t lba, std::uint8_t* out) {
        if (lba >= length / 512) return false;
        std::memcpy(out, bytes + lba * 512, 512);
        return true;
    };
    disk.sectors = 1u << 20;
    disk.logicalSectorSize = logical;
    disk.gptLayouts = {512, 4096};
    if ((data[0] & 2) != 0) disk.inUse.push_back(PartitionInUse{1, 2048, 4096, "mounted on /mnt"});

    std::set<int> numbers;
    for (const DosEntry& e : dosEntries(disk.read, logical)) {
        if (e.size == 0 || e.number < 1 || e.number > 260 || !numbers.insert(e.number).second) std::abort();
    }
    for (const FoundSignature& v : signaturesStartingIn(disk.read, 0, 62)) {
        if (v.start > 62) std::abort();
    }

    std::vector<PlannedSector> same;
    std::vector<PlannedSector> zeros;
    for (std::uint64_t lba = firstWrite; lba < firstWrite + 3; ++lba) {
        PlannedSector w;
        w.lba = lba;
        zeros.push_back(w);
        if (disk.read(lba, w.data.data())) same.push_back(w);
    }
    const WriteReview unchanged = reviewWrites(disk, same);
    if (!unchanged.guarded.empty() || !unchanged.warnings.empty()) std::abort();
    const WriteReview review = reviewWrites(disk, zeros);
    if (!review.guarded.empty() && refusalLine("d", review.guarded).find(review.guarded[0]) == std::string::npos) std::abort();
    return 0;
}
