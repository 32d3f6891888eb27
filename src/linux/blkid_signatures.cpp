/*
 * Walks an open device or image with libblkid and turns each signature it meets into a name, a
 * kind and the place of its magic. Two passes do the work, each on a probe of its own: the first
 * steps through superblocks and partition tables, the second runs for a result that is a partition
 * table and lists its partitions. The small readers in between turn the probe's named values into
 * text and numbers. A probe that cannot be set up gives an empty list, not an error.
 */
#include "linux/blkid_signatures.h"

#include <blkid/blkid.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace vardock {

namespace {

struct ProbeDeleter {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

// Gives an empty pointer when the probe cannot be made or set on the range, so callers test it
// before use. The descriptor stays the caller's; freeing the probe does not close it.
Probe probeOf(int fd, std::uint64_t offset, std::uint64_t bytes) {
    Probe probe(blkid_new_probe());
    if (!probe) return probe;
    if (blkid_probe_set_device(probe.get(), fd, static_cast<blkid_loff_t>(offset), static_cast<blkid_loff_t>(bytes)) != 0) {
        probe.reset();
    }
    return probe;
}

// A value of the probe's last result, if it has one.
std::optional<std::string> valueOf(blkid_probe probe, const char* name) {
    // The probe owns these bytes and may replace them at its next step, so the value is handed out
    // as a copy.
    const char* data = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || data == nullptr) return std::nullopt;
    // Text values end with their NUL, which the length counts; raw ones (the magic) do not.
    return std::string(data, length);
}

std::optional<std::uint64_t> numberOf(blkid_probe probe, const char* name) {
    const std::optional<std::string> text = valueOf(probe, name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
    // Text without a leading number counts as no value, which keeps it apart from a real 0.
    if (end == text->c_str()) return std::nullopt;
    return value;
}

// Strips the counted NUL so that comparisons work: "dos" arrives as four bytes and leaves as
// three.
std::string textOf(blkid_probe probe, const char* name) {
    std::string text = valueOf(probe, name).value_or("");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

SignatureKind kindOf(const std::string& usage) {
    if (usage == "filesystem") return SignatureKind::fileSystem;
    if (usage == "raid") return SignatureKind::raid;
    if (usage == "crypto") return SignatureKind::crypto;
    return SignatureKind::other;
}

// The result that blkid_do_probe stopped at: a superblock or a partition table.
ProbedSignature resultOf(blkid_probe probe) {
    ProbedSignature found;
    // PTTYPE is present only for a partition table, so it decides which set of names to read. A
    // DOS table gives offset 510 and a two-byte magic, hence the span {510, 2}.
    if (const std::optional<std::string> table = valueOf(probe, "PTTYPE")) {
        found.name = textOf(probe, "PTTYPE");
        found.kind = SignatureKind::partitionTable;
        found.magic = ByteSpan{numberOf(probe, "PTMAGIC_OFFSET").value_or(0), valueOf(probe, "PTMAGIC").value_or("").size()};
        return found;
    }
    found.name = textOf(probe, "TYPE");
    found.kind = kindOf(textOf(probe, "USAGE"));
    found.magic = ByteSpan{numberOf(probe, "SBMAGIC_OFFSET").value_or(0), valueOf(probe, "SBMAGIC").value_or("").size()};
    return found;
}

// Every superblock and the partition table, in the order the probe meets them.
std::vector<ProbedSignature> magicResults(int fd, std::uint64_t offset, std::uint64_t bytes) {
    std::vector<ProbedSignature> found;
    const Probe probe = probeOf(fd, offset, bytes);
    if (!probe) return found;
    blkid_probe_enable_superblocks(probe.get(), 1);
    // BADCSUM also lets through superblocks whose checksum does not match.
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_MAGIC | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_USAGE |
                                                       BLKID_SUBLKS_BADCSUM);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_MAGIC);
    // 0 means one more result; both the end of the walk and an error leave the loop, keeping what
    // was found before.
    while (blkid_do_probe(probe.get()) == 0) {
        ProbedSignature signature = resultOf(probe.get());
        if (!signature.name.empty()) found.push_back(std::move(signature));
    }
    return found;
}

// The partitions of the table the probe finds, nested tables' partitions included.
std::vector<ProbedPartition> partitionsOf(int fd, std::uint64_t offset, std::uint64_t bytes) {
    std::vector<ProbedPartition> partitions;
    const Probe probe = probeOf(fd, offset, bytes);
    if (!probe) return partitions;
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    // The list belongs to the probe, which must therefore outlive the loop below.
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    if (list == nullptr) return partitions;
    const int count = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < count; ++i) {
        blkid_partition partition = blkid_partlist_get_partition(list, i);
        if (partition == nullptr) continue;
        const blkid_loff_t start = blkid_partition_get_start(partition);
        const blkid_loff_t size = blkid_partition_get_size(partition);
        // A negative value would become a huge one in the unsigned casts below.
        if (start < 0 || size <= 0) continue;
        // libblkid counts in 512-byte sectors whatever the device's sector size: start 2048
        // becomes byte 1048576.
        partitions.push_back(ProbedPartition{blkid_partition_get_partno(partition),
                                             ByteSpan{static_cast<std::uint64_t>(start) * 512, static_cast<std::uint64_t>(size) * 512}});
    }
    return partitions;
}

} // namespace

std::vector<ProbedSignature> blkidSignatures(int fd, std::uint64_t offset, std::uint64_t bytes) {
    std::vector<ProbedSignature> found = magicResults(fd, offset, bytes);
    for (ProbedSignature& signature : found) {
        if (signature.kind == SignatureKind::partitionTable) signature.partitions = partitionsOf(fd, offset, bytes);
    }
    return found;
}

} // namespace vardock
