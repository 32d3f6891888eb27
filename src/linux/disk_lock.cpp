#include "linux/disk_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace vardock {

namespace {

constexpr std::chrono::milliseconds retryInterval{100};

// 0 when the lock is held, else errno.
int tryLock(int fd) {
    int result = 0;
    do result = flock(fd, LOCK_EX | LOCK_NB); while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

std::string seconds(std::chrono::milliseconds span) {
    const auto tenths = span.count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + (span == std::chrono::seconds(1) ? " second" : " seconds");
}

} // namespace

bool lockDiskForWriting(int fd, const std::string& device, const std::function<void(const std::string&)>& notice,
                        std::chrono::milliseconds patience) {
    int error = tryLock(fd);
    if (error == 0) return true;
    if (error == EWOULDBLOCK) {
        notice("vardock: " + device + ": another program holds the disk's lock; waiting up to " + seconds(patience));
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(retryInterval);
            error = tryLock(fd);
        }
        if (error == 0) return true;
    }
    if (error == EWOULDBLOCK) {
        notice("vardock: " + device + ": the disk is still locked by another program; it is not written");
    } else {
        notice("vardock: " + device + ": cannot lock the disk (" + std::strerror(error) + "); it is not written");
    }
    return false;
}

} // namespace vardock
