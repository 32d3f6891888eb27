#pragma once
// What a set of sector writes would do to what a disk holds, decided from facts that the
// binding gathers: which of them the --force gate keeps back, and which deserve a warning
// before they are written. Pure: the disk comes as a SectorSource, nothing is opened.
//
// Kept back without --force (a refused write):
// - a sector of a valid GPT (either header and its entry array), for each logical sector size
//   the disk may be read with;
// - a sector of a partition in use (mounted, swap, held, opened exclusively; partition 0 is
//   the device itself);
// - a sector that holds the label of a partition table other than a DOS MBR or a GPT (Sun,
//   SGI, BSD, Atari, ...), which Vardock does not edit, as the system probe finds it;
// - a change of the table entry of a partition in use: its type, start or size, in the MBR or
//   an extended boot record, as the kernel numbers them; on a disk whose partitions the kernel
//   reads from a GPT (behind a protective or hybrid MBR, before or after the writes), a table
//   that would lose such a partition, move it or make it smaller than the kernel has it; on a
//   disk with a valid GPT, a change of the protective entry while a partition is in use.
// Warned about:
// - a change of the protective (EEh) entry of a disk with a valid GPT;
// - boot code replaced that is neither blank nor the program's own, named where it is known;
// - a change of a sector inside a partition of the table on disk (EEh aside), inside a file
//   system, RAID, LVM or encrypted volume that starts in track 0, named with its type where
//   known (the system probe's name before the magic probe's), or inside a partition of another
//   table the system probe finds.
#include <cstdint>
#include <string>
#include <vector>

#include "disk/dos_entries.h"
#include "disk/gpt_areas.h"
#include "disk/sector_source.h"
#include "disk/signatures.h"
#include "platform/signature_probe.h"

namespace vardock {

struct PlannedSector {
    std::uint64_t lba = 0;  // 512-byte sector
    SectorBytes data {};
};

// A partition in use, as the kernel has it.
struct PartitionInUse {
    int number = 0;  // 0: the device itself
    std::uint64_t start = 0;
    std::uint64_t size = 0;  // 512-byte sectors; for the device itself, all of it
    std::string reason;      // "mounted on /mnt", "used as swap", "held by another device", "in use"
};

struct DiskFacts {
    SectorSource read;  // the disk as it is now
    std::uint64_t sectors = 0;
    unsigned logicalSectorSize = 512;  // for the DOS table
    // The logical sector sizes whose GPT layout counts: the device's own; for an image file
    // 512 and 4096, since it may be a copy of either kind of disk.
    std::vector<unsigned> gptLayouts{512};
    unsigned track0Sectors = 63;
    std::vector<PartitionInUse> inUse;
    std::string ownBootCode;  // the program's 440 bytes of boot code
    // What the system's signature probe finds on the disk as it stands; empty without one, and
    // then the magic probe of disk/signatures.h alone names the volumes.
    std::vector<ProbedSignature> probed;
};

struct WriteReview {
    // What the writes would change that --force alone lets them change; empty when nothing.
    std::vector<std::string> guarded;
    // How many of guarded, from its start, are structures of a valid GPT: what --repair-gpt,
    // which asks for them to be rewritten, may change without --force.
    std::size_t gptAreas = 0;
    // The lines' texts (after "warning: ") to give before the writes, with --force or not.
    std::vector<std::string> warnings;
};

// Looks at writes that are all to be made as one action.
WriteReview reviewWrites(const DiskFacts& disk, const std::vector<PlannedSector>& writes);

// "vardock: DEV: not written: the writes would change X and Y; --force writes them".
std::string refusalLine(const std::string& device, const std::vector<std::string>& guarded);

// What a master boot program is, from the messages it prints: "GRUB" (its boot.img says
// "GRUB " before "Geom"), "SYSLINUX" ("Multiple active partitions"), "Windows or DOS" ("Invalid
// partition table", "Missing operating system"), or an empty text when it is not recognised.
std::string bootCodeName(const std::uint8_t* mbr);

} // namespace vardock
