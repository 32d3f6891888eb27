#pragma once
// What a run wrote, or with --no-act would have written: the disks and the files of the run
// wrapped so that every write that changes a byte is kept, with the sector's bytes before and
// after it. The wrapped services answer as the inner ones do; this only looks on.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disk/sector_change.h"
#include "platform/disks.h"
#include "platform/files.h"

namespace vardock {

struct RecordedSectorWrite {
    int disk = 0;
    std::uint64_t sector = 0;            // absolute, in 512-byte sectors
    std::optional<SectorBytes> before;   // none when the sector could not be read first
    SectorBytes after {};
};

struct WriteLog {
    // In the order they were made; only those that changed the sector's bytes.
    std::vector<RecordedSectorWrite> sectors;
    // Per disk, the absolute sectors whose write failed or was refused, in order.
    std::map<int, std::vector<std::uint64_t>> failedSectors;
    // The files whose bytes changed (written, replaced, appended to or removed), in the order
    // of their first change.
    std::vector<std::string> files;
};

// The absolute sector of a CHS address on a disk of this geometry (the cylinder taken modulo
// 1024, as the BIOS packs it); none for an address the geometry does not hold.
std::optional<std::uint64_t> absoluteSector(const Geometry& geometry, Chs at);

class RecordingDisks : public Disks {
public:
    RecordingDisks(Disks& inner, WriteLog& log) : inner(inner), log(log) {}

    std::uint8_t read(int disk, Chs at, std::span<std::uint8_t, sectorSize> buffer) override {
        return inner.read(disk, at, buffer);
    }
    std::uint8_t write(int disk, Chs at, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planWrites(int disk, std::span<const PlannedWrite> writes) override;
    std::uint8_t readAbsolute(int disk, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) override {
        return inner.readAbsolute(disk, sector, buffer);
    }
    std::uint8_t writeAbsolute(int disk, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planAbsoluteWrites(int disk, std::span<const SectorWrite> writes) override;
    DiskGeometry geometry(int disk) override { return inner.geometry(disk); }
    void reopen() override { inner.reopen(); }
    int logicalSectorSize(int disk) override { return inner.logicalSectorSize(disk); }
    std::uint64_t sectorCount(int disk) override { return inner.sectorCount(disk); }
    void beginWriting(int disk) override { inner.beginWriting(disk); }
    void commandEnded() override { inner.commandEnded(); }

private:
    // Keeps a write that was made: the bytes before it, when they differ from the new ones.
    void keep(int disk, std::uint64_t sector, const std::optional<SectorBytes>& before,
              std::span<const std::uint8_t, sectorSize> data);
    void keepFailure(int disk, std::uint64_t sector);

    Disks& inner;
    WriteLog& log;
};

class RecordingFiles : public Files {
public:
    RecordingFiles(Files& inner, WriteLog& log) : inner(inner), log(log) {}

    bool isNormalFile(const std::string& name) override { return inner.isNormalFile(name); }
    FileError removeFile(const std::string& name) override;
    FileError fileLength(const std::string& name, std::uint64_t& length) override { return inner.fileLength(name, length); }
    FileError readFile(const std::string& name, std::string& content) override { return inner.readFile(name, content); }
    FileError readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) override {
        return inner.readFileHead(name, maxBytes, content);
    }
    FileError appendFile(const std::string& name, const std::string& content) override;
    FileError stageFile(const std::string& name, const std::string& content, StagedFile& staged) override {
        return inner.stageFile(name, content, staged);
    }
    FileError readStaged(const StagedFile& staged, std::string& content) override { return inner.readStaged(staged, content); }
    FileError commitStaged(const StagedFile& staged) override;
    void discardStaged(const StagedFile& staged) override { inner.discardStaged(staged); }
    std::optional<FailureCause> lastFailureCause() const override { return inner.lastFailureCause(); }
    std::optional<DirectoryIdentity> directoryIdentity() const override { return inner.directoryIdentity(); }

private:
    void keep(const std::string& name);

    Files& inner;
    WriteLog& log;
};

} // namespace vardock
