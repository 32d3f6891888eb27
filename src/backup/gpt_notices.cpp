/*
 * Composes the sentences that tell a user how a GPT affects a track 0 or MBR backup command, and
 * sends them to the failure report. Some functions inspect the disk, or the sectors just saved,
 * and stay silent when their condition does not hold; others word a result that the caller already
 * knows. All of them end in tell, which drops the text when the run has no failure report. Sector
 * positions are held as 0-based ranges with an exclusive end and turned into 1-based numbers only
 * when printed.
 */
#include "backup/gpt_notices.h"

#include <optional>
#include <string>
#include <vector>

#include "backup/backup_sector.h"
#include "core/text.h"
#include "disk/disk_gpt.h"
#include "disk/gpt_areas.h"
#include "disk/gpt_scan.h"

namespace vardock {

namespace {

void tell(Run& run, const std::string& text) {
    if (run.failureReport != nullptr) run.failureReport->notice(text);
}

std::string diskText(Drive drive) { return "disk " + diskName(drive); }

// The option takes the disk number, not the BIOS drive number that backup file names carry.
std::string repairOption(Drive drive) { return "--repair-gpt " + std::to_string(drive.disk()); }

// "sector 2" or "sectors 3-34", counted from 1 as track 0's sectors are.
std::string sectorRange(std::uint64_t first, std::uint64_t end) {
    // The end is exclusive and 0-based, so it equals the last sector's 1-based number and needs no
    // addition: 1 and 2 give "sector 2", 2 and 34 give "sectors 3-34".
    if (end - first == 1) return "sector " + std::to_string(first + 1);
    return "sectors " + std::to_string(first + 1) + "-" + std::to_string(end);
}

// The structures at the start of the disk that reach into its spare sectors.
std::vector<DiskArea> gptAreasInSpareSectors(Run& run, Drive drive) {
    const SectorSource read = absoluteSectors(run.disks, drive.disk());
    const GptDisk disk = gptDiskOn(run.disks, drive.disk(), read);
    std::vector<DiskArea> areas;
    // With 4096-byte blocks the MBR's block covers sectors 1 to 8, so the spare sectors 2 to 8 lie
    // in it although no GPT structure starts there.
    if (disk.logicalSectorSize > sectorSize) {
        areas.push_back({"the protective MBR's logical block", 0, disk.logicalSectorSize / sectorSize});
    }
    for (const DiskArea& area : validGptAreas(read, disk.sectors, disk.logicalSectorSize)) {
        // The start is 0-based: 9 is sector 10, the last spare one, and still counts, while an
        // area starting at 10 lies behind them.
        if (area.first < lastSpareSector) areas.push_back(area);
    }
    return areas;
}

bool isProtectiveMbr(const SectorBuffer& sector) {
    // The size test must come first, because the fixed-size span reads 512 bytes whatever the
    // buffer holds. An empty or short buffer is simply not protective.
    return sector.size() == sectorSize &&
           hasProtectiveMbr(std::span<const std::uint8_t, sectorSize>(reinterpret_cast<const std::uint8_t*>(sector.data()), sectorSize));
}

// The reason is placed in the middle of the sentence, so callers pass a clause without a capital
// or a full stop.
void tellBackupGptLeft(Run& run, Drive drive, const std::string& why) {
    tell(run, diskText(drive) + ": " + why + "; the backup GPT at the disk's end was left as it is (" +
                  repairOption(drive) + " shows what it would change)");
}

std::string areaList(const std::vector<DiskArea>& areas) {
    std::string text;
    for (const DiskArea& area : areas) {
        text += (text.empty() ? "" : ", ") + area.what + " (" + sectorRange(area.first, area.end) + ")";
    }
    return text;
}

} // namespace

void tellBackupGptState(Run& run, Drive drive) {
    const std::optional<GptRepairPlan> plan = gptRepairPlanOf(run.disks, drive.disk());
    // The notice advises rebuilding the backup from the primary, so it is given only where the
    // plan does not list the primary as damaged.
    if (!plan || !plan->behindProtectiveMbr() || plan->outcome == GptRepairOutcome::noValidCopy ||
        plan->has(GptProblem::primaryDamaged)) {
        return;
    }
    std::string state;
    // Only the first matching state is told: damage comes before a difference, and a difference
    // before a wrong position. With none of the three, nothing is said.
    if (plan->has(GptProblem::backupDamaged)) {
        state = "is damaged";
    } else if (plan->has(GptProblem::copiesDiffer)) {
        state = "differs from the primary in track 0";
    } else if (plan->has(GptProblem::backupMisplaced)) {
        state = "is not at the disk's end";
    } else {
        return;
    }
    tell(run, diskText(drive) + ": the backup GPT " + state + ", which a verify of track 0 does not compare; " +
                  repairOption(drive) + " rebuilds it from the primary");
}

void tellDamagedPrimaryGpt(Run& run, Drive drive, const std::vector<SectorBuffer>& track) {
    // The empty test guards the access to the first sector.
    if (track.empty() || !isProtectiveMbr(track[0])) return;
    // Track 0 as saved, the rest of the disk as it is.
    const SectorSource read = overlaid(absoluteSectors(run.disks, drive.disk()), trackSectorMap(track));
    const GptDisk disk = gptDiskOn(run.disks, drive.disk(), read);
    // A primary that can be read from block 1 ends the check silently, as does a disk of fewer
    // than three blocks.
    if (disk.blocks() < 3 || readGptCopy(disk, 1, GptRules::repair)) return;
    // The last block decides the advice: a readable backup copy there makes a repair possible
    // before saving again, otherwise the sentence says that both copies are damaged.
    const std::string wayOn = readGptCopy(disk, disk.lastLba(), GptRules::repair)
                                  ? "repair it first (" + repairOption(drive) + ") and save track 0 again"
                                  : "and the backup GPT is damaged too";
    tell(run, diskText(drive) + ": the primary GPT is damaged, so the image holds a damaged table; " + wayOn);
}

void tellProtectiveMbrOnly(Run& run, Drive drive, const SectorBuffer& mbr) {
    // The decision rests on the MBR passed in; the disk is not read here.
    if (!isProtectiveMbr(mbr)) return;
    tell(run, diskText(drive) + " holds a GPT: the file keeps its protective MBR only; the partition table is in "
                                "track 0, which /ST0 saves");
}

void tellGptSectors(Run& run, Drive drive) {
    const std::vector<DiskArea> areas = gptAreasInSpareSectors(run, drive);
    // holdsGuidPartitionTable accepts a bare signature, so a disk can count as GPT while no valid
    // area is found; the sentence then names the signature instead of an empty list.
    const std::string held = areas.empty() ? "a GPT header signature" : areaList(areas);
    tell(run, diskText(drive) + " holds a GPT, so none of sectors " + std::to_string(firstSpareSector) + "-" +
                  std::to_string(lastSpareSector) + " is free for an MBR backup; they hold " + held);
}

void tellBackupGptRebuilt(Run& run, Drive drive, std::size_t sectors) {
    tell(run, diskText(drive) + ": the backup GPT at the disk's end was rewritten from the restored primary (" +
                  std::to_string(sectors) + " sectors)");
}

void tellBackupGptNotWritten(Run& run, Drive drive, std::uint64_t sector, std::uint8_t status) {
    // The sector number is printed as passed, without the addition of 1 that sectorRange makes.
    tell(run, diskText(drive) + ": sector " + std::to_string(sector) + " of the backup GPT could not be written (status " +
                  hexByte(status) + "h)");
}

void tellRestoredPrimaryDamaged(Run& run, Drive drive) {
    tellBackupGptLeft(run, drive, "the restored track 0 holds a damaged primary GPT");
}

void tellRestoredGptDoesNotFit(Run& run, Drive drive, const std::string& why) {
    tellBackupGptLeft(run, drive, "the restored GPT does not fit the disk as it is (" + why + ")");
}

void tellRemainingBackupGpt(Run& run, Drive drive) {
    // Silent unless the backup copy is the only one left, since the advice is to restore the
    // primary from it.
    if (!onlyBackupGptRemains(run.disks, drive.disk())) return;
    tell(run, diskText(drive) + ": the backup GPT at the disk's end remains, and tools and firmware that read it still "
                                "find its table (" + repairOption(drive) + " would restore the primary from it)");
}

} // namespace vardock
