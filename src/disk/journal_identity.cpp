/*
 * Matches the disk records of an undo journal against the disks bound now. The matching rests on
 * diskDifference, which compares kind, numbers, loop backing, serial and sizes in turn and returns
 * a phrase for the first mismatch; an empty phrase means the same disk. sameDisk turns that into a
 * yes or no, locateDisks asks it for each recorded disk, and locateJournal adds the directory
 * check for files. No state is kept between calls.
 */
#include "disk/journal_identity.h"

#include <algorithm>

namespace vardock {

bool sameDisk(const JournalDisk& recorded, const JournalDisk& now) { return diskDifference(recorded, now).empty(); }

namespace {

// A loop device from offset 0 shows its image file sector for sector: that file, bound itself
// now, is the disk that the run wrote through the loop device.
bool fileBehindLoopDevice(const JournalDisk& recorded, const JournalDisk& now) {
    // This holds in one direction only: a disk recorded as an image file and bound now as a loop
    // device fails the kind check in diskDifference. The offset must be 0, or sector n of the
    // device would not be sector n of the file.
    return recorded.kind == JournalDisk::Kind::blockDevice && now.kind == JournalDisk::Kind::imageFile && recorded.backing &&
           recorded.backing->offset == 0 && recorded.backing->major == now.major && recorded.backing->minor == now.minor &&
           recorded.backing->inode == now.inode;
}

} // namespace

std::string diskDifference(const JournalDisk& recorded, const JournalDisk& now) {
    // Must come before the kind check, which would refuse this pair. Size is the only other thing
    // compared here.
    if (fileBehindLoopDevice(recorded, now)) {
        if (recorded.sizeBytes == now.sizeBytes) return {};
        return "size " + std::to_string(now.sizeBytes) + " bytes, not " + std::to_string(recorded.sizeBytes);
    }
    if (recorded.kind != now.kind) {
        return recorded.kind == JournalDisk::Kind::imageFile ? "a block device, not an image file"
                                                             : "an image file, not a block device";
    }
    const std::string was = recorded.kind == JournalDisk::Kind::imageFile ? "a different file" : "a different device";
    // A loop device is the file it shows, whichever number it has now.
    const bool bothLoopDevices = recorded.backing && now.backing;
    if (!bothLoopDevices && (recorded.major != now.major || recorded.minor != now.minor || recorded.inode != now.inode)) {
        return was + " (" + std::to_string(now.major) + ":" + std::to_string(now.minor) +
               (now.kind == JournalDisk::Kind::imageFile ? " inode " + std::to_string(now.inode) : std::string()) +
               ", not " + std::to_string(recorded.major) + ":" + std::to_string(recorded.minor) +
               (recorded.kind == JournalDisk::Kind::imageFile ? " inode " + std::to_string(recorded.inode) : std::string()) +
               ")";
    }
    // Skipped when the record has no backing; the device numbers have then been compared above.
    if (recorded.backing && recorded.backing != now.backing) {
        if (!now.backing) return "no loop device of a file now";
        const LoopBacking& was = *recorded.backing;
        const LoopBacking& is = *now.backing;
        if (was.major != is.major || was.minor != is.minor || was.inode != is.inode) {
            return "a loop device of a different file (" + std::to_string(is.major) + ":" + std::to_string(is.minor) +
                   " inode " + std::to_string(is.inode) + ", not " + std::to_string(was.major) + ":" +
                   std::to_string(was.minor) + " inode " + std::to_string(was.inode) + ")";
        }
        // The file is the same here, so the phrase names the window shown of it.
        return "a loop device of the file at offset " + std::to_string(is.offset) + " and size limit " +
               std::to_string(is.sizeLimit) + ", not " + std::to_string(was.offset) + " and " + std::to_string(was.sizeLimit);
    }
    // A record without a serial accepts whatever the disk reports now, but a recorded serial that
    // is now empty counts as a difference.
    if (!recorded.serial.empty() && recorded.serial != now.serial) {
        return "serial " + (now.serial.empty() ? std::string("none") : now.serial) + ", not " + recorded.serial;
    }
    if (recorded.sizeBytes != now.sizeBytes) {
        return "size " + std::to_string(now.sizeBytes) + " bytes, not " + std::to_string(recorded.sizeBytes);
    }
    if (recorded.logicalSectorSize != now.logicalSectorSize) {
        return "logical sectors of " + std::to_string(now.logicalSectorSize) + " bytes, not " +
               std::to_string(recorded.logicalSectorSize);
    }
    return {};
}

std::optional<std::map<int, int>> locateDisks(const Journal& journal, const std::vector<JournalDisk>& present) {
    // A journal without a committed disk record is of no disk.
    if (journal.disks.empty()) return std::nullopt;
    std::map<int, int> where;
    for (const JournalDisk& recorded : journal.disks) {
        const auto found = std::find_if(present.begin(), present.end(), [&](const JournalDisk& now) { return sameDisk(recorded, now); });
        // One disk not found fails the whole journal, so a caller never gets a partial map.
        if (found == present.end()) return std::nullopt;
        where[recorded.number] = found->number;
    }
    return where;
}

std::optional<std::map<int, int>> locateJournal(const Journal& journal, const std::vector<JournalDisk>& present,
                                                const std::optional<DirectoryIdentity>& here) {
    if (journal.disks.empty() && journal.files.empty()) return std::nullopt;
    for (const JournalFile& file : journal.files) {
        // With here unknown, a journal that holds any file record applies nowhere.
        if (!here || file.directory != *here) return std::nullopt;
    }
    // An empty map means that the journal applies without disks; locateDisks would answer nullopt
    // for it.
    if (journal.disks.empty()) return std::map<int, int>{};
    return locateDisks(journal, present);
}

} // namespace vardock
