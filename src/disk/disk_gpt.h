#pragma once
// The GPT of one of the disks, read through the disk services by absolute sector: the logical
// block size its structures use and what a repair would find there.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "disk/gpt_table.h"
#include "disk/sector_buffer.h"
#include "disk/sector_source.h"
#include "platform/disks.h"

namespace vardock {

// The disk's 512-byte sectors by absolute address, each read at most once.
SectorSource absoluteSectors(Disks& disks, int n);

// Track 0's sectors (as read, or as an image file holds them) by absolute sector: sector k of
// the track is absolute sector k - 1.
std::map<std::uint64_t, SectorBytes> trackSectorMap(const std::vector<SectorBuffer>& track);

// The disk n as its GPT is read through read (which must outlive it): its size, and the
// logical block size of its GPT: a device's own when it reports more than 512 bytes; else the
// layout whose header is found (512 or 4096, as a 4096-byte disk's image file holds it), 512
// when there is none.
GptDisk gptDiskOn(Disks& disks, int n, const SectorSource& read);

// What a repair of the disk's GPT finds and would write, the disk seen with some of its
// sectors replaced (as it will be once planned writes are made). nullopt when the disk's size
// is not known.
std::optional<GptRepairPlan> gptRepairPlanOf(Disks& disks, int n, const std::map<std::uint64_t, SectorBytes>& replaced = {});

// A protective MBR and a valid primary GPT at logical block 1: the table a wipe of track 0
// removes. Reads the first sector only, on a disk without a protective MBR.
bool holdsValidPrimaryGpt(Disks& disks, int n);

// The valid backup copy at the disk's last logical block, when the primary at block 1 is not
// valid: what a tool or the firmware still finds once track 0 lost its table.
bool onlyBackupGptRemains(Disks& disks, int n);

} // namespace vardock
