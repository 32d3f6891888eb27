/*
 * Tests pins against the disks they name and answers with one line of text, empty when nothing
 * failed. checkDiskPins walks the pins in the order given and stops at the first failure, checkPin
 * judges one pin, and diskFieldValue fetches the value that is judged. That last function also
 * serves callers that just want a field's value.
 */
#include "app/disk_pins_check.h"

#include "disk/disk_gpt.h"

namespace vardock {

namespace {

std::string pinFailure(const DiskPin& pin, const std::string& problem) {
    return "vardock: --expect " + pinText(pin) + ": " + problem;
}

// The pin on the disk as it is: an empty text when it holds.
std::string checkPin(const DiskPin& pin, Disks& disks, DiskIdentities& identities) {
    const std::string disk = "disk " + std::to_string(pin.disk);
    // Presence is tested first because diskFieldValue answers nullopt both for an absent disk and
    // for a field the disk lacks, and the two need different lines.
    if (!identities.journalIdentity(pin.disk)) return pinFailure(pin, disk + " is not present");
    const std::optional<std::string> found = diskFieldValue(pin.field, pin.disk, disks, identities);
    if (pinHolds(pin, found)) return {};
    return pinFailure(pin, disk + " has " + pinFieldName(pin.field) + " " + found.value_or("not known"));
}

} // namespace

std::optional<std::string> diskFieldValue(PinField field, int disk, Disks& disks, DiskIdentities& identities) {
    const std::optional<JournalDisk> identity = identities.journalIdentity(disk);
    if (!identity) return std::nullopt;
    const SectorSource read = absoluteSectors(disks, disk);
    // An image file's GPT may be laid out in 4096-byte sectors: its layout tells.
    const unsigned logical = identity->kind == JournalDisk::Kind::imageFile
                                 ? 0u
                                 : static_cast<unsigned>(disks.logicalSectorSize(disk));
    const PinnedDisk pinned{identity->sizeBytes, identities.diskLabels(disk), read, logical};
    return pinnedValueOn(field, pinned);
}

std::string checkDiskPins(const std::vector<DiskPin>& pins, Disks& disks, DiskIdentities& identities) {
    for (const DiskPin& pin : pins) {
        if (std::string failure = checkPin(pin, disks, identities); !failure.empty()) return failure;
    }
    return {};
}

} // namespace vardock
