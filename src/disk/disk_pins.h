#pragma once
// Pins: what a run expects a disk to be (--expect N=FIELD:VALUE), so that a script that names
// a disk by its path cannot act on another disk that has taken that path. Pure: how a pin is
// written, and what each field reads on a disk whose sectors and system facts are given.
//
// Fields and how a disk's value is written (the found value of a mismatch):
//   size      the size in bytes, decimal
//   serial    the serial number the system reports (sysfs), as it reports it
//   wwid      the world-wide identifier the system reports (sysfs), as it reports it
//   model     the model the system reports (sysfs), without trailing blanks
//   disk-id   the MBR's disk identifier, bytes 440-443 read as a little-endian 32-bit number,
//             written as 0x and 8 lower-case hex digits: the bytes 78 56 34 12 are 0x12345678,
//             as fdisk shows "Disk identifier: 0x12345678"; none without the MBR's 55h AAh,
//             nor when it is 0
//   gpt-guid  the disk GUID of the GPT header (the primary when valid, else the backup), in the
//             usual form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, lower case as lsblk shows PTUUID
// A pin's value: size in decimal digits; disk-id as 8 hex digits with or without 0x; gpt-guid in
// the usual form; both in any case. serial, wwid and model match exactly, and not at all a disk
// that has none.
#include <cstdint>
#include <optional>
#include <string>

#include "disk/sector_source.h"

namespace vardock {

enum class PinField { size, serial, wwid, model, diskId, gptGuid };

// One pin of one disk. The value is kept as it was written, for the line that names the pin.
struct DiskPin {
    int disk = 0;
    PinField field = PinField::size;
    std::string value;
    bool operator==(const DiskPin&) const = default;
};

// "size", "serial", "wwid", "model", "disk-id", "gpt-guid".
std::string pinFieldName(PinField field);
std::optional<PinField> pinFieldNamed(const std::string& name);

// Reads FIELD:VALUE into pin (whose disk is set by the caller). Returns an empty text, or the
// problem: an unknown field, or a value that the field cannot hold.
std::string parsePinValue(const std::string& text, DiskPin& pin);

// "N=FIELD:VALUE", as the pin was written.
std::string pinText(const DiskPin& pin);

// What the system tells of a disk beyond its sectors; empty where it tells nothing (an image
// file has no serial, WWID or model).
struct DiskLabels {
    std::string serial;
    std::string wwid;
    std::string model;
};

// A disk as its pins are checked against it.
struct PinnedDisk {
    std::uint64_t sizeBytes = 0;
    DiskLabels labels;
    const SectorSource& read;  // its 512-byte sectors
    // The bytes of a logical block; 0 when the layout of its GPT tells (an image file).
    unsigned logicalSectorSize = 512;
};

// The disk's value of the field, written as a mismatch names it; nullopt when the disk has
// none (no serial, no GPT, no MBR disk identifier, a first sector that cannot be read).
std::optional<std::string> pinnedValueOn(PinField field, const PinnedDisk& disk);

// Whether a disk's value (as pinnedValueOn writes it) is the pin's.
bool pinHolds(const DiskPin& pin, const std::optional<std::string>& found);

} // namespace vardock
