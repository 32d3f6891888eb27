/*
 * Reads, appends to, replaces and removes the files of one directory, by names that need not match
 * in upper and lower case. A change first turns the name into a directory entry, then passes the
 * refusals (bound disk, read-only file), then is recorded in the journal, and only then is made.
 * Replacing a file takes two calls: stageFile writes the new content beside the target, and
 * commitStaged renames it into place or discardStaged drops it. In a dry run the changes go to the
 * DryRun recorder and into wouldHold, which later lookups and reads consult before the disk. The
 * cause of the last failure is state of the whole file, shared by the LinuxFiles objects, and the
 * next operation clears it.
 */
#include "linux/linux_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "disk/checksums.h"
#include "linux/pending_removal.h"
#include "linux/write_pipeline.h"

namespace vardock {

namespace {

// The casts matter because tolower is undefined for a negative char, and directory entries can
// hold bytes above 7Fh.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// A name of one directory entry, in printable ASCII: the names the program can spell.
bool nameAcceptable(const std::string& name) {
    // A byte above 7Fh fails whether char is signed or not: it is either below 0x20 as a negative
    // number or above 0x7E.
    const auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
    return !name.empty() && name.find('/') == std::string::npos && std::all_of(name.begin(), name.end(), printable);
}

// The cause of the last failure that the system gave a reason for. A file operation names its
// file first; the failure is told in the system's words (strerror).
std::string operationName;
// Kept outside the class, so that const methods such as readStart and the free helpers here can
// set it too.
std::optional<FailureCause> lastCause;

// Each operation starts without a cause, so that no failure is explained by an earlier one's.
void beginOperation(const std::string& name) {
    // The name is the one the caller gave, before resolve finds the entry's own spelling, so a
    // failure is told under the name that was asked for.
    operationName = name;
    lastCause.reset();
}

// note: more of the cause than the system's words, in brackets after them.
FileError systemFailure(int error, const std::string& note = {}) {
    // Returns the class of the error and keeps the system's words beside it, so a caller can
    // return this result directly. An error of 28 (ENOSPC), for example, gives diskFull together
    // with strerror's text.
    const FileError failure = fileErrorForErrno(error);
    lastCause = FailureCause{failure, operationName, std::strerror(error) + (note.empty() ? "" : " (" + note + ")")};
    return failure;
}

// A file cannot be made in a directory that was deleted (the working directory of the run,
// say): the system says only that there is no such file.
std::string creationNote(int error, const std::string& directory) {
    // A deleted directory that is still in use can be looked up, but has no links left; a link
    // count of 0 therefore tells this case from a file that is just missing.
    struct stat st {};
    if (error == ENOENT && stat(directory.c_str(), &st) == 0 && st.st_nlink == 0) return "its directory was deleted";
    return {};
}

// A directory, device or pipe where a normal file is wanted.
FileError notNormalFile(const struct stat& st) {
    lastCause = FailureCause{FileError::other, operationName,
                             S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file"};
    return FileError::other;
}

// Writes the whole content, since one write() may take only part of it: of 10 bytes, 4 taken
// leaves done at 4 and the next call offers the other 6. Empty content makes no call. A failure
// can leave part of the text in the file, which the callers clean up: appendFile cuts the file
// back and stageFile removes it.
FileError writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return systemFailure(errno);
        // A write that takes nothing sets no errno, so there are no words of the system to keep;
        // without this return the loop would not end.
        if (put == 0) return FileError::ioError;
        done += static_cast<std::size_t>(put);
    }
    return FileError::none;
}

// The process's umask, which only setting it tells.
mode_t currentUmask() {
    // umask returns the old mask only while setting a new one, so the second call must follow at
    // once to put it back.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// An error of an earlier write may first show at close, so it counts as a failure. EINTR does not:
// Linux has released the descriptor by then, and closing again could hit one that was opened
// since.
FileError closeChecked(int fd) {
    if (close(fd) != 0 && errno != EINTR) return systemFailure(errno);
    return FileError::none;
}

} // namespace

// Groups the errno values into the errors that the program tells apart. ELOOP, with which
// checkWouldWrite refuses a link, has no case of its own and comes out as other.
FileError fileErrorForErrno(int error) {
    switch (error) {
    case ENOENT:
        return FileError::notFound;
    case ENAMETOOLONG:
    case EINVAL:
        return FileError::badName;
    case ENOTDIR:
        return FileError::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError::permissionDenied;
    case ENOSPC:
    case EDQUOT:
        return FileError::diskFull;
    case EIO:
        return FileError::ioError;
    default:
        return FileError::other;
    }
}

// The permissions for a new file that takes the place of an old one. A regular file of the running
// user hands on its read and write bits: 0755 & 0666 gives 0644, and 0600 stays 0600. Otherwise
// the usual rule for new files holds: with umask 022, 0666 & ~022 gives 0644. Execute and set-id
// bits are not carried over.
unsigned stagedFileMode(const std::optional<ReplacedFile>& replaced, unsigned runningUser, unsigned umask) {
    constexpr unsigned readWrite = 0666;
    if (replaced && replaced->regular && replaced->owner == runningUser) return replaced->mode & readWrite;
    return readWrite & ~umask;
}

// Both pointers may be null: without a recorder the changes are made on the disk, and without a
// journal step nothing is recorded. The object does not own them, so they must outlive it.
LinuxFiles::LinuxFiles(std::string dir, DryRun* dryRunRecorder, JournalStep* journalStep)
    : directory(std::move(dir)), dryRun(dryRunRecorder), journal(journalStep) {}

// The device numbers and the inode tell which directory this is, whatever path leads to it.
std::optional<DirectoryIdentity> LinuxFiles::directoryIdentity() const {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) return std::nullopt;
    return DirectoryIdentity{static_cast<std::uint32_t>(major(st.st_dev)), static_cast<std::uint32_t>(minor(st.st_dev)),
                             static_cast<std::uint64_t>(st.st_ino)};
}

// Anything but a regular file under the name (a link, say) holds nothing the journal could
// give back: it counts as no file.
FileError LinuxFiles::fileBefore(const std::string& name, Change change, JournalFile& file, std::string& content) const {
    // Filled in before the file is looked up, so the record names its place even when there is no
    // old file.
    file.directory = directoryIdentity().value_or(DirectoryIdentity{});
    file.name = name;
    struct stat st {};
    if (lstat(pathOf(name).c_str(), &st) != 0) return errno == ENOENT ? FileError::none : systemFailure(errno);
    if (!S_ISREG(st.st_mode)) return FileError::none;
    // The largest size_t as the limit means the whole file.
    if (FileError failure = readStart(name, std::numeric_limits<std::size_t>::max(), content); failure != FileError::none) {
        return failure;
    }
    // An append leaves the old bytes at the front of the file, so their length and hash are enough
    // to find and check them again. A replaced or removed file is gone afterwards, so its whole
    // content has to be kept.
    if (change == Change::append) {
        file.before = JournalFile::Before::appendedTo;
        file.oldLength = content.size();
        file.oldHash = sha256(content);
    } else {
        file.before = JournalFile::Before::content;
        file.oldContent = content;
    }
    return FileError::none;
}

// Records a change before it is made; the callers go on only when this returns none. For an append
// of "c" to a file holding "ab", the record has oldLength 2, the hash of "ab" as oldHash and the
// hash of "abc" as newHash. A removal sets no new hash, only existsAfter to false.
FileError LinuxFiles::journalled(const std::string& name, Change change, const std::string& bytes) {
    if (journal == nullptr) return FileError::none;
    JournalFile file;
    std::string content;
    if (FileError failure = fileBefore(name, change, file, content); failure != FileError::none) return failure;
    // Appending nothing to an existing file changes nothing and needs no record. With no file
    // there, the same append creates an empty one, and that is recorded.
    if (change == Change::append && bytes.empty() && file.before != JournalFile::Before::absent) return FileError::none;
    file.existsAfter = change != Change::remove;
    if (change == Change::replace) file.newHash = sha256(bytes);
    if (change == Change::append) file.newHash = sha256(content + bytes);
    // A journal that does not take the record stops the change, so no change goes ahead without
    // its record.
    return journal->recordFile(file) ? FileError::none : FileError::permissionDenied;
}

// Finds out without opening anything whether a write to the name would be accepted. exists tells
// whether the name has an entry, and is set to true even when that entry is then refused as a link
// or a directory.
FileError LinuxFiles::checkWouldWrite(const std::string& name, bool& exists) const {
    struct stat st {};
    exists = lstat(pathOf(name).c_str(), &st) == 0;
    if (!exists) return errno == ENOENT ? FileError::none : systemFailure(errno);
    // A link is never written through; a directory or a device is no normal file.
    if (S_ISLNK(st.st_mode)) return systemFailure(ELOOP);
    if (!S_ISREG(st.st_mode)) return notNormalFile(st);
    return FileError::none;
}

// Empty when the last operation did not fail, or failed by a rule of this class that keeps no
// cause, such as a bad name.
std::optional<FailureCause> LinuxFiles::lastFailureCause() const { return lastCause; }

// Puts exactly one character between directory and name; stageFile counts on that when it cuts the
// name out of a full path again.
std::string LinuxFiles::pathOf(const std::string& name) const { return directory + "/" + name; }

// Finds the entry that a name means: the exact spelling first, else the one entry that differs
// only in case. With README.TXT alone in the directory, "readme.txt" becomes README.TXT; with
// ReadMe.txt there as well the choice is open, and the name stays as given. Finding nothing is no
// failure, since the name may be that of a file to be created.
FileError LinuxFiles::resolve(const std::string& name, std::string& found) const {
    if (!nameAcceptable(name)) return FileError::badName;
    found = name;
    // A name that the dry run removed also stops here, so that it is not taken for another entry
    // that differs in case.
    if (wouldHold.count(name) != 0) return FileError::none;
    struct stat st {};
    if (lstat(pathOf(name).c_str(), &st) == 0) return FileError::none;
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be listed leaves the name as given; the operation that follows meets
    // the trouble itself and reports it.
    if (dir == nullptr) return FileError::none;
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(dir)) {
        const std::string candidate = entry->d_name;
        // Names in wouldHold are left to the loop below. Otherwise a file that was rewritten would
        // count twice, and one that was removed would still count.
        if (sameIgnoringCase(candidate, name) && wouldHold.count(candidate) == 0) matches.push_back(candidate);
    }
    closedir(dir);
    for (const auto& [would, content] : wouldHold) {
        if (content && sameIgnoringCase(would, name)) matches.push_back(would);
    }
    if (matches.size() == 1) found = matches.front();
    return FileError::none;
}

// Compares what the name leads to with the identities of the bound disks, not the paths, as one
// image can be reached by several names. A name without an identity passes.
FileError LinuxFiles::refuseBoundDisk(const std::string& name) const {
    if (boundDisks.empty()) return FileError::none;
    const std::optional<DiskIdentity> file = identityOf(pathOf(name));
    if (!file) return FileError::none;
    for (const BoundDisk& disk : boundDisks) {
        if (!file->sameAs(disk.identity)) continue;
        lastCause = FailureCause{FileError::permissionDenied, operationName,
                                 "it is disk " + std::to_string(disk.number) + ", which --disk binds; no file is written over a disk"};
        return FileError::permissionDenied;
    }
    return FileError::none;
}

// Refuses a file with no write bit for anyone: 0444 & 0222 is 0, while 0644 & 0222 is 0200 and
// passes. The check is needed because unlink and rename ask for rights on the directory, not on
// the file. A name that stat cannot find passes, since it may be about to be created.
FileError LinuxFiles::refuseReadOnly(const std::string& name) const {
    struct stat st {};
    if (stat(pathOf(name).c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return FileError::permissionDenied;
    return FileError::none;
}

// Only asks: it starts no operation, so the cause of an earlier failure stays readable. A link to
// a regular file counts, because stat follows it.
bool LinuxFiles::isNormalFile(const std::string& name) {
    std::string found;
    if (resolve(name, found) != FileError::none) return false;
    if (const auto would = wouldHold.find(found); would != wouldHold.end()) return would->second.has_value();
    struct stat st {};
    return stat(pathOf(found).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The refusals come before the journal, so a removal that is refused leaves no record behind.
FileError LinuxFiles::removeFile(const std::string& name) {
    beginOperation(name);
    std::string found;
    if (FileError failure = resolve(name, found); failure != FileError::none) return failure;
    if (FileError failure = refuseBoundDisk(found); failure != FileError::none) return failure;
    if (FileError failure = refuseReadOnly(found); failure != FileError::none) return failure;
    if (dryRun != nullptr) {
        struct stat st {};
        if (lstat(pathOf(found).c_str(), &st) != 0) return systemFailure(errno);
        if (FileError failure = journalled(found, Change::remove); failure != FileError::none) return failure;
        dryRun->fileRemoved(found);
        // An empty optional marks the name as removed: later lookups and reads then report no
        // file, though it is still on the disk.
        wouldHold[found] = std::nullopt;
        return FileError::none;
    }
    // The record has to come first, as it holds the old content, which cannot be read once the
    // name is gone.
    if (FileError failure = journalled(found, Change::remove); failure != FileError::none) return failure;
    if (unlink(pathOf(found).c_str()) != 0) return systemFailure(errno);
    return FileError::none;
}

// Gives the length that a read of the file would find, with the dry run's version before the one
// on the disk.
FileError LinuxFiles::fileLength(const std::string& name, std::uint64_t& length) {
    beginOperation(name);
    std::string found;
    if (FileError failure = resolve(name, found); failure != FileError::none) return failure;
    if (const auto would = wouldHold.find(found); would != wouldHold.end()) {
        if (!would->second) return systemFailure(ENOENT);
        length = would->second->size();
        return FileError::none;
    }
    struct stat st {};
    if (stat(pathOf(found).c_str(), &st) != 0) return systemFailure(errno);
    // The size of a directory or a device says nothing about readable content, so it counts as 0.
    length = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    return FileError::none;
}

// Only a regular file is read: a device or a pipe under a file's name could block or never end.
FileError LinuxFiles::readStart(const std::string& name, std::size_t maxBytes, std::string& content) const {
    // Takes the name as it stands, without resolve or beginOperation, so that the staging methods
    // can pass a temporary name while failures are still told under the final one.
    if (const auto would = wouldHold.find(name); would != wouldHold.end()) {
        if (!would->second) return systemFailure(ENOENT);
        content = would->second->substr(0, maxBytes);
        return FileError::none;
    }
    int fd = -1;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. The type is checked only afterwards, on
    // the open descriptor, so it belongs to the very file that is read.
    do fd = open(pathOf(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemFailure(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return notNormalFile(st);
    }
    std::string data;
    char chunk[65536];
    while (data.size() < maxBytes) {
        // Asks for no more than is still wanted: with maxBytes 70000 the first read asks for 65536
        // bytes and, if it gets them, the next for 4464. A maxBytes of 0 reads nothing.
        const std::size_t wanted = std::min(sizeof chunk, maxBytes - data.size());
        const ssize_t got = read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const FileError failure = systemFailure(errno);
            close(fd);
            return failure;
        }
        if (got == 0) break;
        data.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    // Handed over only after the last read, so a failure on the way leaves the caller's content
    // untouched.
    content = std::move(data);
    return FileError::none;
}

FileError LinuxFiles::readFile(const std::string& name, std::string& content) {
    beginOperation(name);
    std::string found;
    if (FileError failure = resolve(name, found); failure != FileError::none) return failure;
    return readStart(found, std::numeric_limits<std::size_t>::max(), content);
}

// A file shorter than maxBytes gives what it has and is no error, so the caller must check the
// length.
FileError LinuxFiles::readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) {
    beginOperation(name);
    std::string found;
    if (FileError failure = resolve(name, found); failure != FileError::none) return failure;
    return readStart(found, maxBytes, content);
}

// Adds to the end of the file, or creates it. The text counts as appended only when the write, the
// fsync and the close have all succeeded.
FileError LinuxFiles::appendFile(const std::string& name, const std::string& content) {
    beginOperation(name);
    std::string found;
    if (FileError failure = resolve(name, found); failure != FileError::none) return failure;
    if (FileError failure = refuseBoundDisk(found); failure != FileError::none) return failure;
    if (FileError failure = refuseReadOnly(found); failure != FileError::none) return failure;
    if (dryRun != nullptr) {
        bool exists = false;
        if (FileError failure = checkWouldWrite(found, exists); failure != FileError::none) return failure;
        if (FileError failure = journalled(found, Change::append, content); failure != FileError::none) return failure;
        dryRun->fileAppended(found, content.size());
        std::string before;
        const bool held = wouldHold.count(found) != 0 && wouldHold[found].has_value();
        if ((held || exists) && readStart(found, std::numeric_limits<std::size_t>::max(), before) != FileError::none) before.clear();
        // Keeps the whole resulting text, not just the added part, so that later reads and further
        // appends build on it.
        wouldHold[found] = before + content;
        return FileError::none;
    }
    bool exists = false;
    // Only a write that would be accepted is recorded. When it would not be, the open and the
    // check on the descriptor below report the reason.
    if (checkWouldWrite(found, exists) == FileError::none) {
        if (FileError failure = journalled(found, Change::append, content); failure != FileError::none) return failure;
    }
    // checkWouldWrite may have left a cause behind although its result is not returned; it must
    // not explain a later failure.
    lastCause.reset();
    // Never through a symbolic link: one planted in a shared directory would have the text
    // appended to whatever it points at.
    int fd = -1;
    do {
        fd = open(pathOf(found).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                  0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemFailure(errno, creationNote(errno, directory));
    // Never append to a device or a pipe that carries the file's name.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return notNormalFile(st);
    }
    // st was read before this write, so st.st_size is the old length to which a failed append is
    // cut back.
    FileError failure = writeAll(fd, content);
    if (failure == FileError::none && fsync(fd) != 0) failure = systemFailure(errno);
    // A text that did not go in whole leaves the file as it was.
    if (failure != FileError::none && ftruncate(fd, st.st_size) == 0) fsync(fd);
    const FileError closed = closeChecked(fd);
    // The earlier failure is returned first; that of close matters only when everything before it
    // succeeded.
    return failure != FileError::none ? failure : closed;
}

// Writes the new content under a temporary name and leaves the target as it is. On success the
// caller has to end with commitStaged or discardStaged; on failure nothing is left to discard and
// staged is not filled in.
FileError LinuxFiles::stageFile(const std::string& name, const std::string& content, StagedFile& staged) {
    beginOperation(name);
    std::string found;
    if (FileError failure = resolve(name, found); failure != FileError::none) return failure;
    if (FileError failure = refuseBoundDisk(found); failure != FileError::none) return failure;
    if (FileError failure = refuseReadOnly(found); failure != FileError::none) return failure;
    if (dryRun != nullptr) {
        staged.finalName = found;
        // Only a key into stagedInMemory; no file of this name is made. Staging the same target
        // again replaces the content held for it.
        staged.tempName = "." + found + ".vardock-no-act";
        stagedInMemory[staged.tempName] = content;
        return FileError::none;
    }
    std::optional<ReplacedFile> replaced;
    struct stat old {};
    // lstat does not follow a link, so a link counts as not regular and the new file gets the
    // default mode, not that of the link's target.
    if (lstat(pathOf(found).c_str(), &old) == 0) replaced = ReplacedFile{S_ISREG(old.st_mode), old.st_uid, old.st_mode & 07777u};
    const auto mode = static_cast<mode_t>(stagedFileMode(replaced, geteuid(), currentUmask()));

    // The temporary file lies in the target's own directory because rename works only within one
    // file system.
    std::string tempName = "." + found + ".vardock-XXXXXX";
    std::string tempPath = pathOf(tempName);
    const int fd = pendingRemoval::makeTemporaryFile(tempPath, O_CLOEXEC);
    if (fd < 0) return systemFailure(errno, creationNote(errno, directory));
    // makeTemporaryFile puts the name it chose into tempPath; the part after the directory and the
    // slash is kept, as pathOf adds these again.
    tempName = tempPath.substr(directory.size() + 1);

    // fchmod sets the mode exactly, without the umask, which is why stagedFileMode has already
    // applied it where it belongs.
    FileError failure = fchmod(fd, mode) == 0 ? FileError::none : systemFailure(errno);
    if (failure == FileError::none) failure = writeAll(fd, content);
    // The content must reach the disk before commitStaged renames the file; otherwise a crash
    // could leave the final name on an incomplete file.
    if (failure == FileError::none && fsync(fd) != 0) failure = systemFailure(errno);
    const FileError closed = closeChecked(fd);
    if (failure == FileError::none) failure = closed;
    if (failure != FileError::none) {
        unlink(tempPath.c_str());
        pendingRemoval::forget();
        return failure;
    }
    staged.finalName = found;
    staged.tempName = tempName;
    return FileError::none;
}

// Reads back what was staged, so it can be compared before the commit; the target itself is not
// looked at.
FileError LinuxFiles::readStaged(const StagedFile& staged, std::string& content) {
    beginOperation(staged.finalName);
    if (!nameAcceptable(staged.tempName)) return FileError::badName;
    if (dryRun != nullptr) {
        const auto kept = stagedInMemory.find(staged.tempName);
        if (kept == stagedInMemory.end()) return FileError::notFound;
        content = kept->second;
        return FileError::none;
    }
    return readStart(staged.tempName, std::numeric_limits<std::size_t>::max(), content);
}

// Puts the staged content in place of the target. Once both names are accepted, the staged copy is
// used up whether this succeeds or not, so the caller has nothing to discard and must stage again
// to retry.
FileError LinuxFiles::commitStaged(const StagedFile& staged) {
    beginOperation(staged.finalName);
    if (!nameAcceptable(staged.tempName) || !nameAcceptable(staged.finalName)) return FileError::badName;
    // Checked again, as the target's permissions may have changed since stageFile looked at them.
    FileError failure = refuseReadOnly(staged.finalName);
    if (dryRun != nullptr) {
        bool exists = false;
        if (failure == FileError::none) failure = checkWouldWrite(staged.finalName, exists);
        const auto kept = stagedInMemory.find(staged.tempName);
        if (failure == FileError::none && kept != stagedInMemory.end()) failure = journalled(staged.finalName, Change::replace, kept->second);
        if (failure == FileError::none && kept != stagedInMemory.end()) {
            dryRun->fileWritten(staged.finalName, kept->second.size(), exists);
            wouldHold[staged.finalName] = kept->second;
        }
        stagedInMemory.erase(staged.tempName);
        return failure;
    }
    if (failure == FileError::none && journal != nullptr) {
        std::string content;
        // StagedFile carries only names, so the content is read back for the hash in the record.
        failure = readStart(staged.tempName, std::numeric_limits<std::size_t>::max(), content);
        if (failure == FileError::none) failure = journalled(staged.finalName, Change::replace, content);
    }
    // rename swaps the files in one step: whoever opens the name finds the old file or the new one
    // whole. A link under the final name is itself replaced, not the file it points to.
    if (failure == FileError::none && rename(pathOf(staged.tempName).c_str(), pathOf(staged.finalName).c_str()) != 0) {
        failure = systemFailure(errno);
    }
    pendingRemoval::forget();
    if (failure != FileError::none) {
        unlink(pathOf(staged.tempName).c_str());
        return failure;
    }
    // The rename lasts through a crash only once the directory is on the disk too. A failure here
    // comes after the new file has taken its place.
    return syncDirectory();
}

// Drops the staged copy and leaves the target alone. Nothing is returned, and a temporary file
// that is already gone is no trouble.
void LinuxFiles::discardStaged(const StagedFile& staged) {
    if (!nameAcceptable(staged.tempName)) return;
    if (dryRun != nullptr) {
        stagedInMemory.erase(staged.tempName);
        return;
    }
    unlink(pathOf(staged.tempName).c_str());
    pendingRemoval::forget();
}

// Makes a rename in the directory durable, as fsync on the file covers its content but not its
// name.
FileError LinuxFiles::syncDirectory() const {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return systemFailure(errno);
    // A file system that cannot sync a directory (EINVAL) has nothing more to make durable.
    const FileError failure = fsync(fd) == 0 || errno == EINVAL ? FileError::none : systemFailure(errno);
    close(fd);
    return failure;
}

} // namespace vardock
