#include "linux/undo_journal_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace vardock {

namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

std::string systemReason(int error) { return std::strerror(error); }

std::int64_t nowMicroseconds() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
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
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return directory + " is not a directory";
    return {};
}

std::vector<std::string> journalNamesIn(const std::string& directory, bool withSpares = false) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        if (isJournalFileName(entry->d_name) || (withSpares && isSpareFileName(entry->d_name))) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

bool flushDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}

// Whether the file begins with zero bytes where a journal has its header.
bool startsBlank(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return false;
    char start[16] = {};
    const bool read = pread(fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start);
    close(fd);
    return read && std::all_of(std::begin(start), std::end(start), [](char c) { return c == 0; });
}

bool readWholeFile(const std::string& path, std::string& bytes, int& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            close(fd);
            return false;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

} // namespace

UndoPlace undoPlaceFrom(const char* undoDir, const char* stateHome, const char* home) {
    if (isSet(undoDir)) return UndoPlace{undoDir, {}};
    if (isSet(stateHome) && stateHome[0] == '/') return UndoPlace{std::string(stateHome) + "/vardock/undo", {}};
    if (isSet(home)) return UndoPlace{std::string(home) + "/.local/state/vardock/undo", {}};
    return UndoPlace{{}, "no home directory (HOME is not set)"};
}

UndoPlace undoPlace() {
    return undoPlaceFrom(std::getenv("VARDOCK_UNDO_DIR"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

UndoJournalFile::UndoJournalFile(UndoPlace where, std::string command)
    : place(std::move(where)), commandLine(std::move(command)) {}

UndoJournalFile::~UndoJournalFile() { close(); }

void UndoJournalFile::fail(const std::string& cause) {
    if (failureText.empty()) {
        failureText = "vardock: no undo journal, so the disk is not written: " + cause +
                      " (run with --no-undo to write without one, or set VARDOCK_UNDO_DIR to a writable directory)";
    }
}

bool UndoJournalFile::make() {
    if (!place.problem.empty()) {
        fail(place.problem);
        return false;
    }
    if (std::string problem = makeDirectories(place.directory); !problem.empty()) {
        fail(problem);
        return false;
    }
    for (const std::string& old : journalsBeyond(journalNamesIn(place.directory), journalsKept - 1)) {
        unlink((place.directory + "/" + old).c_str());
    }
    const std::int64_t start = nowMicroseconds();
    const auto processId = static_cast<std::uint32_t>(getpid());
    filePath = place.directory + "/" + journalFileName(start, processId);
    if (!takeSpare()) {
        newFile = true;
        do fd = open(filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        fail("cannot make " + filePath + ": " + systemReason(errno));
        return false;
    }
    JournalHeader header;
    header.startMicroseconds = start;
    header.processId = processId;
    header.commandLine = commandLine;
    pendingHeader = encoder.header(header);
    return true;
}

bool UndoJournalFile::takeSpare() {
    std::vector<std::string> spares;
    for (const std::string& name : journalNamesIn(place.directory, true)) {
        if (isSpareFileName(name)) spares.push_back(name);
    }
    for (const std::string& name : spares) {
        const std::string spare = place.directory + "/" + name;
        struct stat st {};
        if (stat(spare.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(spareJournalBytes) ||
            !startsBlank(spare)) {
            continue;  // not one made ahead, or a journal left under its name by a crash
        }
        // Its directory entry on the disk first (nothing to write when the system has written
        // it out since), then the rename, which claims it against other runs; the new name
        // needs no flush, since a journal is read under either name.
        if (!flushDirectory(place.directory) || rename(spare.c_str(), filePath.c_str()) != 0) continue;
        do fd = open(filePath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        while (fd < 0 && errno == EINTR);
        return fd >= 0;
    }
    return false;
}

void UndoJournalFile::makeSpare() const {
    for (const std::string& name : journalNamesIn(place.directory, true)) {
        if (isSpareFileName(name)) return;
    }
    const std::string spare =
        place.directory + "/" + spareFileName(nowMicroseconds(), static_cast<std::uint32_t>(getpid()));
    const int out = open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (out < 0) return;
    static const char zeros[spareJournalBytes] = {};
    const bool whole = write(out, zeros, sizeof zeros) == static_cast<ssize_t>(sizeof zeros);
    ::close(out);
    if (!whole) unlink(spare.c_str());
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
    if (first && !flushDirectory(place.directory)) {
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

bool UndoJournalFile::recordBeforeWrite(const JournalDisk& disk, std::uint64_t sector, const std::string& oldBytes,
                                        const Sha256Digest& newHash) {
    return recordPlannedWrites(disk, {PlannedSector{sector, oldBytes, newHash}});
}

void UndoJournalFile::close() {
    if (fd < 0) return;
    const std::string end = encoder.end();
    if (lseek(fd, static_cast<off_t>(writeOffset), SEEK_SET) >= 0) {
        ssize_t ignored = write(fd, end.data(), end.size());
        (void)ignored;
    }
    ::close(fd);
    fd = -1;
    closedAfterMaking = true;
    makeSpare();
}

std::optional<StoredJournal> storedJournal(const std::string& path, std::string& problem) {
    std::string bytes;
    int error = 0;
    if (!readWholeFile(path, bytes, error)) {
        problem = "cannot read " + path + ": " + systemReason(error);
        return std::nullopt;
    }
    return StoredJournal{path, readJournal(bytes)};
}

std::vector<StoredJournal> storedJournals(const std::string& directory) {
    std::vector<StoredJournal> journals;
    for (const std::string& name : journalNamesIn(directory, true)) {
        std::string problem;
        auto journal = storedJournal(directory + "/" + name, problem);
        if (!journal) continue;
        // A spare that no run has taken yet holds no journal.
        if (isSpareFileName(name) && journal->reading.problem == JournalProblem::notAJournal) continue;
        journals.push_back(std::move(*journal));
    }
    return journals;
}

} // namespace vardock
