#pragma once
// The system probe's findings (platform/signature_probe.h) as the rules use them: the volumes a
// signature at the start of the disk claims, next to those of the magic probe of
// disk/signatures.h, and the partition tables other than a DOS MBR and a GPT, which Vardock
// does not edit. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/signatures.h"
#include "platform/signature_probe.h"

namespace vardock {

// The volumes of the magic probe, with each signature of the system probe that is no partition
// table: one that starts where a volume of the magic probe starts gives it its name (the
// system tells more kinds apart), and its size when the magic probe has none; the others join
// the list. Of several at one start, the first the probe reports names the volume.
std::vector<FoundSignature> withProbedVolumes(std::vector<FoundSignature> byMagic, const std::vector<ProbedSignature>& probed);

// A partition table that is neither a DOS MBR ("dos") nor a GPT with its protective MBR
// ("gpt", "PMBR").
bool isForeignTable(const ProbedSignature& signature);

// The 512-byte sectors [first, end) that hold a foreign table's label: those its magic bytes
// lie in, or the sector where the table starts when it has no magic.
struct LabelSectors {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool holds(std::uint64_t lba) const { return lba >= first && lba < end; }
    std::string byteRange() const;  // "bytes 0-511"
};
LabelSectors labelSectorsOf(const ProbedSignature& table);

// A partition of a foreign table that holds a 512-byte sector.
struct ForeignPartition {
    std::string table;  // "sun"
    int number = 0;
    std::uint64_t start = 0;  // 512-byte sector
};
std::optional<ForeignPartition> foreignPartitionHolding(const std::vector<ProbedSignature>& probed, std::uint64_t lba);

// True when any partition of any table the probe found (a DOS one too) holds the sector.
bool probedPartitionHolds(const std::vector<ProbedSignature>& probed, std::uint64_t lba);

} // namespace vardock
