/*
 * Turns would-be writes into lines for the sink, and keeps the bytes of sector writes in a map so
 * that sectorAt can hand them back. File writes are told, but their contents are not kept.
 */
#include "disk/dry_run.h"

namespace vardock {

std::string dryRunSectorLine(int disk, const std::string& path, std::uint64_t offset, const SectorBytes& before,
                             const SectorBytes& after) {
    const std::uint64_t lba = offset / 512;
    return "vardock: no-act: disk " + std::to_string(disk) + " (" + path + ") sector " + std::to_string(lba) + ": " +
           sectorChangeSummary(lba, before, after);
}

DryRun::DryRun(Sink lineSink) : sink(std::move(lineSink)) {}

void DryRun::sectorWrite(int disk, const std::string& path, std::uint64_t offset, const SectorBytes& before,
                         const SectorBytes& after) {
    // Stored before the comparison, so the map also takes a write that changes nothing; a second
    // write at the same disk and offset replaces the first.
    sectors[{disk, offset}] = after;
    // A write that changes no byte is no write: the list names only the sectors that change.
    if (before != after) sink(dryRunSectorLine(disk, path, offset, before, after));
}

std::optional<SectorBytes> DryRun::sectorAt(int disk, std::uint64_t offset) const {
    // Matches the exact byte offset that was written: after a write at 512, a lookup at 0 finds
    // nothing.
    const auto found = sectors.find({disk, offset});
    if (found == sectors.end()) return std::nullopt;
    return found->second;
}

void DryRun::fileWritten(const std::string& name, std::size_t bytes, bool existed) {
    sink("vardock: no-act: file " + name + ": " + (existed ? "replaced" : "created") + " with " +
         std::to_string(bytes) + " bytes");
}

void DryRun::fileAppended(const std::string& name, std::size_t bytes) {
    sink("vardock: no-act: file " + name + ": " + std::to_string(bytes) + " bytes appended");
}

void DryRun::fileRemoved(const std::string& name) { sink("vardock: no-act: file " + name + ": removed"); }

} // namespace vardock
