#pragma once
// vardock --list: what is said of each disk, as text lines and as one JSON document. The
// binding looks at the disks (linux/disk_listing.h); this only formats what it found. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardock {

// A file system mounted from the disk or one of its partitions.
struct ListedMount {
    std::string device;      // /dev/sdb1
    std::string mountPoint;  // /media/stick
};

// What the listing says of one disk.
struct ListedDisk {
    int number = 0;
    std::string path;     // empty: nothing is bound to the disk
    std::string problem;  // why a bound path cannot be opened; empty when it can
    bool blockDevice = false;
    bool unboundLoop = false;  // a loop device without a backing file: it has no size at all
    std::uint64_t bytes = 0;
    unsigned logicalSectorSize = 512;
    bool readOnly = false;
    bool removable = false;
    bool inUse = false;
    std::string tableType;  // "dos", "gpt" or "none"; empty when the first sectors cannot be read
    // What is wrong with the GPT behind a protective MBR ("backup-damaged", ...), empty when it
    // is healthy; none for a disk without one.
    std::optional<std::vector<std::string>> gptProblems;
    // The logical block size the GPT counts in (512 or 4096); 0 for a disk without one.
    unsigned gptLayout = 0;
    std::vector<ListedMount> mounts;
    std::string model;        // from sysfs, for a device that names one
    std::string backingFile;  // a loop device's file
};

// The table type from the first sector and the 512 bytes at the logical sector size (where a
// GPT header stands): "gpt", "dos" (55h AAh) or "none".
std::string tableTypeOf(const std::uint8_t* firstSector, const std::uint8_t* headerSector);

// One line, without its line end, e.g.
// "disk 0 (drive 128): /dev/sdb, 14.9 GiB, logical sectors of 512 bytes, removable, in use";
// the texts from outside made printable.
std::string listingLine(const ListedDisk& disk);
// The lines of the disks, each ending in a line end.
std::string listingText(const std::vector<ListedDisk>& disks);
// A size in the largest binary unit that keeps it at 1 or more, with one decimal.
std::string readableSize(std::uint64_t bytes);

// The version of the JSON documents' schema (docs/vardock.schema.json), the listing's and a
// command's: it changes only when a key is renamed or removed.
inline constexpr int jsonSchemaVersion = 1;

// The same as one JSON document in the manner of lsblk --json: {"disks": [...]}, one object
// per disk with the same keys for every disk.
std::string diskListingJson(const std::vector<ListedDisk>& disks);

} // namespace vardock
