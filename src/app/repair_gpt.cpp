/*
 * Repairs the GPT of one disk and puts the result into words. The plan from gptRepairPlanOf
 * decides everything: its outcome says whether to go on, its problems supply the wording, and its
 * writes are the sectors to store. The whole set goes to planAbsoluteWrites before the first
 * writeAbsolute. Once beginWriting has been called, each return is preceded by commandEnded.
 */
#include "app/repair_gpt.h"

#include <algorithm>

#include "disk/disk_gpt.h"
#include "core/text.h"

namespace vardock {

namespace {

std::string problemList(const std::vector<GptProblem>& problems) {
    std::string text;
    for (const GptProblem p : problems) {
        std::string name = gptProblemName(p);
        std::replace(name.begin(), name.end(), '-', ' ');
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Only appends an "s", so the word must have a regular plural: 0 gives "0 sectors", 1 gives "1
// sector".
std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// "Disk 0: GPT of 512-byte sectors: backup damaged, protective size"
std::string foundLine(int n, const GptRepairPlan& plan) {
    const std::string disk = "Disk " + std::to_string(n) + ": ";
    if (plan.outcome == GptRepairOutcome::notGpt) return disk + "no GPT (no protective MBR)";
    const std::string gpt = disk + "GPT of " + std::to_string(plan.logicalSectorSize) + "-byte sectors: ";
    if (plan.problems.empty()) return gpt + "healthy";
    return gpt + problemList(plan.problems);
}

// "the backup rebuilt from the primary and the protective entry sized to the disk"
std::string whatWasRebuilt(const GptRepairPlan& plan) {
    std::string text;
    // A damaged primary is tested first, so the backup is named as the source even if one of the
    // backup's problems is listed too.
    if (plan.has(GptProblem::primaryDamaged)) {
        text = "the primary rebuilt from the backup";
    } else if (plan.has(GptProblem::backupDamaged) || plan.has(GptProblem::copiesDiffer) || plan.has(GptProblem::backupMisplaced)) {
        text = "the backup rebuilt from the primary";
    }
    // Puts " and " only between parts, so the text reads correctly whether or not a copy was
    // rebuilt.
    const auto add = [&text](const std::string& what) { text += (text.empty() ? "" : " and ") + what; };
    if (plan.has(GptProblem::protectiveMissing)) add("a protective MBR written");
    if (plan.has(GptProblem::protectiveSize)) add("the protective entry sized to the disk");
    return text.empty() ? "the table's copies made one" : text;
}

// Covers the outcomes that stop a repair; healthy and repair fall to the empty default, and
// repairGpt words those itself.
std::string refusedLine(const GptRepairPlan& plan) {
    switch (plan.outcome) {
    case GptRepairOutcome::notGpt: return "Nothing written: there is no GPT to repair.";
    case GptRepairOutcome::noValidCopy: return "Nothing written: neither GPT copy is valid, so there is nothing to repair from.";
    case GptRepairOutcome::otherTable:
        return "Nothing written: sector 0 holds " + plan.otherTable + ", which a protective MBR would replace.";
    case GptRepairOutcome::partitionCut:
        // Partition 0 means there is no single partition to name, so the general sentence is used.
        return plan.cutPartition == 0
                   ? "Nothing written: the table does not fit the disk as it is."
                   : "Nothing written: partition " + std::to_string(plan.cutPartition) +
                         " would end past the last usable sector of the disk as it is.";
    default: return "";
    }
}

std::string statusText(std::uint8_t status) { return "status " + hexByte(status) + "h"; }

} // namespace

// The exit code is 1 for an absent or empty disk, 3 when a write is refused or fails, and
// otherwise the plan's own.
GptRepairRun repairGpt(Disks& disks, int n, bool dryRun) {
    GptRepairRun run;
    if (disks.sectorCount(n) == 0) {
        run.exitCode = 1;
        run.notices.push_back("--repair-gpt: disk " + std::to_string(n) + " is not present or is empty");
        return run;
    }
    disks.beginWriting(n);
    const GptRepairPlan plan = *gptRepairPlanOf(disks, n);
    run.found = foundLine(n, plan);
    if (plan.hybridMbr) {
        run.notices.push_back("--repair-gpt: disk " + std::to_string(n) +
                              " has a hybrid MBR (the protective entry beside others); its entries are left as they are");
    }
    run.exitCode = plan.exitCode();
    if (plan.outcome != GptRepairOutcome::repair) {
        run.done = plan.outcome == GptRepairOutcome::healthy ? "Nothing to repair; nothing written." : refusedLine(plan);
        disks.commandEnded();
        return run;
    }
    std::vector<SectorWrite> writes;
    for (const auto& [sector, bytes] : plan.writes) writes.push_back(SectorWrite{sector, bytes});
    // Asking about the whole set first means a refusal here comes before any sector of the repair
    // is written, not halfway through.
    if (const std::uint8_t status = disks.planAbsoluteWrites(n, writes); status != statusSuccess) {
        run.exitCode = 3;
        run.done = "Nothing written: the repair was refused (" + statusText(status) + ").";
        disks.commandEnded();
        return run;
    }
    std::size_t written = 0;
    for (const SectorWrite& w : writes) {
        if (const std::uint8_t status = disks.writeAbsolute(n, w.sector, w.data); status != statusSuccess) {
            run.exitCode = 3;
            run.notices.push_back("--repair-gpt: disk " + std::to_string(n) + " sector " + std::to_string(w.sector) +
                                  " could not be written (" + statusText(status) + ")");
            // Stops at the first failure, keeping the count: if the third of five writes fails,
            // the result reads "2 sectors of 5 written".
            break;
        }
        ++written;
    }
    disks.commandEnded();
    // dryRun changes only the wording. The loop above makes the same calls either way, so holding
    // back the sectors is up to disks.
    if (dryRun && run.exitCode == 0) {
        run.done = "Would repair: " + plural(written, "sector") + " to write, " + whatWasRebuilt(plan) + ".";
    } else {
        run.done = run.exitCode == 0 ? "Repaired: " + plural(written, "sector") + " written, " + whatWasRebuilt(plan) + "."
                                     : "Repair failed: " + plural(written, "sector") + " of " + std::to_string(writes.size()) + " written.";
    }
    return run;
}

} // namespace vardock
