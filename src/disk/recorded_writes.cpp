/*
 * Passes disk and file operations on to an inner object and notes in a log what they changed or
 * failed to change. The inner object's result is returned as it came, so recording does not alter
 * what the caller sees. For sector writes and staged files the old content is read before the
 * operation, since it can't be had afterwards. Disk positions are logged as absolute sectors,
 * whichever way they were addressed.
 */
#include "disk/recorded_writes.h"

#include <algorithm>

namespace vardock {

namespace {

constexpr std::uint32_t biosCylinders = 1024;

// The log needs bytes of its own, because a span only refers to the caller's buffer.
SectorBytes bytesOf(std::span<const std::uint8_t, sectorSize> data) {
    SectorBytes bytes {};
    std::copy(data.begin(), data.end(), bytes.begin());
    return bytes;
}

} // namespace

// Sectors count from 1, cylinders and heads from 0. With 63 sectors per track and a maxHead of
// 254, cylinder 1, head 0, sector 1 gives (1 * 255 + 0) * 63 + 1 - 1 = 16065. An unusable
// geometry, or a head or sector outside it, gives no number.
std::optional<std::uint64_t> absoluteSector(const Geometry& geometry, Chs at) {
    if (geometry.sectorsPerTrack <= 0 || geometry.maxHead < 0) return std::nullopt;
    const std::uint64_t perTrack = static_cast<std::uint64_t>(geometry.sectorsPerTrack);
    const std::uint64_t heads = static_cast<std::uint64_t>(geometry.maxHead) + 1;
    if (at.sector == 0 || at.sector > perTrack || at.head >= heads) return std::nullopt;
    // Cylinders wrap at 1024, so cylinder 1024 counts as cylinder 0.
    return ((at.cylinder % biosCylinders) * heads + at.head) * perTrack + at.sector - 1;
}

// A position that has no absolute sector is still written; it just leaves no trace in the log.
std::uint8_t RecordingDisks::write(int disk, Chs at, std::span<const std::uint8_t, sectorSize> data) {
    const std::optional<std::uint64_t> sector = absoluteSector(inner.geometry(disk).geometry, at);
    SectorBytes old {};
    // A failed read does not stop the write; the old content is then recorded as unknown.
    const bool readFirst = inner.read(disk, at, old) == statusSuccess;
    const std::uint8_t status = inner.write(disk, at, data);
    if (sector && status == statusSuccess) keep(disk, *sector, readFirst ? std::optional(old) : std::nullopt, data);
    if (sector && status != statusSuccess) keepFailure(disk, *sector);
    return status;
}

std::uint8_t RecordingDisks::planWrites(int disk, std::span<const PlannedWrite> writes) {
    const std::uint8_t status = inner.planWrites(disk, writes);
    // An accepted plan leaves no record here; its sectors are logged when they are written.
    if (status == statusSuccess) return status;
    // A refused plan: its writes are never made, each fails with the plan's status.
    const Geometry geometry = inner.geometry(disk).geometry;
    for (const PlannedWrite& w : writes) {
        if (const auto sector = absoluteSector(geometry, w.at)) keepFailure(disk, *sector);
    }
    return status;
}

std::uint8_t RecordingDisks::writeAbsolute(int disk, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) {
    SectorBytes old {};
    const bool readFirst = inner.readAbsolute(disk, sector, old) == statusSuccess;
    const std::uint8_t status = inner.writeAbsolute(disk, sector, data);
    if (status == statusSuccess) {
        keep(disk, sector, readFirst ? std::optional(old) : std::nullopt, data);
    } else {
        keepFailure(disk, sector);
    }
    return status;
}

std::uint8_t RecordingDisks::planAbsoluteWrites(int disk, std::span<const SectorWrite> writes) {
    const std::uint8_t status = inner.planAbsoluteWrites(disk, writes);
    if (status != statusSuccess) {
        for (const SectorWrite& w : writes) keepFailure(disk, w.sector);
    }
    return status;
}

void RecordingDisks::keep(int disk, std::uint64_t sector, const std::optional<SectorBytes>& before,
                          std::span<const std::uint8_t, sectorSize> data) {
    const SectorBytes after = bytesOf(data);
    // Rewriting the same bytes is no change. With the old content unknown the write is recorded,
    // as equality can't be shown. Repeated changes to a sector are appended in order, not merged.
    if (before && *before == after) return;
    log.sectors.push_back(RecordedSectorWrite{disk, sector, before, after});
}

void RecordingDisks::keepFailure(int disk, std::uint64_t sector) {
    std::vector<std::uint64_t>& failed = log.failedSectors[disk];
    // A sector is listed once however often it fails, and a later successful write does not take
    // it off.
    if (std::find(failed.begin(), failed.end(), sector) == failed.end()) failed.push_back(sector);
}

FileError RecordingFiles::removeFile(const std::string& name) {
    const FileError result = inner.removeFile(name);
    if (result == FileError::none) keep(name);
    return result;
}

FileError RecordingFiles::appendFile(const std::string& name, const std::string& content) {
    const FileError result = inner.appendFile(name, content);
    // Appending nothing succeeds without counting as a change.
    if (result == FileError::none && !content.empty()) keep(name);
    return result;
}

FileError RecordingFiles::commitStaged(const StagedFile& staged) {
    std::string before;
    const bool existed = inner.readFile(staged.finalName, before) == FileError::none;
    std::string after;
    // Both contents are read before the commit, while the staged one can still be told from the
    // one it replaces.
    const bool staging = inner.readStaged(staged, after) == FileError::none;
    const FileError result = inner.commitStaged(staged);
    // If either content could not be read, the file counts as changed; it is left out when both
    // were read and are equal.
    if (result == FileError::none && (!existed || !staging || before != after)) keep(staged.finalName);
    return result;
}

void RecordingFiles::keep(const std::string& name) {
    // Names stay in the order of their first change, without duplicates.
    if (std::find(log.files.begin(), log.files.end(), name) == log.files.end()) log.files.push_back(name);
}

} // namespace vardock
