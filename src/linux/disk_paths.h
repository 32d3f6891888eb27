#pragma once
// What a path given for a disk names in the file system.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardock {

// An empty text when the path names an image file or a block device, else the problem.
std::string checkDiskPath(const std::string& path);

// A file as the file system knows it, whatever path reaches it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// The file or device behind a path, however it is reached: two paths of one file share the
// device and inode, two device nodes of one block device share the device number, and a loop
// device is one disk with the image file it is bound to.
struct DiskIdentity {
    FileId file;
    std::uint64_t blockDevice = 0;
    bool isBlockDevice = false;
    // The image file of a loop device.
    std::optional<FileId> backingFile;

    bool sameAs(const DiskIdentity& other) const {
        if (isBlockDevice && other.isBlockDevice && blockDevice == other.blockDevice) return true;
        if (file == other.file) return true;
        if (backingFile && (*backingFile == other.file || *backingFile == other.backingFile)) return true;
        return other.backingFile && *other.backingFile == file;
    }
};

std::optional<DiskIdentity> identityOf(const std::string& path);

// The name of the file that the loop device of a sysfs directory (/sys/dev/block/MAJOR:MINOR)
// is bound to, read whole from its loop/backing_file; empty for a device that is no loop device.
std::string backingFileName(const std::string& sysfsDir);
// The file that the loop device of a sysfs directory (/sys/dev/block/MAJOR:MINOR) is bound to,
// from its loop/backing_file read whole; nullopt for a device that is no loop device.
std::optional<FileId> backingFileOf(const std::string& sysfsDir);

// The /dev paths of the loop devices bound to the file, by their kernel names.
std::vector<std::string> loopDevicesBackedBy(const FileId& file);

} // namespace vardock
