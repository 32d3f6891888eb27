#include "app/disk_pins_check.h"

#include <span>

namespace vardock {

namespace {

std::string pinFailure(const DiskPin& pin, const std::string& problem) {
    return "vardock: --expect " + pinText(pin) + ": " + problem;
}

// The pin on the disk as it is: an empty text when it holds.
std::string checkPin(const DiskPin& pin, Disks& disks, DiskIdentities& identities) {
    const std::string disk = "disk " + std::to_string(pin.disk);
    const std::optional<JournalDisk> identity = identities.journalIdentity(pin.disk);
    if (!identity) return pinFailure(pin, disk + " is not present");
    const SectorSource read = [&disks, &pin](std::uint64_t lba, std::uint8_t* out) {
        return disks.readAbsolute(pin.disk, lba, std::span<std::uint8_t, sectorSize>(out, sectorSize)) == statusSuccess;
    };
    // An image file's GPT may be laid out in 4096-byte sectors: its layout tells.
    const unsigned logical = identity->kind == JournalDisk::Kind::imageFile
                                 ? 0u
                                 : static_cast<unsigned>(disks.logicalSectorSize(pin.disk));
    const PinnedDisk pinned{identity->sizeBytes, identities.diskLabels(pin.disk), read, logical};
    const std::optional<std::string> found = pinnedValueOn(pin.field, pinned);
    if (pinHolds(pin, found)) return {};
    return pinFailure(pin, disk + " has " + pinFieldName(pin.field) + " " + found.value_or("not known"));
}

} // namespace

std::string checkDiskPins(const std::vector<DiskPin>& pins, Disks& disks, DiskIdentities& identities) {
    for (const DiskPin& pin : pins) {
        if (std::string failure = checkPin(pin, disks, identities); !failure.empty()) return failure;
    }
    return {};
}

} // namespace vardock
