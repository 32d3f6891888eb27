/*
 * Moves bytes between a caller's buffer and an open descriptor at an absolute offset, through
 * pread and pwrite, which neither use nor move the descriptor's own file position.
 */
#include "linux/sector_io.h"

#include <unistd.h>

#include <cerrno>

namespace vardock {

namespace {

constexpr std::size_t sectorBytes = 512;

} // namespace

bool readSectorAt(int fd, std::uint64_t offset, std::uint8_t* out) {
    std::size_t done = 0;
    while (done < sectorBytes) {
        // A short read resumes where it stopped: after 200 bytes at offset 1024, the next call
        // asks for 312 at 1224.
        const ssize_t got = pread(fd, out + done, sectorBytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        // The end of the disk is no error to pread, so errno is set here.
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool readBytesAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero, the end of the file, fails too but sets no errno.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeSectorAt(int fd, std::uint64_t offset, const std::uint8_t* data) {
    std::size_t done = 0;
    while (done < sectorBytes) {
        const ssize_t put = pwrite(fd, data + done, sectorBytes - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    // Done only once the sector has reached the device.
    return fdatasync(fd) == 0;
}

} // namespace vardock
