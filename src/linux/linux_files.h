#pragma once
// The file services on a directory of the Linux file system (the current directory).
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/dry_run.h"
#include "linux/disk_paths.h"
#include "disk/undo_journal.h"
#include "platform/files.h"

namespace vardock {

// What an errno value means for a file operation.
FileError fileErrorForErrno(int error);

// The file that a staged file is to replace, as lstat sees it (a symbolic link is no regular
// file).
struct ReplacedFile {
    bool regular = false;
    unsigned owner = 0;  // user id
    unsigned mode = 0;   // permission bits, 07777
};

// The permission bits of a staged file: those of the file it replaces when that is a regular
// file of the running user, without the set-id, sticky and execute bits; else, as for any new
// file, 0666 less the umask. A file planted by someone else decides nothing.
unsigned stagedFileMode(const std::optional<ReplacedFile>& replaced, unsigned runningUser, unsigned umask);

class JournalStep;

class LinuxFiles : public Files {
public:
    // With a dry run, nothing is written, created, renamed or removed: each write is checked
    // as it would be (a read-only file is still refused) and told to the dry run; a staged
    // file is kept in memory for its verification. With a journal, a file is recorded in it
    // (its old content, or the length it is appended at) before it is renamed over, appended
    // to or removed; a file whose record cannot be made is not changed (permissionDenied).
    explicit LinuxFiles(std::string directory = ".", DryRun* dryRun = nullptr, JournalStep* journal = nullptr);

    // A disk of the run, as its binding reaches it: no file is written, appended to or removed
    // that is that disk, reaches it through a link, or is the image behind its loop device.
    struct BoundDisk {
        int number = 0;
        DiskIdentity identity;
    };
    void protectDisks(std::vector<BoundDisk> disks) { boundDisks = std::move(disks); }

    bool isNormalFile(const std::string& name) override;
    FileError removeFile(const std::string& name) override;
    FileError fileLength(const std::string& name, std::uint64_t& length) override;
    FileError readFile(const std::string& name, std::string& content) override;
    FileError readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) override;
    FileError appendFile(const std::string& name, const std::string& content) override;
    FileError stageFile(const std::string& name, const std::string& content, StagedFile& staged) override;
    FileError readStaged(const StagedFile& staged, std::string& content) override;
    FileError commitStaged(const StagedFile& staged) override;
    void discardStaged(const StagedFile& staged) override;
    std::optional<FailureCause> lastFailureCause() const override;
    std::optional<DirectoryIdentity> directoryIdentity() const override;

private:
    // The name a file of that name has in the directory: the name itself when it exists or
    // when no other name matches, else the single name that matches it case-insensitively.
    // Returns badName for a name that no file can have.
    FileError resolve(const std::string& name, std::string& found) const;
    std::string pathOf(const std::string& name) const;
    // permissionDenied when the file exists without any write permission, else none.
    FileError refuseReadOnly(const std::string& name) const;
    // Reads up to maxBytes bytes from the start of a regular file.
    FileError readStart(const std::string& name, std::size_t maxBytes, std::string& content) const;
    FileError syncDirectory() const;
    // The dry run's checks of a file that would be written: none, or why the write would fail.
    FileError checkWouldWrite(const std::string& name, bool& exists) const;
    // permissionDenied, with the cause, when the file is one of the run's disks.
    FileError refuseBoundDisk(const std::string& name) const;

    // The file as it stands before a change, for its journal record: none when it cannot be
    // read (the failure is the operation's).
    enum class Change { replace, append, remove };
    FileError fileBefore(const std::string& name, Change change, JournalFile& file, std::string& content) const;
    // The journal's record of the change, made before it: none, or permissionDenied when the
    // journal refuses it. bytes: the new content, or the text appended. Without a journal,
    // nothing is read or recorded.
    FileError journalled(const std::string& name, Change change, const std::string& bytes = {});

    std::string directory;
    DryRun* dryRun;
    JournalStep* journal;
    std::map<std::string, std::string> stagedInMemory;
    // A dry run's files as its writes would have left them, by name (none: removed): what its
    // later reads see.
    std::map<std::string, std::optional<std::string>> wouldHold;
    std::vector<BoundDisk> boundDisks;
};

} // namespace vardock
