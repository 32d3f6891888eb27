#pragma once
// What a command found and did, as values beside the lines it prints: for a reader that is a
// program (--json). The actions tell it at the points where they print their result lines; by
// default nobody listens.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/drive.h"
#include "core/request.h"

namespace vardock {

// Where a backup was stored: a spare sector of track 0 or a file.
struct StoredPlace {
    std::optional<std::uint8_t> sector;
    std::optional<std::string> file;
    bool operator==(const StoredPlace&) const = default;
};

// What a spare sector of track 0 is to the automatic choice of a backup sector.
enum class SpareSectorState {
    free,        // blank: may be chosen
    notBlank,    // holds data
    inUse,       // blank, but inside a partition, a file system or a GPT
    unreadable,  // the disk did not answer
};

struct SpareSector {
    std::uint8_t sector = 0;
    SpareSectorState state = SpareSectorState::free;
    bool operator==(const SpareSector&) const = default;
};

// What one disk's part of a command came to.
struct DiskOutcome {
    // The command reached its aim for the disk: a backup stored, an MBR restored or edited, a
    // comparison made, the spare sectors classified or listed, a track saved or dumped, ...
    bool done = false;
    // BCK, NEW and the edits of a backup: where the image went and whether it is there.
    std::optional<StoredPlace> stored;
    bool storedWritten = false;
    // VFY: the MBR and the backup, both 512 bytes, once both could be read.
    std::optional<std::string> comparedMbr;
    std::optional<std::string> comparedBackup;
    // CHK: the spare sectors in order.
    std::vector<SpareSector> spareSectors;
    // LST and CLR: the spare sectors that hold a backup.
    std::vector<std::uint8_t> backupSectors;
    // VT0: per sector 1 to S, whether track 0 and the file hold the same bytes; empty when the
    // comparison was not made.
    std::vector<bool> track0Equal;
    // DSP and DMP: the MBR image shown, 512 bytes.
    std::optional<std::string> shownMbr;
};

class CommandReport {
public:
    virtual ~CommandReport() = default;
    // The command as read, before validation; then the disks it works on, once it may run.
    virtual void requestRead(const Request& /*request*/) {}
    virtual void diskChosen(Drive /*drive*/) {}
    virtual void done(Drive /*drive*/) {}
    virtual void stored(Drive /*drive*/, const StoredPlace& /*place*/, bool /*written*/) {}
    virtual void compared(Drive /*drive*/, const std::string& /*mbr*/, const std::string& /*backup*/) {}
    virtual void spareSector(Drive /*drive*/, const SpareSector& /*sector*/) {}
    virtual void backupFound(Drive /*drive*/, std::uint8_t /*sector*/) {}
    virtual void track0Compared(Drive /*drive*/, const std::vector<bool>& /*equal*/) {}
    virtual void mbrShown(Drive /*drive*/, const std::string& /*image*/) {}
};

// The report that keeps everything it is told.
class RecordedCommand : public CommandReport {
public:
    void requestRead(const Request& request) override { read = request; }
    void diskChosen(Drive drive) override { outcome(drive); }
    void done(Drive drive) override { outcome(drive).done = true; }
    void stored(Drive drive, const StoredPlace& place, bool written) override;
    void compared(Drive drive, const std::string& mbr, const std::string& backup) override;
    void spareSector(Drive drive, const SpareSector& sector) override { outcome(drive).spareSectors.push_back(sector); }
    void backupFound(Drive drive, std::uint8_t sector) override { outcome(drive).backupSectors.push_back(sector); }
    void track0Compared(Drive drive, const std::vector<bool>& equal) override;
    void mbrShown(Drive drive, const std::string& image) override { outcome(drive).shownMbr = image; }

    const std::optional<Request>& request() const { return read; }
    // By disk number 0-3, each disk that the command chose or told of.
    const std::map<int, DiskOutcome>& disks() const { return outcomes; }

private:
    DiskOutcome& outcome(Drive drive) { return outcomes[drive.disk()]; }

    std::optional<Request> read;
    std::map<int, DiskOutcome> outcomes;
};

} // namespace vardock
