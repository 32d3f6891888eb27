#pragma once
// The BSD lock on a whole disk that systemd's block-device locking asks of a program that
// writes it: udev does not probe a disk while another program holds it exclusively. Image
// files are locked the same way, so that two programs never write one image at once.
#include <chrono>
#include <functional>
#include <string>

namespace vardock {

inline constexpr std::chrono::milliseconds diskLockPatience{10000};

// Takes flock(LOCK_EX) on fd. When another program holds the disk, says once that it waits,
// waits up to patience, and when the lock does not come says so; each through notice, one
// line each. True when the lock is held.
bool lockDiskForWriting(int fd, const std::string& device, const std::function<void(const std::string&)>& notice,
                        std::chrono::milliseconds patience = diskLockPatience);
// Gives the lock back.
void unlockDisk(int fd);

// The /dev path of the whole disk that the partition of a sysfs directory
// (/sys/dev/block/MAJOR:MINOR) belongs to; empty when it cannot be found.
std::string wholeDiskPathOf(const std::string& partitionSysfsDir);

} // namespace vardock
