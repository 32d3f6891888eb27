#include "linux/undo_journal_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "disk/journal_names.h"
#include "linux/ending_signals.h"

namespace vardock {

namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

std::string systemReason(int error) { return std::strerror(error); }

std::int64_t nowMicroseconds() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Makes the directory and any missing parent, each new one 0700. Empty text, or the problem.
std::string makeDirectories(const std::string& directory) {
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot make the directory " + part + ": " + systemReason(errno);
        }
        if (slash == std::string::npos) break;
    }
    return {};
}

// What lets someone other than the user (or root) change the directory's entries, or "": its
// owner, or a write bit for group or others without the sticky bit, under which no one else
// can rename or remove the user's files.
std::string directoryProblem(const struct stat& st) {
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        return "is owned by user " + std::to_string(st.st_uid) + ", neither by you nor by root";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        return "can be written by group or others (mode " + octalMode(st.st_mode) + ") and is not sticky";
    }
    return {};
}

// What makes a file not the user's own journal file, or "": not a regular file, another
// owner, a write bit for group or others.
std::string fileProblem(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != geteuid()) return "owned by user " + std::to_string(st.st_uid) + ", not by you";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by group or others (mode " + octalMode(st.st_mode) + ")";
    return {};
}

// The journal names in the directory (and those of files made ahead), newest name first.
std::vector<std::string> journalNamesIn(int directoryFd, bool withSpares) {
    std::vector<std::string> names;
    // A descriptor of its own: the directory's read position is not shared.
    const int listFd = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return names;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        if (isJournalFileName(entry->d_name) || (withSpares && isSpareFileName(entry->d_name))) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

std::int64_t modifiedMicroseconds(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

// A file made ahead that the run may take: the user's own regular 0600 file with one link,
// of the size made, still blank where a journal has its header.
bool isUsableSpare(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !fileProblem(st).empty() || (st.st_mode & 07777) != 0600 || st.st_nlink != 1 ||
        st.st_size != static_cast<off_t>(spareJournalBytes)) {
        return false;
    }
    char start[16] = {};
    return pread(fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) &&
           std::all_of(std::begin(start), std::end(start), [](char c) { return c == 0; });
}

// Opens a file of the directory for reading, never through a link nor blocking on a FIFO.
int openInDirectory(int directoryFd, const std::string& name, int access) {
    int fd = -1;
    do fd = openat(directoryFd, name.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A journal file read a piece at a time, through a window of the file.
class FileBytes : public JournalBytes {
public:
    FileBytes(int descriptor, std::uint64_t bytes) : fd(descriptor), length(bytes) {}
    std::uint64_t size() const override { return length; }
    bool read(std::uint64_t offset, std::size_t count, std::string& into) override {
        if (offset > length || count > length - offset) return false;
        if (offset < windowStart || offset + count > windowStart + window.size()) {
            if (!fill(offset, std::max<std::size_t>(count, windowBytes))) return false;
        }
        into.assign(window, static_cast<std::size_t>(offset - windowStart), count);
        return true;
    }

private:
    static constexpr std::size_t windowBytes = 65536;
    bool fill(std::uint64_t offset, std::size_t count) {
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset));
        window.resize(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = pread(fd, window.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                window.clear();
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        windowStart = offset;
        return true;
    }
    int fd;
    std::uint64_t length;
    std::uint64_t windowStart = 0;
    std::string window;
};

StoredJournal readStored(int directoryFd, const std::string& name, const std::string& path) {
    StoredJournal stored;
    stored.path = path;
    const int fd = openInDirectory(directoryFd, name, O_RDONLY);
    if (fd < 0) {
        stored.refusal = errno == ELOOP ? path + ": a symbolic link, not a journal file" : "cannot read " + path + ": " + systemReason(errno);
        return stored;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        stored.refusal = "cannot read " + path + ": " + systemReason(errno);
    } else if (std::string problem = fileProblem(st); !problem.empty()) {
        stored.refusal = path + ": " + problem;
    } else {
        FileBytes bytes(fd, static_cast<std::uint64_t>(st.st_size));
        stored.reading = readJournal(bytes);
    }
    close(fd);
    return stored;
}

// The journal whose writes are all done when a held signal ends the run.
void markEndedBeforeSignal(void* journal) { static_cast<UndoJournalFile*>(journal)->markEnded(); }

} // namespace

UndoPlace undoPlaceFrom(const char* undoDir, const char* stateHome, const char* home) {
    if (isSet(undoDir)) return UndoPlace{undoDir, {}};
    if (isSet(stateHome) && stateHome[0] == '/') return UndoPlace{std::string(stateHome) + "/vardock/undo", {}};
    if (isSet(home)) {
        // The journal's directories are made below the home directory, never the home itself.
        struct stat st {};
        if (stat(home, &st) != 0 || !S_ISDIR(st.st_mode)) {
            return UndoPlace{{}, "no home directory (HOME is " + std::string(home) + ", which is no directory)"};
        }
        return UndoPlace{std::string(home) + "/.local/state/vardock/undo", {}};
    }
    return UndoPlace{{}, "no home directory (HOME is not set)"};
}

UndoPlace undoPlace() {
    return undoPlaceFrom(std::getenv("VARDOCK_UNDO_DIR"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

UndoJournalFile::UndoJournalFile(UndoPlace where, std::string command)
    : place(std::move(where)), commandLine(std::move(command)) {}

UndoJournalFile::~UndoJournalFile() {
    close();
    if (directoryFd >= 0) ::close(directoryFd);
}

namespace {

std::string noJournalLine(const std::string& cause) {
    return "vardock: no undo journal, so the disk is not written: " + cause +
           " (run with --no-undo to write without one, or set VARDOCK_UNDO_DIR to a writable directory)";
}

} // namespace

std::string journalPlaceFailure(const UndoPlace& place) {
    if (!place.problem.empty()) return noJournalLine(place.problem);
    struct stat st {};
    if (stat(place.directory.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return noJournalLine(place.directory + " is not a directory");
    if (std::string problem = directoryProblem(st); !problem.empty()) return noJournalLine("the directory " + place.directory + " " + problem);
    return {};
}

void UndoJournalFile::fail(const std::string& cause) {
    if (failureText.empty()) failureText = noJournalLine(cause);
}

bool UndoJournalFile::openDirectory() {
    if (std::string problem = makeDirectories(place.directory); !problem.empty()) {
        fail(problem);
        return false;
    }
    do directoryFd = open(place.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (directoryFd < 0 && errno == EINTR);
    if (directoryFd < 0) {
        fail(errno == ENOTDIR ? place.directory + " is not a directory"
                              : "cannot open the directory " + place.directory + ": " + systemReason(errno));
        return false;
    }
    struct stat st {};
    if (fstat(directoryFd, &st) != 0) {
        fail("cannot open the directory " + place.directory + ": " + systemReason(errno));
        return false;
    }
    if (std::string problem = directoryProblem(st); !problem.empty()) {
        fail("the directory " + place.directory + " " + problem);
        return false;
    }
    return true;
}

bool UndoJournalFile::make() {
    if (!place.problem.empty()) {
        fail(place.problem);
        return false;
    }
    if (directoryFd < 0 && !openDirectory()) return false;
    const std::int64_t start = nowMicroseconds();
    const auto processId = static_cast<std::uint32_t>(getpid());
    fileName = journalFileName(start, processId);
    filePath = place.directory + "/" + fileName;
    if (!takeSpare()) {
        newFile = true;
        do fd = openat(directoryFd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        fail("cannot make " + filePath + ": " + systemReason(errno));
        return false;
    }
    removeOldJournals();
    endingSignals::beforeEndingAtRelease(markEndedBeforeSignal, this);
    JournalHeader header;
    header.startMicroseconds = start;
    header.processId = processId;
    header.commandLine = commandLine;
    pendingHeader = encoder.header(header);
    return true;
}

void UndoJournalFile::removeOldJournals() const {
    std::vector<JournalFileTime> journals;
    for (const std::string& name : journalNamesIn(directoryFd, false)) {
        struct stat st {};
        // Only the user's own journals: nothing else in the directory is the run's to remove.
        if (fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
            journals.push_back(JournalFileTime{name, modifiedMicroseconds(st)});
        }
    }
    for (const std::string& old : journalsToRemove(std::move(journals), journalsKept, nowMicroseconds(), fileName)) {
        unlinkat(directoryFd, old.c_str(), 0);
    }
}

bool UndoJournalFile::takeSpare() {
    for (const std::string& name : journalNamesIn(directoryFd, true)) {
        if (!isSpareFileName(name)) continue;
        const int spare = openInDirectory(directoryFd, name, O_RDWR);
        if (spare < 0) continue;
        struct stat before {};
        struct stat after {};
        // Its directory entry on the disk first (nothing to write when the system has written
        // it out since), then the rename, which claims it against other runs; the new name
        // needs no flush, since a journal is read under either name. What was checked is what
        // now bears the run's name.
        if (isUsableSpare(spare) && fstat(spare, &before) == 0 && fsync(directoryFd) == 0 &&
            renameat(directoryFd, name.c_str(), directoryFd, fileName.c_str()) == 0 &&
            fstatat(directoryFd, fileName.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 && after.st_dev == before.st_dev &&
            after.st_ino == before.st_ino) {
            fd = spare;
            return true;
        }
        ::close(spare);
    }
    return false;
}

void UndoJournalFile::makeSpare() const {
    for (const std::string& name : journalNamesIn(directoryFd, true)) {
        if (!isSpareFileName(name)) continue;
        const int spare = openInDirectory(directoryFd, name, O_RDONLY);
        if (spare < 0) continue;
        const bool usable = isUsableSpare(spare);
        ::close(spare);
        if (usable) return;
    }
    const std::string spare = spareFileName(nowMicroseconds(), static_cast<std::uint32_t>(getpid()));
    const int out = openat(directoryFd, spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (out < 0) return;
    static const char zeros[spareJournalBytes] = {};
    const bool whole = write(out, zeros, sizeof zeros) == static_cast<ssize_t>(sizeof zeros);
    ::close(out);
    if (!whole) unlinkat(directoryFd, spare.c_str(), 0);
}

bool UndoJournalFile::append(const std::string& batch) {
    const bool first = newFile && !pendingHeader.empty();
    const std::string bytes = pendingHeader + batch;
    pendingHeader.clear();
    // Written with write(), not pwrite(): a test stops a run at its n-th sector write by
    // counting pwrite64 calls.
    if (lseek(fd, static_cast<off_t>(writeOffset), SEEK_SET) < 0) {
        fail("cannot write " + filePath + ": " + systemReason(errno));
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            fail("cannot write " + filePath + ": " + systemReason(put < 0 ? errno : ENOSPC));
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    writeOffset += bytes.size();
    if (fdatasync(fd) != 0) {
        fail("cannot flush " + filePath + ": " + systemReason(errno));
        return false;
    }
    // A new file is on record only once its directory entry is.
    if (first && fsync(directoryFd) != 0) {
        fail("cannot flush the directory " + place.directory + ": " + systemReason(errno));
        return false;
    }
    return true;
}

bool UndoJournalFile::covers(int disk, std::uint64_t sector, const Sha256Digest& newHash) const {
    const auto found = recorded.find({disk, sector});
    return found != recorded.end() && found->second == newHash;
}

bool UndoJournalFile::recordPlannedWrites(const JournalDisk& disk, const std::vector<PlannedSector>& sectors) {
    if (!failureText.empty()) return false;
    // The sectors not yet on record with these new bytes; a sector planned twice counts once,
    // with its last bytes.
    std::map<std::uint64_t, const PlannedSector*> needed;
    std::vector<std::uint64_t> order;
    for (const PlannedSector& planned : sectors) {
        if (needed.count(planned.sector) == 0) order.push_back(planned.sector);
        needed[planned.sector] = &planned;
    }
    std::erase_if(order, [&](std::uint64_t sector) { return covers(disk.number, sector, needed[sector]->newHash); });
    if (order.empty()) return true;
    if (fd < 0 && !make()) return false;
    std::string batch;
    if (std::find(disksRecorded.begin(), disksRecorded.end(), disk.number) == disksRecorded.end()) {
        batch += encoder.disk(disk);
    }
    for (std::uint64_t sector : order) {
        const PlannedSector& planned = *needed[sector];
        if (recorded.count({disk.number, sector}) != 0) {
            batch += encoder.rewrite(disk.number, sector, planned.newHash);
        } else {
            batch += encoder.sector(JournalSector{disk.number, sector, planned.oldBytes, planned.newHash});
        }
    }
    batch += encoder.commit();
    if (!append(batch)) return false;
    disksRecorded.push_back(disk.number);
    for (std::uint64_t sector : order) recorded[{disk.number, sector}] = needed[sector]->newHash;
    return true;
}

bool UndoJournalFile::recordFileChange(const JournalFile& file) {
    if (!failureText.empty()) return false;
    if (fd < 0 && !make()) return false;
    std::string batch = encoder.file(file);
    batch += encoder.commit();
    return append(batch);
}

bool UndoJournalFile::recordBeforeWrite(const JournalDisk& disk, std::uint64_t sector, const std::string& oldBytes,
                                        const Sha256Digest& newHash) {
    return recordPlannedWrites(disk, {PlannedSector{sector, oldBytes, newHash}});
}

// The end mark goes where the next batch would: a batch appended after all writes over it.
// Written with write(), as the batches are.
void UndoJournalFile::markEnded() {
    if (fd < 0) return;
    const std::string end = encoder.end();
    if (lseek(fd, static_cast<off_t>(writeOffset), SEEK_SET) >= 0) {
        ssize_t ignored = write(fd, end.data(), end.size());
        (void)ignored;
    }
}

void UndoJournalFile::close() {
    if (fd < 0) return;
    endingSignals::beforeEndingAtRelease(nullptr, nullptr);
    if (!anyWriteAttempted) {
        // Nothing was written: a journal of this run would only shadow the run before it.
        ::close(fd);
        fd = -1;
        unlinkat(directoryFd, fileName.c_str(), 0);
        fsync(directoryFd);
        makeSpare();
        return;
    }
    markEnded();
    ::close(fd);
    fd = -1;
    closedAfterMaking = true;
    makeSpare();
}

StoredJournal storedJournal(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        StoredJournal stored;
        stored.path = path;
        stored.refusal = "cannot read " + path + ": " + systemReason(errno);
        return stored;
    }
    StoredJournal stored = readStored(directoryFd, name, path);
    close(directoryFd);
    return stored;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<StoredJournal> storedJournals(const std::string& directory) {
    std::vector<StoredJournal> journals;
    const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) return journals;
    for (const std::string& name : journalNamesIn(directoryFd, true)) {
        StoredJournal journal = readStored(directoryFd, name, directory + "/" + name);
        // A file made ahead holds no journal until a run takes it, and a run takes only its own.
        if (isSpareFileName(name) && (!journal.refusal.empty() || journal.reading.problem == JournalProblem::notAJournal)) {
            continue;
        }
        journals.push_back(std::move(journal));
    }
    close(directoryFd);
    return journals;
}

} // namespace vardock
