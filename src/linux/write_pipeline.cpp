#include "linux/write_pipeline.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk/checksums.h"
#include "linux/disk_lock.h"
#include "linux/ending_signals.h"
#include "linux/kernel_partitions.h"
#include "linux/sector_io.h"
#include "linux/small_files.h"
#include "platform/disks.h"

namespace vardock {

namespace {

constexpr std::uint64_t sectorBytes = 512;
// The sectors read ahead at the start of a device, once an action: track 0 and what the
// signatures of a volume that starts in it need beyond it (a swap page, a btrfs superblock).
constexpr std::uint64_t readAheadSectors = 256;

std::uint8_t writeFailureStatus(int error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return statusWriteProtected;
    case EIO:
        return statusWriteFault;
    default:
        return statusUndefinedError;
    }
}

bool changes(const std::optional<SectorBytes>& before, const SectorBytes& data) { return !before || *before != data; }

int openForReading(const std::string& path) {
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
    return fd;
}

// Where a loop device's sectors lie among those of a disk that starts at diskOffset of the same
// file. A device that starts inside a sector is taken from that sector on, so that its window
// covers every sector of which it shows a byte.
DeviceWindow loopWindow(const BlockDeviceFacts& loop, std::uint64_t diskOffset) {
    const auto shift = static_cast<std::int64_t>(numberIn(loop.sysfsDir + "/loop/offset").value_or(0)) -
                       static_cast<std::int64_t>(diskOffset);
    const auto sector = static_cast<std::int64_t>(sectorBytes);
    const std::int64_t first = shift >= 0 ? shift / sector : -((-shift + sector - 1) / sector);
    const auto lead = static_cast<std::uint64_t>(shift - first * sector);
    return DeviceWindow{first, (lead + loop.bytes + sectorBytes - 1) / sectorBytes};
}

} // namespace

// ---- the journal step, shared by the disks of a run ---------------------------------------

JournalStep::JournalStep(UndoJournalFile* journalFile, NoticeSink sink) : file(journalFile), notice(std::move(sink)) {}

JournalStep::JournalStep(std::string failure, NoticeSink sink) : predictedFailure(std::move(failure)), notice(std::move(sink)) {}

std::uint8_t JournalStep::refuse(const std::string& failure) {
    if (!failureSaid) {
        failureSaid = true;
        notice(failure);
    }
    return statusWriteProtected;
}

std::uint8_t JournalStep::record(const JournalDisk& disk, const std::vector<std::pair<PlannedSector, SectorBytes>>& changes) {
    if (file == nullptr) return predictedFailure.empty() ? statusSuccess : refuse(predictedFailure);
    std::vector<UndoJournalFile::PlannedSector> records;
    for (const auto& [sector, before] : changes) {
        records.push_back({sector.lba, std::string(before.begin(), before.end()),
                           sha256(std::span<const std::uint8_t>(sector.data.data(), sector.data.size()))});
    }
    if (file->recordPlannedWrites(disk, records)) return statusSuccess;
    return refuse(file->failure());
}

bool JournalStep::recordFile(const JournalFile& change) {
    // Too large a file is refused alone: the journal goes on for the run's other writes.
    if (change.before == JournalFile::Before::content && change.oldContent.size() > journalFileContentLimit) {
        notice("vardock: " + change.name + " is larger than the undo journal keeps (" + std::to_string(journalFileContentLimit) +
               " bytes); it is not written (--no-undo writes it)");
        return false;
    }
    if (file == nullptr) {
        if (predictedFailure.empty()) return true;
        refuse(predictedFailure);
        return false;
    }
    if (file->recordFileChange(change)) {
        // The file is replaced, appended to or removed right after its record.
        file->writeAttempted();
        return true;
    }
    refuse(file->failure());
    return false;
}

// ---- the pipeline -------------------------------------------------------------------------

WritePipeline::WritePipeline(PipelineDisk pipelineDisk, const WritePolicy& policy, DryRun* dryRunRecorder,
                             JournalStep* journal, NoticeSink sink)
    : disk(std::move(pipelineDisk)), force(policy.force), gptRepair(policy.gptRepair), ownBootCode(policy.ownBootCode), dryRun(dryRunRecorder),
      journalStep(journal), notice(std::move(sink)) {
    const DeviceWindow whole{0, disk.bytes / sectorBytes};
    guards.push_back(std::make_unique<WriteGuard>(disk.fd, disk.path, disk.block, whole,
                                                  readerOf(disk.fd, 0, disk.bytes), ownBootCode, notice));
}

WritePipeline::~WritePipeline() {
    for (const auto& guard : guards) guard->finishCommand();
    if (lockState == Lock::held) {
        for (const LockTarget& target : disk.lockTargets) unlockDisk(target.fd);
    }
    for (const LockTarget& target : disk.lockTargets) {
        if (target.ownsFd) close(target.fd);
    }
}

// An image that loop devices are bound to is their disk, and so is every other loop device of
// the image behind a loop device bound: each is locked with the disk, and its guard judges the
// disk's writes as writes to it, through its window of the file, so that a range in use protects
// exactly the sectors it covers, whichever node is bound. They are sought when the disk is first
// about to be written, so that a run that only reads it asks the system nothing more.
void WritePipeline::findLoopDevices() {
    if (!disk.backing) return;
    const PipelineDisk::Backing backing = *disk.backing;
    disk.backing.reset();
    for (const std::string& loop : loopDevicesBackedBy(backing.file)) {
        const int loopFd = openForReading(loop);
        if (loopFd < 0) continue;
        std::optional<BlockDeviceFacts> facts = blockDeviceFacts(loopFd);
        if (!facts || (backing.self && facts->number == *backing.self)) {
            close(loopFd);
            continue;
        }
        const DeviceWindow window = loopWindow(*facts, backing.offset);
        disk.lockTargets.push_back({loopFd, loop, true});
        loopFds.push_back(loopFd);
        guards.push_back(std::make_unique<WriteGuard>(loopFd, loop, facts, window,
                                                      readerOf(loopFd, window.firstSector, facts->bytes), ownBootCode,
                                                      notice));
    }
}

SectorSource WritePipeline::readerOf(int fd, std::int64_t firstSector, std::uint64_t deviceBytes) {
    return [this, fd, firstSector, deviceBytes](std::uint64_t lba, std::uint8_t* out) {
        const std::int64_t diskSector = firstSector + static_cast<std::int64_t>(lba);
        if (dryRun != nullptr && diskSector >= 0) {
            if (const auto written = dryRun->sectorAt(disk.number, static_cast<std::uint64_t>(diskSector) * sectorBytes)) {
                std::memcpy(out, written->data(), sectorBytes);
                return true;
            }
        }
        if (lba >= readAheadSectors) return readSectorAt(fd, lba * sectorBytes, out);
        auto ahead = readAhead.find(fd);
        if (ahead == readAhead.end()) {
            const std::uint64_t bytes = std::min(readAheadSectors * sectorBytes, deviceBytes / sectorBytes * sectorBytes);
            std::vector<std::uint8_t> head(bytes);
            if (!readBytesAt(fd, 0, head)) head.clear();
            ahead = readAhead.emplace(fd, std::move(head)).first;
        }
        if ((lba + 1) * sectorBytes > ahead->second.size()) return readSectorAt(fd, lba * sectorBytes, out);
        std::memcpy(out, ahead->second.data() + lba * sectorBytes, sectorBytes);
        return true;
    };
}

// A new action: the last one's kernel sync is made, and its read-ahead dropped.
void WritePipeline::startAction() {
    finishAction();
    readAhead.clear();
}

std::vector<WritePipeline::Planned> WritePipeline::withBytesNow(const std::vector<PlannedSector>& writes) {
    const SectorSource now = readerOf(disk.fd, 0, disk.bytes);
    std::vector<Planned> withBytes;
    for (const PlannedSector& sector : writes) {
        SectorBytes bytes {};
        const bool read = sector.lba < disk.bytes / sectorBytes && now(sector.lba, bytes.data());
        withBytes.push_back(Planned{sector, read ? std::optional<SectorBytes>(bytes) : std::nullopt});
    }
    return withBytes;
}

std::uint8_t WritePipeline::plan(const std::vector<PlannedSector>& writes) {
    startAction();
    planned = withBytesNow(writes);
    planStatus = planned.empty() ? statusSuccess : admit(planned);
    return planStatus;
}

std::uint8_t WritePipeline::write(const PlannedSector& sector) {
    Planned write;
    const bool inPlan = takeFromPlan(sector, write);
    std::uint8_t status = planStatus;
    if (!inPlan) {
        startAction();
        std::vector<Planned> alone = withBytesNow({sector});
        status = admit(alone);
        write = alone.front();
    }
    if (status == statusSuccess) {
        if (dryRun != nullptr) {
            // Step 3: told and kept, not made.
            dryRun->sectorWrite(disk.number, disk.path, sector.lba * sectorBytes, write.before.value_or(SectorBytes{}),
                                sector.data);
        } else if (changes(write.before, sector.data)) {
            status = lock() ? put(write) : statusWriteProtected;
        }
    }
    if (!inPlan || planned.empty()) finishAction();
    return status;
}

bool WritePipeline::takeFromPlan(const PlannedSector& sector, Planned& found) {
    const auto at = std::find_if(planned.begin(), planned.end(), [&](const Planned& p) {
        return p.sector.lba == sector.lba && p.sector.data == sector.data;
    });
    if (at == planned.end()) return false;
    found = *at;
    planned.erase(at);
    // A later write of the plan to the same sector finds what this one leaves there.
    for (Planned& later : planned) {
        if (later.sector.lba == sector.lba) later.before = sector.data;
    }
    return true;
}

std::uint8_t WritePipeline::admit(const std::vector<Planned>& writes) {
    findLoopDevices();
    std::vector<PlannedSector> sectors;
    for (const Planned& w : writes) sectors.push_back(w.sector);
    if (std::none_of(writes.begin(), writes.end(), [](const Planned& w) { return changes(w.before, w.sector.data); })) {
        return statusSuccess;
    }
    // Every guard judges the whole action before anything else happens, the loop devices first.
    std::vector<WriteReview> reviews;
    for (std::size_t g = guards.size(); g-- > 0;) reviews.push_back(guards[g]->review(sectors, disk.track0Sectors));
    if (const std::uint8_t status = forceGate(reviews); status != statusSuccess) return status;
    warn(sectors, reviews);
    if (dryRun != nullptr) return journalStep != nullptr ? journalStep->record(disk.identity, {}) : statusSuccess;
    return journal(writes);
}

// Step 1: what a valid GPT or a partition in use would lose is written only with --force;
// --repair-gpt lets the GPT's own structures change.
std::uint8_t WritePipeline::forceGate(const std::vector<WriteReview>& reviews) const {
    if (force) return statusSuccess;
    for (std::size_t r = 0; r < reviews.size(); ++r) {
        if (reviews[r].guarded.empty()) continue;
        if (gptRepair && reviews[r].guarded.size() == reviews[r].gptAreas) continue;
        notice(guards[guards.size() - 1 - r]->refusal(reviews[r]));
        return statusWriteProtected;
    }
    return statusSuccess;
}

// Step 2: one line for each thing the writes are about to change, forced ones included.
// A device that the writes do not reach has nothing to warn about.
void WritePipeline::warn(const std::vector<PlannedSector>& writes, const std::vector<WriteReview>& reviews) {
    for (std::size_t r = 0; r < reviews.size(); ++r) {
        WriteGuard& guard = *guards[guards.size() - 1 - r];
        if (!guard.seen(writes).empty()) guard.warn(reviews[r], force ? "--force" : "--repair-gpt");
    }
}

// Step 4: the old bytes of the changing sectors, recorded and flushed before any is written. A
// sector whose old bytes cannot be read is not written: the journal could not take it back.
std::uint8_t WritePipeline::journal(const std::vector<Planned>& writes) {
    if (journalStep == nullptr) return statusSuccess;
    std::vector<std::pair<PlannedSector, SectorBytes>> changing;
    for (const Planned& w : writes) {
        if (!w.before) {
            notice("vardock: " + disk.path + ": cannot read the sector at byte " + std::to_string(w.sector.lba * sectorBytes) +
                   " for the undo journal; it is not written (--no-undo writes it)");
            return statusWriteProtected;
        }
        if (changes(w.before, w.sector.data)) changing.emplace_back(w.sector, *w.before);
    }
    return journalStep->record(disk.identity, changing);
}

// Step 5: the disk's locks, unless the command has taken them.
bool WritePipeline::lock() {
    if (lockState != Lock::notTaken) return lockState == Lock::held;
    findLoopDevices();
    for (std::size_t taken = 0; taken < disk.lockTargets.size(); ++taken) {
        const LockTarget& target = disk.lockTargets[taken];
        if (!lockDiskForWriting(target.fd, target.path, notice)) {
            for (std::size_t k = 0; k < taken; ++k) unlockDisk(disk.lockTargets[k].fd);
            lockState = Lock::refused;
            return false;
        }
    }
    lockState = Lock::held;
    return true;
}

// Step 6: the write itself. The writes of one command are not cut apart by a signal: it waits
// until the command ends.
std::uint8_t WritePipeline::put(const Planned& write) {
    endingSignals::hold();
    // An image file is never extended: one that another program cut short since it was opened
    // has no sector past its end now.
    if (!disk.block) {
        struct stat st {};
        if (fstat(disk.fd, &st) != 0 || (write.sector.lba + 1) * sectorBytes > static_cast<std::uint64_t>(st.st_size)) {
            return statusSectorNotFound;
        }
    }
    if (journalStep != nullptr) journalStep->writeAttempted();
    if (!writeSectorAt(disk.fd, write.sector.lba * sectorBytes, write.sector.data.data())) return writeFailureStatus(errno);
    // A loop device keeps blocks of its own: they go, so that it shows what the image now holds.
    for (int loopFd : loopFds) ioctl(loopFd, BLKFLSBUF, 0);
    const SectorBytes before = write.before.value_or(SectorBytes{});
    for (const auto& guard : guards) guard->written(write.sector, before);
    return statusSuccess;
}

// Step 7, once the action's writes are done.
void WritePipeline::finishAction() {
    planned.clear();
    planStatus = statusSuccess;
    for (const auto& guard : guards) guard->finishAction();
}

void WritePipeline::beginWriting() {
    if (dryRun == nullptr) lock();
}

void WritePipeline::commandEnded() {
    finishAction();
    for (const auto& guard : guards) guard->finishCommand();
    if (lockState == Lock::held) {
        for (const LockTarget& target : disk.lockTargets) unlockDisk(target.fd);
    }
    lockState = Lock::notTaken;
}

} // namespace vardock
