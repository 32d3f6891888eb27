#pragma once
// What a path given for a disk names in the file system.
#include <cstdint>
#include <optional>
#include <string>

namespace vardock {

// An empty text when the path names an image file or a block device, else the problem.
std::string checkDiskPath(const std::string& path);

// The file or device behind a path, however it is reached: two paths of one file share the
// device and inode, two device nodes of one block device share the device number.
struct DiskIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t blockDevice = 0;
    bool isBlockDevice = false;

    bool sameAs(const DiskIdentity& other) const {
        if (isBlockDevice && other.isBlockDevice && blockDevice == other.blockDevice) return true;
        return device == other.device && inode == other.inode;
    }
};

std::optional<DiskIdentity> identityOf(const std::string& path);

} // namespace vardock
