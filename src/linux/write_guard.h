#pragma once
// The one way by which a sector write of a run reaches a disk. Every write passes these steps,
// in this order, each a function of its own below:
//
//   1. the dry run (--no-act: record the writes and do not make them)      [not built yet]
//   2. the --force gate: writes that would change a valid GPT, a partition in use or the
//      table entry of a partition in use are refused (status 03h, one line on standard error
//      naming what was protected) unless --force is given;
//   3. the warnings: one line on standard error each, with --force or not (a disk in use, the
//      GPT's protective entry, foreign boot code, sectors inside partitions and file systems
//      that start in track 0, and what --force let through);
//   4. the undo journal's write-ahead records, flushed before any sector is written;
//   5. the lock: a disk whose lock another program keeps is not written (03h);
//   6. the write itself;
//   and once the action's writes are done, the kernel sync: after the partition table of a
//   whole disk changed, the kernel's partitions are brought in line with it.
//
// An action of several writes announces them all first (plan): steps 1 to 4 judge them as a
// whole, so that a refused action writes none of its sectors, its warnings come once, and the
// journal can flush once for all of its records; steps 5 and 6 follow for each write, and the
// sync once the last has been made. A write outside any plan is an action of its own.
//
// What the gate and the warnings decide is pure (disk/write_rules.h); this class gathers the
// facts for it (the sectors now, the GPT layouts, the partitions in use) and does the I/O.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disk/write_rules.h"
#include "linux/block_device.h"

namespace vardock {

using NoticeSink = std::function<void(const std::string&)>;

// Writes one line to standard error, outside text in it made printable, through the writer
// that remembers lost output.
void noticeOnStandardError(const std::string& line);

// What the program's options ask of every write.
struct WriteSettings {
    bool force = false;  // --force: let writes change what the gate protects
};

class WriteGuard {
public:
    // fd: the open disk; block: the device's facts, or nullopt for an image file; lockHeld:
    // whether the disk may be written under its lock.
    // journal: makes the write-ahead records of an action's writes, with one flush, and answers
    // 00h, or 03h when they could not be made.
    using JournalStep = std::function<std::uint8_t(const std::vector<PlannedSector>&)>;
    WriteGuard(int fd, std::string device, std::optional<BlockDeviceFacts> block, WriteSettings settings,
               NoticeSink notice, std::function<bool()> lockHeld, JournalStep journal);

    // An action's writes, announced before the first of them (Disks::planWrites). track0Sectors
    // is the disk's sectors per track.
    std::uint8_t plan(const std::vector<PlannedSector>& writes, unsigned track0Sectors);
    // One sector write: the steps above, with put making the write itself and answering its
    // status.
    std::uint8_t write(const PlannedSector& sector, unsigned track0Sectors, const std::function<std::uint8_t()>& put);
    // Ends the action under way: the kernel sync, if its writes changed the partition table
    // (unless a GPT is still being written and does not check out yet).
    void finishAction();
    // When the command is over, before the disk is closed: a kernel sync still waiting for a
    // GPT to be completed is made now, with what the disk holds.
    void finishCommand();

private:
    // Steps 1 to 4 for the writes of one action.
    std::uint8_t admit(const std::vector<PlannedSector>& writes, unsigned track0Sectors);
    std::uint8_t dryRun(const std::vector<PlannedSector>& writes);
    std::uint8_t forceGate(const WriteReview& review);
    void warn(const WriteReview& review);
    std::uint8_t journal(const std::vector<PlannedSector>& writes);
    std::uint8_t lock();
    // The write itself; notes whether it changed the partition table.
    std::uint8_t put(const PlannedSector& sector, const std::function<std::uint8_t()>& writeSector);
    // A write there may change the GPT that the kernel reads: the disk has a protective MBR and
    // the sector lies in the first 34 or the last 33 logical blocks (a GPT's usual places).
    bool mayChangeGpt(std::uint64_t lba) const;
    // Brings the kernel in line with the disk, unless the command goes on and the disk holds a
    // GPT that is not yet complete (its primary header or entries do not check out).
    void syncKernel(bool commandOver);

    DiskFacts facts(unsigned track0Sectors) const;
    std::vector<PartitionInUse> partitionsInUseNow() const;
    std::uint64_t diskSectors() const;
    // Takes the write out of the plan under way; false when it is not one of its writes.
    bool takeFromPlan(const PlannedSector& sector);

    int fd;
    std::string device;
    std::optional<BlockDeviceFacts> block;
    WriteSettings settings;
    NoticeSink notice;
    std::function<bool()> lockHeld;
    JournalStep journalRecords;
    bool inUseWarned = false;
    std::vector<PlannedSector> planned;  // the writes of the plan under way not yet made
    std::uint8_t planStatus = 0;
    bool tableChanged = false;
};

} // namespace vardock
