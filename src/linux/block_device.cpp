/*
 * Gathers what the kernel tells about a block device through ioctl calls, sysfs and /proc, and
 * words the reasons why it is in use. Control starts at blockDeviceFacts, whose sysfsDir is the
 * root of the later sysfs lookups. The list from sysfsPartitions goes into partitionsInUse, and
 * its result into inUseWarning. Mounts and swap are matched to devices by major and minor number,
 * not by name, so differing paths to one device still meet. No state is kept between calls.
 */
#include "linux/block_device.h"
#include "linux/small_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>

namespace vardock {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A directory that can't be opened gives the same empty list as an empty one. The names are sorted
// because readdir promises no order.
std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Mount points and swap names escape blanks, tabs, newlines and backslashes as \ooo.
std::string decodeOctalEscapes(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs three octal digits after the backslash, all inside the text; a backslash without
        // them is copied as it stands.
        const bool escape = text[i] == '\\' && i + 3 < text.size() &&
                            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                        text.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                        [](char c) { return c >= '0' && c <= '7'; });
        if (escape) {
            // For \040 this is 0 << 6 | 4 << 3 | 0 = 32, a blank.
            decoded += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The fields of a line parted by one separator each; an empty field where two meet.
std::vector<std::string> fieldsOf(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at = line.find(separator); at != std::string::npos; at = line.find(separator, start)) {
        fields.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Reads "8:1" as major 8, minor 1. A missing side, as in "8:" or ":1", gives nullopt.
std::optional<DeviceNumber> parseDeviceNumber(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
    const std::string majorText = text.substr(0, colon);
    const std::string minorText = text.substr(colon + 1);
    const auto digits = [](const std::string& s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); };
    // The digit test comes first because stoul would accept a sign or leading blanks. Nine digits
    // at most keep the value below 2^32, so stoul can't throw and the cast to unsigned loses
    // nothing.
    if (!digits(majorText) || !digits(minorText) || majorText.size() > 9 || minorText.size() > 9) return std::nullopt;
    return DeviceNumber{static_cast<unsigned>(std::stoul(majorText)), static_cast<unsigned>(std::stoul(minorText))};
}

std::string joinedPhrases(const std::vector<std::string>& phrases) {
    std::string text;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        // The last phrase is joined with "and", the earlier ones with commas: "a, b and c".
        if (i > 0) text += i + 1 == phrases.size() ? " and " : ", ";
        text += phrases[i];
    }
    return text;
}

// Swap files are regular files and drop out at the S_ISBLK test; only swap on a block device can
// match a disk or partition. st_rdev is the number of the device the node stands for, not of the
// file system that holds the node.
std::vector<DeviceNumber> swapDevices() {
    std::vector<DeviceNumber> numbers;
    for (const std::string& name : parseSwapNames(fileText("/proc/swaps"))) {
        struct stat st {};
        if (stat(name.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) numbers.push_back({major(st.st_rdev), minor(st.st_rdev)});
    }
    return numbers;
}

// The reason one device is in use, or an empty text.
std::string useOf(const DeviceNumber& number, bool held, const std::vector<MountEntry>& mounts,
                  const std::vector<DeviceNumber>& swaps) {
    // One reason is given per device, and the order decides which: a mount goes before swap, swap
    // before a holder. Of several mounts the first in the list is named.
    const auto mount = std::find_if(mounts.begin(), mounts.end(), [&](const MountEntry& m) { return m.number == number; });
    if (mount != mounts.end()) return "mounted on " + mount->mountPoint;
    if (std::find(swaps.begin(), swaps.end(), number) != swaps.end()) return "used as swap";
    if (held) return "held by another device";
    return {};
}

// A partition that another program opened exclusively (a file system, md, LVM, a
// partitioning tool) refuses a second exclusive open. Only tried where /dev has its node.
bool openedExclusivelyElsewhere(const std::string& name, const DeviceNumber& number) {
    const std::string node = "/dev/" + name;
    struct stat st {};
    // The number must match too, as a node of this name in /dev may stand for another device.
    if (stat(node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || DeviceNumber{major(st.st_rdev), minor(st.st_rdev)} != number) {
        return false;
    }
    int fd = -1;
    // Without O_CREAT, O_EXCL on a block device asks Linux for an exclusive claim, which fails
    // with EBUSY while another holds one. A signal may interrupt the open, hence the retry.
    do fd = open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // Closing at once gives the claim back, so the probe doesn't keep others out.
        close(fd);
        return false;
    }
    // Another error, such as EACCES, says nothing about use and counts as not in use.
    return errno == EBUSY;
}

} // namespace

std::vector<MountEntry> parseMountInfo(const std::string& text) {
    // "36 35 98:0 /root /mount/point options...": the kernel writes one line per mount, its
    // fields parted by single spaces, and escapes a blank, tab, newline or backslash in a
    // path as \ooo; any other byte (a carriage return, say) stands as it is.
    constexpr std::size_t numberField = 2;
    constexpr std::size_t mountPointField = 4;
    std::vector<MountEntry> mounts;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        // The last line may lack its newline; it then ends with the text, and the next lineStart
        // lies past the end and stops the loop.
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::vector<std::string> fields = fieldsOf(text.substr(lineStart, lineEnd - lineStart), ' ');
        lineStart = lineEnd + 1;
        // Fields are counted from 0, so a line needs at least five to have a mount point.
        if (fields.size() <= mountPointField) continue;
        if (const auto parsed = parseDeviceNumber(fields[numberField])) {
            mounts.push_back(MountEntry{*parsed, decodeOctalEscapes(fields[mountPointField])});
        }
    }
    return mounts;
}

std::vector<std::string> parseSwapNames(const std::string& text) {
    std::vector<std::string> names;
    bool header = true;
    for (const std::string_view line : linesOf(text)) {
        // The first line of /proc/swaps holds the column headings, not a swap area.
        if (header) {
            header = false;
            continue;
        }
        // The name, escaped like a mount point, ends at the blanks that pad it.
        const std::string name(line.substr(0, line.find_first_of(" \t")));
        // Decoding comes after the cut: a blank inside the name is still \040 at that point and
        // doesn't end it.
        if (!name.empty()) names.push_back(decodeOctalEscapes(name));
    }
    return names;
}

std::string inUseWarning(const std::string& device, const std::vector<PartitionUse>& uses) {
    if (uses.empty()) return {};
    std::vector<std::string> phrases;
    for (const PartitionUse& use : uses) {
        // Gives phrases like "the disk is held by another device" or "partition 2 is used as
        // swap".
        phrases.push_back((use.partition == 0 ? std::string("the disk") : "partition " + std::to_string(use.partition)) +
                          " is " + use.reason);
    }
    return "vardock: " + device + ": warning: " + joinedPhrases(phrases) + "; the disk is written while in use";
}

std::optional<BlockDeviceFacts> blockDeviceFacts(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    BlockDeviceFacts facts;
    facts.number = DeviceNumber{major(st.st_rdev), minor(st.st_rdev)};
    facts.sysfsDir = "/sys/dev/block/" + std::to_string(facts.number.major) + ":" + std::to_string(facts.number.minor);
    // The kernel puts a file named "partition" only in the sysfs directory of a partition, so its
    // absence marks a whole disk.
    facts.wholeDisk = !exists(facts.sysfsDir + "/partition");
    int logical = 0;
    // When the call fails or reports less than 512, the default of 512 stays.
    if (ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512) facts.logicalSectorSize = static_cast<unsigned>(logical);
    std::uint64_t bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) facts.bytes = bytes;
    int readOnly = 0;
    // A failed call counts as writable.
    facts.readOnly = ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
    facts.removable = numberIn(facts.sysfsDir + "/removable").value_or(0) != 0;
    return facts;
}

// The first name with a non-empty line wins, so a WWID goes before a serial, and the device's own
// file before that of the hardware behind it.
std::string deviceSerial(const BlockDeviceFacts& device) {
    const auto firstLine = [&](const std::string& name) {
        std::string text = fileText(device.sysfsDir + "/" + name);
        text = text.substr(0, text.find('\n'));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    for (const char* name : {"wwid", "device/wwid", "serial", "device/serial"}) {
        if (std::string serial = firstLine(name); !serial.empty()) return serial;
    }
    // The word "loop" in front marks the text as a file path rather than a hardware serial.
    if (std::string backing = firstLine("loop/backing_file"); !backing.empty()) return "loop " + backing;
    return {};
}

DiskLabels deviceLabels(const BlockDeviceFacts& device) {
    const auto firstOf = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            std::string line = firstLineOf(device.sysfsDir + "/" + name);
            const std::size_t start = line.find_first_not_of(" \t");
            // A line of blanks alone counts as missing, and the next name is tried.
            if (start == std::string::npos) continue;
            // For "  AB " the start is 2 and the last kept place 3, so the length is 3 - 2 + 1 =
            // 2.
            line = line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
            return line;
        }
        return std::string();
    };
    return DiskLabels{firstOf({"serial", "device/serial"}), firstOf({"wwid", "device/wwid"}), firstOf({"device/model"})};
}

// Looks at every entry of the disk's sysfs directory and keeps those that have all the marks of a
// partition, so no naming scheme of partitions has to be known.
std::vector<SysfsPartition> sysfsPartitions(const BlockDeviceFacts& disk) {
    std::vector<SysfsPartition> partitions;
    for (const std::string& name : directoryEntries(disk.sysfsDir)) {
        const std::string dir = disk.sysfsDir + "/" + name;
        const auto number = numberIn(dir + "/partition");
        const auto start = numberIn(dir + "/start");
        const auto size = numberIn(dir + "/size");
        const std::string deviceText = fileText(dir + "/dev");
        const auto device = parseDeviceNumber(deviceText.substr(0, deviceText.find('\n')));
        // Entries such as "queue" or "holders" have no partition number and drop out here.
        if (!number || !start || !size || !device) continue;
        SysfsPartition p;
        p.name = name;
        p.place = KernelPartition{static_cast<int>(*number), *start, *size};
        p.number = *device;
        p.held = !directoryEntries(dir + "/holders").empty();
        partitions.push_back(p);
    }
    // The names came in text order, where sda10 stands before sda2; callers get the order of
    // partition numbers.
    std::sort(partitions.begin(), partitions.end(),
              [](const SysfsPartition& a, const SysfsPartition& b) { return a.place.number < b.place.number; });
    return partitions;
}

// Mounts and swap are read once, then compared with the disk and each partition, so the answers
// rest on one reading of each list. The disk's own entry, number 0, comes first.
std::vector<PartitionUse> partitionsInUse(const BlockDeviceFacts& disk, const std::vector<SysfsPartition>& partitions) {
    const std::vector<MountEntry> mounts = parseMountInfo(fileText("/proc/self/mountinfo"));
    const std::vector<DeviceNumber> swaps = swapDevices();
    std::vector<PartitionUse> uses;
    const bool diskHeld = !directoryEntries(disk.sysfsDir + "/holders").empty();
    if (std::string reason = useOf(disk.number, diskHeld, mounts, swaps); !reason.empty()) uses.push_back({0, reason});
    for (const SysfsPartition& p : partitions) {
        std::string reason = useOf(p.number, p.held, mounts, swaps);
        // The exclusive open is the last resort, tried only when the lists gave no reason; its
        // answer can't tell who holds the partition.
        if (reason.empty() && openedExclusivelyElsewhere(p.name, p.number)) reason = "in use";
        if (!reason.empty()) uses.push_back({p.place.number, reason});
    }
    return uses;
}

} // namespace vardock
