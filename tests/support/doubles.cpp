/*
 * Keeps disks, files and keys in memory so that tests can set up failures and inspect what was
 * asked for. A disk read or write turns its address into an LBA and a status, passes through
 * logged, which may replace the status and records the call, and moves bytes only on success.
 * Announced plans leave state behind: a refused plan blocks its sectors until the next plan. File
 * operations that return a FileError first use up a failure set for them, then resolve the name
 * through find. Replacing a file goes through stageFile and then commitStaged, with the content
 * held apart in between.
 */
#include "support/doubles.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vardock::testing {

std::string filledSector(std::uint8_t value) { return std::string(sectorSize, static_cast<char>(value)); }

FakeDisks::Disk& FakeDisks::addDisk(int n, int cylinders, int heads, int sectorsPerTrack) {
    // Creates the disk or picks up the one already there. Calling this again for the same number
    // empties its sectors and sets the geometry, but geometryFails and logicalSectorSize keep
    // their values. The returned reference stays valid when more disks are added, as map elements
    // do not move.
    Disk& d = disks[n];
    d.cylinders = cylinders;
    d.heads = heads;
    d.sectorsPerTrack = sectorsPerTrack;
    d.sectors.clear();
    return d;
}

std::string FakeDisks::lbaSector(int n, std::int64_t lba) const {
    const Disk& d = disks.at(n);
    auto found = d.sectors.find(lba);
    return found == d.sectors.end() ? std::string(sectorSize, '\0') : found->second;
}

void FakeDisks::setLbaSector(int n, std::int64_t lba, const std::string& bytes) {
    std::string sized = bytes;
    // Pads short data with zero bytes and cuts long data, so a test may give just the leading
    // bytes and read can still copy a full sector.
    sized.resize(sectorSize, '\0');
    disks.at(n).sectors[lba] = sized;
}

// Attempts that failed are included, because the status is not looked at.
std::vector<FakeDisks::Access> FakeDisks::writes() const {
    std::vector<Access> result;
    std::copy_if(accesses.begin(), accesses.end(), std::back_inserter(result),
                 [](const Access& a) { return a.write; });
    return result;
}

// Leaves lba at -1 unless the address lies on the disk, and sets it even when the sector is then
// refused, so the log shows which sector was meant.
std::uint8_t FakeDisks::access(int n, const Chs& at, bool write, std::int64_t& lba) const {
    lba = -1;
    auto found = disks.find(n);
    if (found == disks.end()) return statusNoSuchDrive;
    const Disk& d = found->second;
    // Sectors count from 1 while heads and cylinders count from 0, hence the separate test for
    // sector 0 and the different comparisons.
    if (at.sector == 0 || at.sector > static_cast<std::uint32_t>(d.sectorsPerTrack) ||
        at.head >= static_cast<std::uint32_t>(d.heads) || at.cylinder >= static_cast<std::uint32_t>(d.cylinders)) {
        return statusSectorNotFound;
    }
    // With 16 heads and 63 sectors per track, cylinder 1, head 2, sector 3 gives (1 * 16 + 2) * 63
    // + 3 - 1 = 1136.
    lba = (std::int64_t{at.cylinder} * d.heads + at.head) * d.sectorsPerTrack + at.sector - 1;
    return sectorStatus(n, lba, write);
}

std::uint8_t FakeDisks::accessAbsolute(int n, std::uint64_t sector, bool write, std::int64_t& lba) const {
    lba = -1;
    auto found = disks.find(n);
    if (found == disks.end()) return statusNoSuchDrive;
    const Disk& d = found->second;
    const std::uint64_t sectors = static_cast<std::uint64_t>(d.cylinders) * static_cast<std::uint64_t>(d.heads) *
                                  static_cast<std::uint64_t>(d.sectorsPerTrack);
    // Compared before the conversion to a signed type, so a huge sector number cannot turn into a
    // negative LBA. A disk of 4 x 16 x 63 has 4032 sectors, the last being 4031.
    if (sector >= sectors) return statusSectorNotFound;
    lba = static_cast<std::int64_t>(sector);
    return sectorStatus(n, lba, write);
}

std::uint8_t FakeDisks::sectorStatus(int n, std::int64_t lba, bool write) const {
    // Write protection comes before a failure set by failWrite, so a guarded sector answers with
    // the protected status even if another was chosen for it.
    if (write && (guarded.count({n, lba}) != 0 || refusedPlan.count({n, lba}) != 0)) return statusWriteProtected;
    const auto& failuresOf = write ? writeFailures : readFailures;
    auto failure = failuresOf.find({n, lba});
    if (failure != failuresOf.end()) return failure->second;
    return statusSuccess;
}

std::uint8_t FakeDisks::logged(int n, std::int64_t lba, bool write, std::uint8_t status) {
    // The current call is not in the log yet, hence the + 1: the first call is number 1. Plans and
    // geometry queries are not logged and do not shift the numbering, but clearLog starts it
    // again.
    auto forced = callFailures.find(callCount() + 1);
    if (forced != callFailures.end()) status = forced->second;
    accesses.push_back({n, lba, write, status});
    return status;
}

std::uint8_t FakeDisks::read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) {
    std::int64_t lba = -1;
    const std::uint8_t found = access(n, at, false, lba);
    const std::uint8_t status = logged(n, lba, false, found);
    // On any failure the caller's buffer is left as it was.
    if (status == statusSuccess) {
        const std::string bytes = lbaSector(n, lba);
        std::memcpy(buffer.data(), bytes.data(), sectorSize);
    }
    return status;
}

int FakeDisks::logicalSectorSize(int n) {
    auto found = disks.find(n);
    return found == disks.end() ? sectorSize : found->second.logicalSectorSize;
}

std::uint64_t FakeDisks::sectorCount(int n) {
    auto found = disks.find(n);
    if (found == disks.end()) return 0;
    const Disk& d = found->second;
    return static_cast<std::uint64_t>(d.cylinders) * static_cast<std::uint64_t>(d.heads) * static_cast<std::uint64_t>(d.sectorsPerTrack);
}

std::uint8_t FakeDisks::write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) {
    std::int64_t lba = -1;
    const std::uint8_t found = access(n, at, true, lba);
    const std::uint8_t status = logged(n, lba, true, found);
    // A failed write leaves the stored sector unchanged.
    if (status == statusSuccess) setLbaSector(n, lba, std::string(data.begin(), data.end()));
    return status;
}

std::uint8_t FakeDisks::readAbsolute(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) {
    std::int64_t lba = -1;
    const std::uint8_t status = logged(n, lba, false, accessAbsolute(n, sector, false, lba));
    if (status == statusSuccess) {
        const std::string bytes = lbaSector(n, lba);
        std::memcpy(buffer.data(), bytes.data(), sectorSize);
    }
    return status;
}

std::uint8_t FakeDisks::writeAbsolute(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) {
    std::int64_t lba = -1;
    const std::uint8_t status = logged(n, lba, true, accessAbsolute(n, sector, true, lba));
    if (status == statusSuccess) setLbaSector(n, lba, std::string(data.begin(), data.end()));
    return status;
}

std::uint8_t FakeDisks::announce(int n, const std::vector<std::int64_t>& lbas) {
    // Only the latest plan counts, whichever disk it was for, so a new one lifts the block left by
    // a refused one.
    refusedPlan.clear();
    Plan plan{n, lbas, statusSuccess};
    for (std::int64_t lba : lbas) {
        if (guarded.count({n, lba}) != 0) plan.status = statusWriteProtected;
    }
    // One guarded sector refuses the whole plan: with sector 1 guarded, a plan of 0, 1 and 2 also
    // makes later writes to 0 and 2 fail.
    if (plan.status != statusSuccess) {
        for (std::int64_t lba : plan.lbas) refusedPlan.insert({n, lba});
    }
    announced.push_back(plan);
    return plan.status;
}

std::uint8_t FakeDisks::planWrites(int n, std::span<const PlannedWrite> writes) {
    std::vector<std::int64_t> lbas;
    for (const PlannedWrite& w : writes) {
        std::int64_t lba = -1;
        // Only the LBA is wanted and the status is dropped. An address outside the disk therefore
        // enters the plan as -1 and does not by itself refuse it.
        access(n, w.at, false, lba);
        lbas.push_back(lba);
    }
    return announce(n, lbas);
}

std::uint8_t FakeDisks::planAbsoluteWrites(int n, std::span<const SectorWrite> writes) {
    std::vector<std::int64_t> lbas;
    for (const SectorWrite& w : writes) {
        std::int64_t lba = -1;
        accessAbsolute(n, w.sector, false, lba);
        lbas.push_back(lba);
    }
    return announce(n, lbas);
}

// The BIOS reports at most 1024 cylinders.
DiskGeometry FakeDisks::geometry(int n) {
    auto found = disks.find(n);
    if (found == disks.end() || found->second.geometryFails) return DiskGeometry{};
    const Disk& d = found->second;
    DiskGeometry answer;
    answer.status = statusSuccess;
    // The answer holds the highest cylinder number, not the count: 4 cylinders give 3, and 2000
    // give 1023.
    answer.geometry.maxCylinder = static_cast<std::int16_t>(std::min(d.cylinders, 1024) - 1);
    answer.geometry.maxHead = static_cast<std::int16_t>(d.heads - 1);
    answer.geometry.sectorsPerTrack = static_cast<std::int16_t>(d.sectorsPerTrack);
    return answer;
}

namespace {

std::string lowered(const std::string& text) {
    std::string result = text;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 7Fh may have.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

std::optional<std::string> FakeFiles::find(const std::string& name) const {
    if (files.count(name)) return name;
    std::optional<std::string> match;
    for (const auto& [stored, content] : files) {
        if (lowered(stored) == lowered(name)) {
            // Two names that differ only in case make the request ambiguous, and it then finds
            // nothing. With "track0" and "TRACK0" stored, "Track0" fails while "TRACK0" is found
            // by the exact test above.
            if (match) return std::nullopt;
            match = stored;
        }
    }
    return match;
}

std::optional<FileError> FakeFiles::takeFailure(Operation op) {
    auto found = failures.find(op);
    if (found == failures.end()) return std::nullopt;
    FileError failure = found->second;
    // A failure serves one call only, so a retry of the same operation goes through.
    failures.erase(found);
    return failure;
}

bool FakeFiles::isNormalFile(const std::string& name) {
    asked.push_back(name);
    return find(name).has_value();
}

FileError FakeFiles::removeFile(const std::string& name) {
    if (auto f = takeFailure(Operation::remove)) return *f;
    auto stored = find(name);
    if (!stored) return FileError::notFound;
    if (readOnly.count(*stored)) return FileError::permissionDenied;
    files.erase(*stored);
    return FileError::none;
}

FileError FakeFiles::fileLength(const std::string& name, std::uint64_t& length) {
    if (auto f = takeFailure(Operation::length)) return *f;
    auto stored = find(name);
    if (!stored) return FileError::notFound;
    length = files.at(*stored).size();
    return FileError::none;
}

FileError FakeFiles::readFile(const std::string& name, std::string& content) {
    // Shares the read failure and the bytesRead count with readFileHead; npos as the limit makes
    // substr return the whole content.
    return readFileHead(name, std::string::npos, content);
}

FileError FakeFiles::readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) {
    if (auto f = takeFailure(Operation::read)) return *f;
    auto stored = find(name);
    if (!stored) return FileError::notFound;
    content = files.at(*stored).substr(0, maxBytes);
    bytesRead += content.size();
    return FileError::none;
}

FileError FakeFiles::appendFile(const std::string& name, const std::string& content) {
    if (auto f = takeFailure(Operation::append)) return *f;
    auto stored = find(name);
    if (stored && readOnly.count(*stored)) return FileError::permissionDenied;
    // Appends under the stored spelling when the name matches one, and otherwise creates the file
    // under the name given.
    files[stored.value_or(name)] += content;
    return FileError::none;
}

FileError FakeFiles::stageFile(const std::string& name, const std::string& content, StagedFile& stagedFile) {
    if (auto f = takeFailure(Operation::stage)) return *f;
    auto stored = find(name);
    if (stored && readOnly.count(*stored)) return FileError::permissionDenied;
    // The target name is settled at this point, so staging "track0" over a stored "TRACK0"
    // replaces that file and adds no second one.
    stagedFile.finalName = stored.value_or(name);
    // The counter keeps temporary names apart when the same file is staged twice: ".A.staged1",
    // then ".A.staged2".
    stagedFile.tempName = "." + name + ".staged" + std::to_string(++stagedCount);
    staged[stagedFile.tempName] = content;
    return FileError::none;
}

FileError FakeFiles::readStaged(const StagedFile& stagedFile, std::string& content) {
    if (auto f = takeFailure(Operation::readStaged)) return *f;
    auto found = staged.find(stagedFile.tempName);
    if (found == staged.end()) return FileError::notFound;
    content = found->second;
    // Alters only the copy handed back; the staged content stays intact, and a commit would still
    // store it.
    if (corruptStaged) corruptStaged(content);
    return FileError::none;
}

FileError FakeFiles::commitStaged(const StagedFile& stagedFile) {
    if (auto f = takeFailure(Operation::commit)) return *f;
    auto found = staged.find(stagedFile.tempName);
    if (found == staged.end()) return FileError::notFound;
    // The content has to be copied before the erase, which destroys what found points to. If the
    // commit fails earlier on, the staged entry remains until discardStaged removes it.
    files[stagedFile.finalName] = found->second;
    staged.erase(found);
    return FileError::none;
}

void FakeFiles::discardStaged(const StagedFile& stagedFile) { staged.erase(stagedFile.tempName); }

void ScriptedKeyboard::type(const std::string& text) {
    for (char c : text) keys.push_back(std::string(1, c));
}

Key ScriptedKeyboard::nextKey() {
    // Runs before the script is checked for being empty, so the hook can still add the key about
    // to be taken.
    if (beforeKey) beforeKey();
    // Counts the Esc keys given after the end of the script too.
    ++taken;
    if (keys.empty()) return std::string(1, keyEsc);
    Key key = keys.front();
    keys.pop_front();
    return key;
}

} // namespace vardock::testing
