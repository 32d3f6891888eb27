#pragma once
// What a GPT disk means for the track 0 and MBR backup commands, told on the failure report as
// one sentence each: the commands' own lines and exit levels stay as they are. Each reads the
// disk after the command's own work, so its reads come last.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/drive.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// A verify of track 0: the backup copy at the disk's end is damaged, differs from the primary
// or is not at the end, which comparing track 0 does not show.
void tellBackupGptState(Run& run, Drive drive);
// A save of track 0 (its sectors as saved) whose primary GPT is damaged: the image holds the
// damaged table.
void tellDamagedPrimaryGpt(Run& run, Drive drive, const std::vector<SectorBuffer>& track);
// An MBR backup to a file of a GPT disk (its MBR protective): the file holds the protective
// MBR only.
void tellProtectiveMbrOnly(Run& run, Drive drive, const SectorBuffer& mbr);
// The check of the spare sectors, and a backup to a sector that found none free, on a disk
// whose GPT keeps every spare sector (OccupiedSpareSectors::byGpt): which sectors it occupies.
void tellGptSectors(Run& run, Drive drive);
// A restore of track 0 whose valid primary GPT took the backup copy at the disk's end along:
// how many sectors were rewritten, or the one that could not be written.
void tellBackupGptRebuilt(Run& run, Drive drive, std::size_t sectors);
void tellBackupGptNotWritten(Run& run, Drive drive, std::uint64_t sector, std::uint8_t status);
// A restore of track 0 that left the backup copy as it is: the restored primary is damaged,
// or the restored table does not fit the disk as it is now (why names what).
void tellRestoredPrimaryDamaged(Run& run, Drive drive);
void tellRestoredGptDoesNotFit(Run& run, Drive drive, const std::string& why);
// Track 0 wiped or restored without a valid primary GPT while a valid backup copy remains at
// the disk's end, where tools and firmware still find the table.
void tellRemainingBackupGpt(Run& run, Drive drive);

} // namespace vardock
