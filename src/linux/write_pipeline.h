#pragma once
// The one way by which the sector writes of a disk reach it. Every write passes these steps, in
// this order, each owned here and run from here alone:
//
//   1. the --force gate: every guard of the disk (its own, then one for each loop device that
//      an image backs, each seeing the writes through its window) judges the action's writes;
//      writes that would change a valid GPT, a partition in use or the table entry of a
//      partition in use are refused (status 03h, one line on standard error naming what was
//      protected) unless --force is given, and then none of them is written;
//   2. the warnings: one line on standard error each, with --force or not;
//   3. the dry run (--no-act): each write is told and kept for later reads, not made; nothing
//      after this step happens;
//   4. the undo journal's write-ahead records, flushed once for the action before any of its
//      sectors is written;
//   5. the lock: a disk whose lock another program keeps is not written (03h);
//   6. the write itself;
//   7. once the action's writes are done, the kernel sync.
//
// An action of several writes announces them all first (plan): steps 1 to 4 judge them as a
// whole, so that a refused action writes none of its sectors and keeps no journal, its
// warnings come once and the journal flushes once; steps 5 and 6 follow for each write. A
// write outside any plan is an action of its own. A write that changes no byte is no write: no
// warning, no record, no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/dry_run.h"
#include "disk/undo_journal.h"
#include "disk/write_rules.h"
#include "linux/block_device.h"
#include "linux/disk_paths.h"
#include "linux/undo_journal_file.h"
#include "linux/write_guard.h"
#include "linux/write_policy.h"

namespace vardock {

// The run's undo journal as the pipelines of all its disks share it.
class JournalStep {
public:
    JournalStep(UndoJournalFile* file, NoticeSink notice);
    // A dry run's step: it keeps no journal, but meets the refusal that the real run's journal
    // would meet in its place (failure: that refusal's line; empty when the place is usable).
    JournalStep(std::string predictedFailure, NoticeSink notice);
    // The write-ahead records of an action's changing sectors with their bytes before, one
    // flush for all; 00h, or 03h (said once a run) when they cannot be made. A dry run's step
    // records nothing and answers as the real run's would.
    std::uint8_t record(const JournalDisk& disk, const std::vector<std::pair<PlannedSector, SectorBytes>>& changes);
    // A recorded sector is about to be written.
    void writeAttempted() {
        if (file != nullptr) file->writeAttempted();
    }
    // The write-ahead record of a file about to be replaced, appended to or removed: true when
    // it may go ahead; false, with the same refusal as a sector's (said once a run), when the
    // record cannot be made, or, said each time, when the file's old content is larger than a
    // journal keeps. A dry run's step records nothing and answers as the real run's would.
    bool recordFile(const JournalFile& file);

private:
    std::uint8_t refuse(const std::string& failure);

    UndoJournalFile* file = nullptr;
    std::string predictedFailure;
    NoticeSink notice;
    bool failureSaid = false;
};

// What is locked before a disk is written: the disk itself, the whole disk of a partition, the
// loop devices of an image.
struct LockTarget {
    int fd = -1;
    std::string path;
    bool ownsFd = false;
};

// What the pipeline knows of its disk, read when the disk was opened.
struct PipelineDisk {
    int number = 0;
    int fd = -1;
    std::string path;
    std::uint64_t bytes = 0;
    unsigned track0Sectors = 0;
    std::optional<BlockDeviceFacts> block;
    JournalDisk identity;
    // The file whose loop devices are sought when the disk is first about to be written: the
    // image bound, or the image behind a loop device bound (whose own guard it already has).
    struct Backing {
        FileId file;
        std::uint64_t offset = 0;  // where the disk starts in the file, in bytes
        std::optional<DeviceNumber> self;  // the loop device bound, which is no other device of it
    };
    std::optional<Backing> backing;
    std::vector<LockTarget> lockTargets;
};

class WritePipeline {
public:
    // journal: none when the run keeps no journal.
    WritePipeline(PipelineDisk disk, const WritePolicy& policy, DryRun* dryRun, JournalStep* journal, NoticeSink notice);
    ~WritePipeline();
    WritePipeline(const WritePipeline&) = delete;
    WritePipeline& operator=(const WritePipeline&) = delete;

    // An action's writes, announced before the first of them: 00h when they may go ahead.
    std::uint8_t plan(const std::vector<PlannedSector>& writes);
    // One sector write through every step.
    std::uint8_t write(const PlannedSector& sector);
    // A writing command begins: the disk is locked now (not in a dry run).
    void beginWriting();
    // The command is over: the kernel sync still waiting is made, and the locks are given back.
    void commandEnded();

private:
    struct Planned {
        PlannedSector sector;
        std::optional<SectorBytes> before;  // none when it could not be read
    };
    enum class Lock { notTaken, held, refused };

    // Steps 1 to 4 for the writes of one action; the writes with their bytes now.
    std::uint8_t admit(const std::vector<Planned>& writes);
    std::uint8_t forceGate(const std::vector<WriteReview>& reviews) const;
    void warn(const std::vector<PlannedSector>& writes, const std::vector<WriteReview>& reviews);
    std::uint8_t journal(const std::vector<Planned>& writes);
    bool lock();
    std::uint8_t put(const Planned& write);
    void startAction();
    void finishAction();

    std::vector<Planned> withBytesNow(const std::vector<PlannedSector>& writes);
    bool takeFromPlan(const PlannedSector& sector, Planned& found);
    void findLoopDevices();
    // The sectors of a device as they stand, through the action's read-ahead of its first
    // sectors and a dry run's earlier writes; firstSector is where the device starts on the disk.
    SectorSource readerOf(int fd, std::int64_t firstSector, std::uint64_t deviceBytes);

    PipelineDisk disk;
    bool force;
    bool gptRepair;
    std::string ownBootCode;
    DryRun* dryRun;
    JournalStep* journalStep;
    NoticeSink notice;
    // The disk's own guard first, then one for each other loop device of its file.
    std::vector<std::unique_ptr<WriteGuard>> guards;
    std::vector<int> loopFds;
    Lock lockState = Lock::notTaken;
    std::vector<Planned> planned;  // the writes of the plan under way not yet made
    std::uint8_t planStatus = 0;
    // The first sectors of each device, read once an action (by the device's descriptor).
    std::map<int, std::vector<std::uint8_t>> readAhead;
};

} // namespace vardock
