#pragma once
// The BIOS fixed-disk services on raw disk image files and block devices.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/translated_geometry.h"
#include "platform/disks.h"
#include "platform/signature_probe.h"
#include "disk/disk_identities.h"
#include "disk/dry_run.h"
#include "linux/disk_paths.h"
#include "linux/undo_journal_file.h"
#include "linux/write_pipeline.h"
#include "linux/write_policy.h"

namespace vardock {

// What disk n is bound to; an empty path is an absent disk.
struct DiskBinding {
    std::string path;
    std::optional<GeometryCounts> geometry;
    // What the run expects the disk to be (--expect); its journal records them.
    std::vector<DiskPin> pins;
};

// The disks of a run. Built by the run's set-up (linux/disk_setup.h) from its write policy, and
// by nothing else: every sector write goes through the disk's write pipeline.
class LinuxDisks : public Disks, public DiskIdentities, public SignatureProbe {
public:
    // dryRun: with --no-act, where the would-be writes go; journal: the run's undo journal, or
    // none when it keeps none.
    LinuxDisks(const std::array<DiskBinding, 4>& bindings, const WritePolicy& policy, DryRun* dryRun = nullptr,
               UndoJournalFile* journal = nullptr);
    ~LinuxDisks() override;
    LinuxDisks(const LinuxDisks&) = delete;
    LinuxDisks& operator=(const LinuxDisks&) = delete;

    std::uint8_t read(int disk, Chs at, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t write(int disk, Chs at, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planWrites(int disk, std::span<const PlannedWrite> writes) override;
    std::uint8_t readAbsolute(int disk, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t writeAbsolute(int disk, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planAbsoluteWrites(int disk, std::span<const SectorWrite> writes) override;
    DiskGeometry geometry(int disk) override;
    // A restart: every disk opened again by its path, and kept only when it is still the disk
    // that the run began with (the path may name another file by now).
    void reopen() override;
    // BLKSSZGET for a block device; 512 for an image file.
    int logicalSectorSize(int disk) override;
    std::uint64_t sectorCount(int disk) override;
    // What libblkid finds on the disk as it stands on the device (a dry run's writes unseen).
    std::vector<ProbedSignature> signatures(int disk) override;
    // Takes the disk's lock (waiting up to 10 seconds for another holder) until the command ends.
    void beginWriting(int disk) override;
    // Gives back every lock and lets the held-back signals take effect.
    void commandEnded() override;
    // What the disk is, for the journal: its path as bound, its numbers, size and serial.
    std::optional<JournalDisk> journalIdentity(int disk) override;
    // The sysfs serial, WWID and model of a block device.
    DiskLabels diskLabels(int disk) override;

    bool present(int disk) const;
    // The run opens every disk to read only (--read-only).
    bool readOnlyRun() const { return policy.readOnly; }
    // Why disk n is not open, or open only to read where it was to be written: the errno of
    // the open that failed; 0 when none failed.
    int openError(int disk) const;

    // The run's journal step, which the files of the run share; none without a journal.
    JournalStep* journal() const { return journalStep.get(); }

private:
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
        std::optional<JournalDisk> identity;
        // The steps every write of a writable disk passes.
        std::unique_ptr<WritePipeline> pipeline;
    };

    void openAll();
    void open(std::size_t n);
    void closeAll();
    // The pipeline of a disk opened for writing, with the locks its writes need.
    std::unique_ptr<WritePipeline> pipelineOf(int n, const OpenDisk& disk, const std::optional<BlockDeviceFacts>& facts,
                                              const FileId& file);
    // 00h with the absolute sector of a CHS address, or 04h (sector not found).
    std::uint8_t sectorAt(const OpenDisk& disk, const Chs& at, std::uint64_t& sector) const;
    // 00h when the absolute sector lies on the disk, else 04h.
    std::uint8_t onDisk(const OpenDisk& disk, std::uint64_t sector) const;
    std::uint8_t readAt(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer);
    std::uint8_t writeAt(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data);
    // The writes of one action, announced to the disk's pipeline.
    std::uint8_t planAt(int n, const std::vector<PlannedSector>& plan);

    std::array<DiskBinding, 4> bindings;
    // What each disk was when the run first opened it (its pins were checked against that): a
    // restart that finds another file or device behind the path leaves the disk absent.
    std::array<std::optional<JournalDisk>, 4> firstOpened;
    WritePolicy policy;
    DryRun* dryRun = nullptr;
    std::unique_ptr<JournalStep> journalStep;
    std::array<OpenDisk, 4> disks;
};

} // namespace vardock
