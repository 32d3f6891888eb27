#pragma once
// Checksums for files Vardock keeps: the CRC-32 of zlib and PNG, and SHA-256. Pure.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vardock {

// The CRC-32 (IEEE 802.3, reflected, polynomial EDB88320h) of the bytes, continuing from the
// CRC of the bytes before them (0 for none). crc32("123456789") is CBF43926h.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t before = 0);
std::uint32_t crc32(std::string_view bytes, std::uint32_t before = 0);

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest (FIPS 180-4) of the bytes.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

} // namespace vardock
