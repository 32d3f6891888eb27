#pragma once
// In-memory doubles of the platform services, for unit tests.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/disks.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/shell.h"

namespace vardock::testing {

// Up to four disks held in memory, addressed by CHS through their geometry. Any sector's
// read or write can be made to fail with a chosen status byte, and so can the n-th disk call.
class FakeDisks : public Disks {
public:
    struct Disk {
        int cylinders = 4;
        int heads = 16;
        int sectorsPerTrack = 63;
        // Sectors never written read as zero bytes; only written ones are kept.
        std::map<std::int64_t, std::string> sectors;
        bool geometryFails = false;
        // The bytes of one logical block, as a device with 4096-byte sectors reports.
        int logicalSectorSize = sectorSize;
    };

    struct Access {
        int disk;
        std::int64_t lba;  // -1 for an address outside the disk
        bool write;
        std::uint8_t status;
    };

    // Adds disk n (0-3) of the given geometry, reading as zero bytes.
    Disk& addDisk(int n, int cylinders = 4, int heads = 16, int sectorsPerTrack = 63);
    bool hasDisk(int n) const { return disks.count(n) != 0; }
    Disk& disk(int n) { return disks.at(n); }

    // The 512 bytes of sector s (1-based) of track 0, or any LBA.
    std::string sector(int n, int s) const { return lbaSector(n, s - 1); }
    void setSector(int n, int s, const std::string& bytes) { setLbaSector(n, s - 1, bytes); }
    std::string lbaSector(int n, std::int64_t lba) const;
    void setLbaSector(int n, std::int64_t lba, const std::string& bytes);

    // Sector s (1-based, track 0) of disk n fails to read or write with the status.
    void failRead(int n, int s, std::uint8_t status) { readFailures[{n, s - 1}] = status; }
    void failWrite(int n, int s, std::uint8_t status) { writeFailures[{n, s - 1}] = status; }
    // The call-th disk call (reads and writes counted together from 1, start-up probe
    // included) fails with the status.
    void failCall(int call, std::uint8_t status) { callFailures[call] = status; }

    // Sector s (1-based, track 0) of disk n is kept back as the Linux binding keeps back a GPT or
    // a partition in use without --force: a write to it fails with 03h, and so does a plan that
    // holds it, with every write of that plan.
    void guardSector(int n, int s) { guarded.insert({n, s - 1}); }
    struct Plan {
        int disk;
        std::vector<std::int64_t> lbas;  // -1 for an address outside the disk
        std::uint8_t status;
    };
    // Every plan announced, in order.
    const std::vector<Plan>& plans() const { return announced; }

    const std::vector<Access>& log() const { return accesses; }
    int callCount() const { return static_cast<int>(accesses.size()); }
    std::vector<Access> writes() const;
    void clearLog() { accesses.clear(); }

    std::uint8_t read(int n, Chs at, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t write(int n, Chs at, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planWrites(int n, std::span<const PlannedWrite> writes) override;
    std::uint8_t readAbsolute(int n, std::uint64_t sector, std::span<std::uint8_t, sectorSize> buffer) override;
    std::uint8_t writeAbsolute(int n, std::uint64_t sector, std::span<const std::uint8_t, sectorSize> data) override;
    std::uint8_t planAbsoluteWrites(int n, std::span<const SectorWrite> writes) override;
    DiskGeometry geometry(int n) override;
    int logicalSectorSize(int n) override;
    std::uint64_t sectorCount(int n) override;

private:
    // The status of a call before any forced failure; lba is set for an address on the disk.
    std::uint8_t access(int n, const Chs& at, bool write, std::int64_t& lba) const;
    // The same for an absolute sector.
    std::uint8_t accessAbsolute(int n, std::uint64_t sector, bool write, std::int64_t& lba) const;
    // Whether the sector is kept back from a write, and failures set for it.
    std::uint8_t sectorStatus(int n, std::int64_t lba, bool write) const;
    // Records a plan of the sectors; refused when one of them is guarded.
    std::uint8_t announce(int n, const std::vector<std::int64_t>& lbas);
    // The status after the failure set for this call by failCall, if any; the call is logged.
    std::uint8_t logged(int n, std::int64_t lba, bool write, std::uint8_t status);

    std::map<int, Disk> disks;
    std::map<std::pair<int, std::int64_t>, std::uint8_t> readFailures;
    std::map<std::pair<int, std::int64_t>, std::uint8_t> writeFailures;
    std::map<int, std::uint8_t> callFailures;
    std::vector<Access> accesses;
    std::set<std::pair<int, std::int64_t>> guarded;
    // The sectors of the last plan, when it was refused.
    std::set<std::pair<int, std::int64_t>> refusedPlan;
    std::vector<Plan> announced;
};

// Files of the current directory held in memory.
class FakeFiles : public Files {
public:
    enum class Operation { remove, length, read, append, stage, readStaged, commit };

    std::map<std::string, std::string> files;
    std::set<std::string> readOnly;
    // The next call of the operation answers with the failure (and does nothing).
    void failNext(Operation op, FileError failure) { failures[op] = failure; }
    // True while a failure set by failNext has not been used by any call.
    bool failurePending(Operation op) const { return failures.count(op) != 0; }
    // Changes what readStaged returns, as a medium that does not keep what was written.
    std::function<void(std::string&)> corruptStaged;
    // Temporary files still present (none after a finished replace).
    std::map<std::string, std::string> staged;
    // The bytes that readFile and readFileHead have handed out, together.
    std::size_t bytesRead = 0;
    // Every name isNormalFile was asked about, in order.
    std::vector<std::string> asked;
    // What lastFailureCause answers, as the system's word on the last failure.
    std::optional<FailureCause> cause;
    // The directory the files are in, as directoryIdentity tells it.
    std::optional<DirectoryIdentity> directory = DirectoryIdentity{8, 1, 4242};

    bool isNormalFile(const std::string& name) override;
    FileError removeFile(const std::string& name) override;
    FileError fileLength(const std::string& name, std::uint64_t& length) override;
    FileError readFile(const std::string& name, std::string& content) override;
    FileError readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) override;
    FileError appendFile(const std::string& name, const std::string& content) override;
    FileError stageFile(const std::string& name, const std::string& content, StagedFile& stagedFile) override;
    FileError readStaged(const StagedFile& stagedFile, std::string& content) override;
    FileError commitStaged(const StagedFile& stagedFile) override;
    std::optional<FailureCause> lastFailureCause() const override { return cause; }
    std::optional<DirectoryIdentity> directoryIdentity() const override { return directory; }
    void discardStaged(const StagedFile& stagedFile) override;

    // The stored name that the name finds: exact, else a single case-insensitive match.
    std::optional<std::string> find(const std::string& name) const;

private:
    std::optional<FileError> takeFailure(Operation op);
    std::map<Operation, FileError> failures;
    int stagedCount = 0;
};

// Keys from a script; when the script is used up every key is Esc.
class ScriptedKeyboard : public Keyboard {
public:
    std::deque<Key> keys;
    int taken = 0;
    // Called just before each key is taken (taken still counts the keys before it).
    std::function<void()> beforeKey;
    // Adds each character of text as one key.
    void type(const std::string& text);
    void press(const Key& key) { keys.push_back(key); }
    Key nextKey() override;
    // False: the keys come from a terminal while the output goes to a pipe.
    bool seesOutput = true;
    bool typistSeesOutput() const override { return seesOutput; }
};

class FixedClock : public Clock {
public:
    Date date{3, 25, 2003};
    Date today() override { return date; }
};

class RecordingShell : public Shell {
public:
    std::vector<std::string> commands;
    int run(const std::string& command) override {
        commands.push_back(command);
        return 0;
    }
};

// Keeps what the logic tells the failure report besides the screen, every time it is told.
class RecordingFailureReport : public FailureReport {
public:
    std::vector<std::string> causes;  // "name: reason"
    std::vector<std::string> refusals;
    std::vector<std::string> notices;
    std::vector<std::pair<int, DiskRequest>> diskFailures;
    void systemCause(const FailureCause& cause) override { causes.push_back(cause.name + ": " + cause.reason); }
    void refusalCause(const std::string& text) override { refusals.push_back(text); }
    void notice(const std::string& text) override { notices.push_back(text); }
    void diskFailed(int disk, DiskRequest request) override { diskFailures.emplace_back(disk, request); }
};

// A sector of 512 bytes of one value.
std::string filledSector(std::uint8_t value);

} // namespace vardock::testing
