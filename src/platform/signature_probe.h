#pragma once
// What the system's block-device probe finds on a disk: the superblocks of file systems, RAID
// members, LVM volumes and encrypted volumes, and the partition tables, each by the name the
// system gives it ("ext4", "hfsplus", "LVM2_member", "crypto_LUKS", "dos", "gpt", "sun", ...).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardock {

enum class SignatureKind { fileSystem, raid, crypto, other, partitionTable };

// Bytes of a disk, counted from its start.
struct ByteSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteSpan&) const = default;
};

// One partition of a table, numbered as the system numbers it.
struct ProbedPartition {
    int number = 0;
    ByteSpan place;
    bool operator==(const ProbedPartition&) const = default;
};

struct ProbedSignature {
    std::string name;
    SignatureKind kind = SignatureKind::other;
    // Where the magic bytes that gave it away lie; of length 0 when the format has none (a
    // table known by its checksum), and then at the table's own place.
    ByteSpan magic;
    // Where the volume (or the table) starts; the probe looks from the start of the disk, so a
    // superblock's volume starts there.
    std::uint64_t start = 0;
    // The volume's length, when the probe tells it.
    std::optional<std::uint64_t> bytes;
    // A partition table's partitions (those of tables nested in them included).
    std::vector<ProbedPartition> partitions;
    bool operator==(const ProbedSignature&) const = default;
};

class SignatureProbe {
public:
    virtual ~SignatureProbe() = default;
    // Every signature found on disk n (0 to 3), as the disk stands now; empty for an absent disk
    // or one that cannot be probed.
    virtual std::vector<ProbedSignature> signatures(int disk) = 0;
};

} // namespace vardock
