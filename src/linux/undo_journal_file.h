#pragma once
// The undo journal of a run on disk: where journals are kept, the file of this run written
// ahead of every sector write, and the journals of earlier runs read back.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disk/undo_journal.h"

namespace vardock {

inline constexpr std::size_t journalsKept = 100;
// The size of the file made ahead for the next run's journal: enough for a few actions' records.
inline constexpr std::size_t spareJournalBytes = 65536;

// The directory of the journals, or why there is none.
struct UndoPlace {
    std::string directory;
    std::string problem;
};

// $VARDOCK_UNDO_DIR, else $XDG_STATE_HOME/vardock/undo, else $HOME/.local/state/vardock/undo;
// empty settings count as unset, and so does an XDG_STATE_HOME that is not absolute. A HOME
// that is no existing directory is no place: it is never made.
UndoPlace undoPlaceFrom(const char* undoDir, const char* stateHome, const char* home);
UndoPlace undoPlace();

// The line that refuses a run's writes when its journal cannot be kept in the place, judged
// without making or changing anything there (what a dry run predicts); empty when the place
// is usable or would be made.
std::string journalPlaceFailure(const UndoPlace& place);

// One run's journal. Nothing is made until the run first writes a sector or a file; then the directory
// (0700) and the file (0600) are made, the oldest journals beyond the newest 100 removed, and
// each batch of records flushed before the sectors it covers are written. A directory that
// someone else could change under the run is not used: it must be the user's or root's, and
// writable by no one else unless sticky. Its files are never reached through a link.
class UndoJournalFile {
public:
    UndoJournalFile(UndoPlace place, std::string commandLine);
    ~UndoJournalFile();
    UndoJournalFile(const UndoJournalFile&) = delete;
    UndoJournalFile& operator=(const UndoJournalFile&) = delete;

    struct PlannedSector {
        std::uint64_t sector = 0;  // 512-byte units from the start of the disk
        std::string oldBytes;      // 512 bytes
        Sha256Digest newHash {};
    };

    // Records the sectors of disk that are about to be written, with one flush; sectors
    // recorded before keep their old bytes. False when the journal cannot be written: then
    // nothing may be written.
    bool recordPlannedWrites(const JournalDisk& disk, const std::vector<PlannedSector>& sectors);
    // The same for one sector.
    bool recordBeforeWrite(const JournalDisk& disk, std::uint64_t sector, const std::string& oldBytes,
                           const Sha256Digest& newHash);
    // Records a file of the run's directory that is about to be replaced, appended to or
    // removed, with one flush. False when the journal cannot be written: then the file may not
    // be changed.
    bool recordFileChange(const JournalFile& file);
    // Whether the sector is on record with exactly these new bytes (nothing to flush).
    bool covers(int disk, std::uint64_t sector, const Sha256Digest& newHash) const;
    // Marks the run as ended in the file.
    void close();
    // Marks the run as ended without closing: its writes are all done and a signal is about to
    // end it.
    void markEnded();
    // A write that the journal covers is about to be made (whether it then succeeds or not).
    // A run whose journal covers no write that was ever tried (a lock that was not had, a
    // refusal after the records) keeps no journal: close removes it.
    void writeAttempted() { anyWriteAttempted = true; }

    bool made() const { return fd >= 0 || closedAfterMaking; }
    const std::string& path() const { return filePath; }
    // Why the journal cannot be written, with the ways on; empty while it works.
    const std::string& failure() const { return failureText; }

private:
    bool append(const std::string& bytes);
    bool make();
    // Opens the directory, made if missing, and checks who could change it; false, failed,
    // when it is not to be used.
    bool openDirectory();
    void removeOldJournals() const;
    // Takes the file that an earlier run made ahead, if there is one: true when it is ours.
    bool takeSpare();
    // Makes the file for the next run's journal, unflushed: the system writes it out in its own
    // time, and the run that takes it flushes nothing of it that is already on the disk.
    void makeSpare() const;
    void fail(const std::string& cause);

    UndoPlace place;
    std::string commandLine;
    std::string filePath;
    std::string fileName;
    int directoryFd = -1;
    int fd = -1;
    bool closedAfterMaking = false;
    bool anyWriteAttempted = false;
    std::string failureText;
    // The header of a file just made, written with its first batch.
    std::string pendingHeader;
    // Where the next bytes go; a spare file is written in place, not appended to.
    std::uint64_t writeOffset = 0;
    bool newFile = false;
    JournalEncoder encoder;
    std::vector<int> disksRecorded;
    std::map<std::pair<int, std::uint64_t>, Sha256Digest> recorded;
};

// A journal file of the directory, read back.
struct StoredJournal {
    std::string path;
    // Why the file was not read: it cannot be opened, or it is not the user's own regular file
    // that only the user can write. Empty when it was read.
    std::string refusal;
    JournalReading reading;
};

// The journal files of the directory, newest first, read back (a file made ahead that holds no
// journal, or that is not the user's, is left out).
std::vector<StoredJournal> storedJournals(const std::string& directory);
// One journal file read back.
StoredJournal storedJournal(const std::string& path);
// Whether there is a file (or a link) at the path.
bool fileExists(const std::string& path);

} // namespace vardock
