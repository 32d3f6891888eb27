/*
 * Tells what a disk path names and which paths lead to the same storage. Identity rests on device
 * and inode numbers from stat, not on the spelling of the path, and for a loop device also on the
 * file that sysfs says it is bound to. The loop lookups share one route: read the backing file's
 * name, stat it, and compare the result.
 */
#include "linux/disk_paths.h"
#include "linux/small_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vardock {

namespace {

std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat st {};
    // A name that can no longer be reached gives no identity, so it matches no file.
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::vector<std::string> loopDeviceNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/sys/block");
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) == 0) names.push_back(name);
    }
    closedir(dir);
    // The order is that of text, which puts loop10 before loop2.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The kernel writes the name whole and ends it with one newline; the name itself may hold any
// byte, newlines included.
std::string backingFileName(const std::string& sysfsDir) {
    std::string name = fileText(sysfsDir + "/loop/backing_file");
    // A missing final newline means that the name was not read or is not complete, so it is
    // dropped and not used in part. One newline is removed below; others belong to the name.
    if (name.empty() || name.back() != '\n') return {};
    name.pop_back();
    return name;
}

std::optional<FileId> backingFileOf(const std::string& sysfsDir) { return fileIdOf(backingFileName(sysfsDir)); }

std::string checkDiskPath(const std::string& path) {
    if (path.empty()) return "the path is empty";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "no such file or device: " + path;
        return "cannot use " + path + ": " + std::strerror(errno);
    }
    // stat has followed links by now, so a link to an image passes, while directories and
    // character devices do not.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        return path + " is not a disk image file or block device";
    }
    return {};
}

std::optional<DiskIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    // st_rdev names the device that a node stands for, whereas st_dev names the file system
    // holding the node.
    DiskIdentity identity{FileId{st.st_dev, st.st_ino}, st.st_rdev, S_ISBLK(st.st_mode), std::nullopt};
    if (identity.isBlockDevice) {
        identity.backingFile = backingFileOf("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                             std::to_string(minor(st.st_rdev)));
    }
    return identity;
}

std::vector<std::string> loopDevicesBackedBy(const FileId& file) {
    std::vector<std::string> paths;
    for (const std::string& name : loopDeviceNames()) {
        // An unbound loop device yields nullopt, which equals no FileId.
        if (backingFileOf("/sys/block/" + name) == file) paths.push_back("/dev/" + name);
    }
    return paths;
}

} // namespace vardock
