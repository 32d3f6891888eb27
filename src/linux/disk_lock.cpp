/*
 * Takes and gives back an exclusive flock on an open disk or image, and finds the whole disk
 * behind a partition. Taking the lock is a non-blocking attempt repeated until a deadline, so the
 * wait is bounded and the user is told about it. The lookup goes through sysfs and accepts a /dev
 * node after comparing its device number, since names alone may not match what sysfs reports.
 */
#include "linux/disk_lock.h"
#include "linux/small_files.h"

#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace vardock {

namespace {

constexpr std::chrono::milliseconds retryInterval{100};

// 0 when the lock is held, else errno.
int tryLock(int fd) {
    int result = 0;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; an interrupted call is repeated and
    // not reported as a failure.
    do result = flock(fd, LOCK_EX | LOCK_NB); while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

std::string seconds(std::chrono::milliseconds span) {
    // Whole tenths are enough here: 2500 ms gives 25 tenths and "2.5 seconds", 10000 ms gives "10
    // seconds".
    const auto tenths = span.count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + (span == std::chrono::seconds(1) ? " second" : " seconds");
}

// The device node path, when it is the block device of that number ("MAJOR:MINOR").
bool isNodeOf(const std::string& path, const std::string& number) {
    struct stat st {};
    // stat follows symbolic links, which the /dev/block names are.
    if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) == number;
}

} // namespace

bool lockDiskForWriting(int fd, const std::string& device, const std::function<void(const std::string&)>& notice,
                        std::chrono::milliseconds patience) {
    int error = tryLock(fd);
    if (error == 0) return true;
    if (error == EWOULDBLOCK) {
        notice("vardock: " + device + ": another program holds the disk's lock; waiting up to " + seconds(patience));
        // The steady clock keeps a change of the system time from stretching or cutting the wait.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(retryInterval);
            error = tryLock(fd);
        }
        if (error == 0) return true;
    }
    // Tested anew because a retry may have ended the loop with another error than a held lock.
    if (error == EWOULDBLOCK) {
        notice("vardock: " + device + ": the disk is still locked by another program; it is not written");
    } else {
        notice("vardock: " + device + ": cannot lock the disk (" + std::strerror(error) + "); it is not written");
    }
    return false;
}

void unlockDisk(int fd) {
    while (flock(fd, LOCK_UN) != 0 && errno == EINTR) {
    }
}

std::string wholeDiskPathOf(const std::string& partitionSysfsDir) {
    char* resolved = realpath(partitionSysfsDir.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string disk = resolved;
    free(resolved);
    // A partition's directory lies inside that of its disk: .../block/sda/sda1 becomes
    // .../block/sda.
    disk.erase(disk.find_last_of('/'));
    const std::string number = firstLineOf(disk + "/dev");
    if (number.empty()) return {};
    const std::string uevent = fileText(disk + "/uevent");
    for (const std::string_view line : linesOf(uevent)) {
        if (!line.starts_with("DEVNAME=")) continue;
        const std::string node = "/dev/" + std::string(line.substr(8));
        if (isNodeOf(node, number)) return node;
    }
    // When no DEVNAME node fits, the link named by the device number is tried under the same
    // check.
    if (isNodeOf("/dev/block/" + number, number)) return "/dev/block/" + number;
    return {};
}

} // namespace vardock
