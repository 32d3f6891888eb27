#pragma once
// One 512-byte sector at a byte offset of an open disk: the reads and writes of the disk
// binding, the write watch and the kernel sync; and a run of bytes for the read-ahead.
#include <cstdint>
#include <span>

namespace vardock {

// Reads the 512 bytes at offset; false when they cannot all be read, with errno set (EIO when
// the disk ends first).
bool readSectorAt(int fd, std::uint64_t offset, std::uint8_t* out);

// Fills out with the bytes at offset; false when they cannot all be read.
bool readBytesAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes the 512 bytes at offset and waits until they have reached the device (fdatasync);
// false with errno set when they have not (EIO for a short write).
bool writeSectorAt(int fd, std::uint64_t offset, const std::uint8_t* data);

} // namespace vardock
