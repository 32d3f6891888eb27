#include "linux/disk_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vardock {

std::string checkDiskPath(const std::string& path) {
    if (path.empty()) return "the path is empty";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "no such file or device: " + path;
        return "cannot use " + path + ": " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        return path + " is not a disk image file or block device";
    }
    return {};
}

std::optional<DiskIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return DiskIdentity{st.st_dev, st.st_ino, st.st_rdev, S_ISBLK(st.st_mode)};
}

} // namespace vardock
