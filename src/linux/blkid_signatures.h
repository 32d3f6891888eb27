#pragma once
// The system's signature probe, libblkid's low-level probe, walked as wipefs walks it: every
// superblock and the partition table, each with the place of its magic.
#include <cstdint>
#include <vector>

#include "platform/signature_probe.h"

namespace vardock {

// What libblkid finds in the bytes [offset, offset + bytes) of the open device or image fd,
// numbered from offset; empty when it cannot probe them.
std::vector<ProbedSignature> blkidSignatures(int fd, std::uint64_t offset, std::uint64_t bytes);

} // namespace vardock
