/*
 * Converts the system probe's byte offsets and lengths to 512-byte sectors and answers questions
 * about them. Signatures that are no partition table are merged into the volumes found by magic,
 * matched by start sector. Partition tables are kept out of that merge and serve the other
 * queries: where a foreign label lies and which partition covers a sector.
 */
#include "disk/probed_signatures.h"

#include <algorithm>

namespace vardock {

namespace {

constexpr std::uint64_t sectorBytes = 512;

// A sector that is only partly covered counts as held: the start is rounded down and the end up.
// Offset 512 with length 100 gives first 1 and end 2, so sector 1 is held.
bool holdsSector(const ByteSpan& span, std::uint64_t lba) {
    const std::uint64_t first = span.offset / sectorBytes;
    const std::uint64_t end = (span.offset + span.length + sectorBytes - 1) / sectorBytes;
    return lba >= first && lba < end;
}

// An unknown size becomes 0, which withProbedVolumes takes as still to be filled in.
FoundSignature volumeOf(const ProbedSignature& signature) {
    return FoundSignature{signature.name, signature.start / sectorBytes, signature.bytes.value_or(0) / sectorBytes};
}

} // namespace

std::vector<FoundSignature> withProbedVolumes(std::vector<FoundSignature> byMagic, const std::vector<ProbedSignature>& probed) {
    // From the last to the first, so that of several at one start the first the probe meets
    // names the volume: it tries RAID members before the file systems they may hold.
    for (auto it = probed.rbegin(); it != probed.rend(); ++it) {
        const ProbedSignature& signature = *it;
        if (signature.kind == SignatureKind::partitionTable) continue;
        const FoundSignature volume = volumeOf(signature);
        const auto same = std::find_if(byMagic.begin(), byMagic.end(), [&](const FoundSignature& v) { return v.start == volume.start; });
        if (same == byMagic.end()) {
            byMagic.push_back(volume);
            continue;
        }
        // The name is overwritten on each match, so the entry handled last, the probe's first,
        // prevails; a size already known is kept.
        same->type = volume.type;
        if (same->size == 0) same->size = volume.size;
    }
    return byMagic;
}

bool isForeignTable(const ProbedSignature& signature) {
    return signature.kind == SignatureKind::partitionTable && signature.name != "dos" && signature.name != "gpt" &&
           signature.name != "PMBR";
}

std::string LabelSectors::byteRange() const {
    return "bytes " + std::to_string(first * sectorBytes) + "-" + std::to_string(end * sectorBytes - 1);
}

LabelSectors labelSectorsOf(const ProbedSignature& table) {
    const std::uint64_t first = table.magic.offset / sectorBytes;
    // A length of 0 is raised to 1, since at offset 0 the subtraction would wrap around. Magic of
    // 4 bytes at offset 510 ends at byte 513, giving sectors 0 to 1 and an end of 2.
    const std::uint64_t last = (table.magic.offset + std::max<std::uint64_t>(table.magic.length, 1) - 1) / sectorBytes;
    return LabelSectors{first, last + 1};
}

std::optional<ForeignPartition> foreignPartitionHolding(const std::vector<ProbedSignature>& probed, std::uint64_t lba) {
    for (const ProbedSignature& table : probed) {
        if (!isForeignTable(table)) continue;
        for (const ProbedPartition& p : table.partitions) {
            // The first match in probe order wins.
            if (holdsSector(p.place, lba)) return ForeignPartition{table.name, p.number, p.place.offset / sectorBytes};
        }
    }
    return std::nullopt;
}

bool probedPartitionHolds(const std::vector<ProbedSignature>& probed, std::uint64_t lba) {
    return std::any_of(probed.begin(), probed.end(), [&](const ProbedSignature& table) {
        return std::any_of(table.partitions.begin(), table.partitions.end(),
                           [&](const ProbedPartition& p) { return holdsSector(p.place, lba); });
    });
}

} // namespace vardock
