#pragma once
// The BIOS fixed-disk services on raw disk image files and block devices.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disks.h"
#include "linux/disk_paths.h"
#include "linux/dry_run.h"
#include "linux/undo_journal_file.h"
#include "linux/write_guard.h"

namespace vardock {

// The cylinders, heads and sectors per track that a --geometry option gives a disk.
struct GeometryCounts {
    int cylinders = 0;  // 1-1024
    int heads = 0;      // 1-255
    int sectors = 0;    // 1-63
};

// What disk n is bound to; an empty path is an absent disk.
struct DiskBinding {
    std::string path;
    std::optional<GeometryCounts> geometry;
};

// The LBA-assisted translation of a PC BIOS for a disk of the given number of sectors:
// 63 sectors per track, the fewest heads of 16, 32, 64, 128 and 255 that keep the cylinders
// within 1024, cylinders = whole tracks / heads, at least 1 and at most 1024. No geometry
// (nullopt) for an empty disk.
std::optional<GeometryCounts> translatedGeometry(std::uint64_t totalSectors);

class LinuxDisks : public Disks {
public:
    // dryRun: --no-act; every write is told to it and none is made, no lock is taken.
    LinuxDisks(const std::array<DiskBinding, 4>& bindings, bool readOnly, WriteSettings settings = {},
               DryRun* dryRun = nullptr);
    ~LinuxDisks() override;
    LinuxDisks(const LinuxDisks&) = delete;
    LinuxDisks& operator=(const LinuxDisks&) = delete;

    std::uint8_t read(int disk, Chs at, std::span<std::uint8_t, sectorSize> buffer) override;
    // Takes the disk's lock first, if the command has not yet taken it; from the first write
    // until the command ends, the signals that end the program wait.
    std::uint8_t write(int disk, Chs at, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planWrites(int disk, std::span<const PlannedWrite> writes) override;
    DiskGeometry geometry(int disk) override;
    void reopen() override;
    // BLKSSZGET for a block device; 512 for an image file.
    int logicalSectorSize(int disk) override;
    // Takes the disk's lock (waiting up to 10 seconds for another holder) until the command ends.
    void beginWriting(int disk) override;
    // Gives back every lock and lets the held-back signals take effect.
    void commandEnded() override;

    bool present(int disk) const;
    // Why disk n is not open, or open only to read where it was to be written: the errno of
    // the open that failed; 0 when none failed.
    int openError(int disk) const;

    // ---- undo journal ----
    // Every sector write from now on is first recorded in the journal; a write that cannot be
    // recorded is refused (03h). Without a journal (--no-undo) nothing is recorded.
    void setUndoJournal(UndoJournalFile* journal) { undoJournal = journal; }
    // The writes of one action by absolute sector (512-byte units) and their 512 bytes,
    // announced before the first of them as planWrites does: judged by the write guards as a
    // whole and journalled with one flush. 00h, or the status the writes would fail with.
    std::uint8_t planSectors(int disk, const std::vector<std::pair<std::uint64_t, std::string>>& writes);
    // What the disk is, for the journal: its path as bound, its numbers, size and serial.
    std::optional<JournalDisk> journalIdentity(int disk);
    // A sector by its absolute address (512-byte units), through the same checks, journal,
    // guard and kernel sync as a write by cylinder, head and sector.
    std::uint8_t readSector(int disk, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer);
    std::uint8_t writeSector(int disk, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data);

private:
    // What is locked before a disk is written: the disk itself, the whole disk of a partition,
    // the loop devices of an image.
    struct LockTarget {
        int fd = -1;
        std::string path;
        bool ownsFd = false;
    };
    enum class Lock { notTaken, held, refused };

    // What is known of an open disk; read once when it is opened.
    struct OpenDisk {
        int fd = -1;
        bool blockDevice = false;
        // Opened read-only (the binding or the system allows no more): writes fail with 03h.
        bool writeProtected = false;
        // The errno of a failed open, for the user.
        int openError = 0;
        std::uint64_t bytes = 0;
        int logicalSectorSize = sectorSize;
        // None for a disk of length 0.
        std::optional<GeometryCounts> geometry;
        std::vector<LockTarget> lockTargets;
        // The loop devices bound to an image: their cached blocks are dropped after a write.
        std::vector<int> loopFds;
        Lock lock = Lock::notTaken;
        // The write guards: the disk's own first, then one for each loop device of an image.
        std::vector<std::unique_ptr<WriteGuard>> guards;
        std::optional<BlockDeviceFacts> facts;
        std::optional<JournalDisk> identity;
        // A writable image whose loop devices have not been sought yet.
        std::optional<FileId> image;
    };

    void openAll();
    void open(std::size_t n);
    void closeAll();
    // The loop devices that an image is bound to, found once, before its first lock or write:
    // locked with it, and its write guards.
    void findLoopDevices(OpenDisk& disk);
    // Takes the locks of the disk unless the command has; false when the disk is not written.
    bool readyToWrite(OpenDisk& disk);
    // 00h with the byte offset of the addressed sector, or 04h (sector not found).
    std::uint8_t sectorOffset(const OpenDisk& disk, const Chs& at, std::uint64_t& offset) const;
    // 00h with the byte offset of an absolute sector, or 04h (past the end).
    std::uint8_t absoluteOffset(const OpenDisk& disk, std::uint64_t sector, std::uint64_t& offset) const;
    std::uint8_t readAt(const OpenDisk& disk, std::uint64_t offset, std::span<std::uint8_t, sectorSize> buffer);
    // One sector write through the disk's write guards, each guard's write inside the one
    // before it, the sector itself innermost.
    std::uint8_t writeAt(int disk, std::uint64_t offset, std::span<const std::uint8_t, sectorSize> data);
    // The dry run's write: told, kept for later reads, not made.
    std::uint8_t showWriteOnly(int disk, std::uint64_t offset, std::span<const std::uint8_t, sectorSize> data);
    std::uint8_t guardedWrite(OpenDisk& disk, std::size_t guard, const PlannedSector& sector, std::uint64_t offset);
    // An action's writes announced to every guard of the disk, the loop devices' first.
    std::uint8_t planAll(OpenDisk& disk, const std::vector<PlannedSector>& plan);
    // The guard's journal step: the write-ahead records of an action's sectors, one flush for
    // all of them; 03h when they cannot be made.
    std::uint8_t journalSectors(int disk, const std::vector<PlannedSector>& writes);
    // Says once why the journal failed.
    void reportJournalFailure();

    std::array<DiskBinding, 4> bindings;
    bool readOnly;
    WriteSettings settings;
    DryRun* dryRun = nullptr;
    std::array<OpenDisk, 4> disks;
    UndoJournalFile* undoJournal = nullptr;
    bool journalFailureReported = false;
};

} // namespace vardock
