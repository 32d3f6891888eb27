#pragma once
// The file services of the current directory. Every operation answers with a FileError:
// none for success, else what went wrong in the program's own terms.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vardock {

// How a file operation ended. The error trap turns each failure into the number the user
// reads; nothing else knows those numbers.
enum class FileError {
    none,              // the operation succeeded
    notFound,          // no file by that name
    badName,           // a name the directory cannot hold (a slash, a NUL, too long, empty)
    pathNotFound,      // a directory on the way is missing
    permissionDenied,  // refused by the system, or a file without any write bit
    inputPastEnd,      // the file ends before what had to be read
    diskFull,          // no space (or quota) left
    ioError,           // the medium failed
    other,             // anything else the system refused
};

// A file written under a temporary name beside its final name, waiting to be verified and
// renamed over the final name.
struct StagedFile {
    std::string finalName;
    std::string tempName;
};

// Which directory the files are in, as the system tells one directory from another: the device
// of its file system and its inode. A path can name another directory later; this cannot.
struct DirectoryIdentity {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint64_t inode = 0;
    bool operator==(const DirectoryIdentity&) const = default;
};

// What the system said of a failed file operation: the file's name and the reason in its
// words ("Is a directory"), for the user beside the failure number.
struct FailureCause {
    FileError error = FileError::none;
    std::string name;
    std::string reason;
};

// What a disk was asked for when it failed.
enum class DiskRequest { read, write };

// Where the cause of a failure is told, apart from the screen (standard error on Linux): of a
// failure that ends the run, of a refusal whose cause the screen's lines do not name, and a
// warning about a file that the run goes on with.
class FailureReport {
public:
    virtual ~FailureReport() = default;
    virtual void systemCause(const FailureCause& cause) = 0;
    // The cause of a refusal and the way on, as one sentence; told once however often.
    virtual void refusalCause(const std::string& /*text*/) {}
    // What the screen's lines leave unsaid and the user should know (a copy of a table that an
    // action left as it is), as one sentence; told once however often.
    virtual void notice(const std::string& /*text*/) {}
    // A request to the disk failed: the platform names what it knows of the cause (a disk that
    // is not bound, or that could not be opened as asked); told once per disk and cause.
    virtual void diskFailed(int /*disk*/, DiskRequest /*request*/) {}
    // Told as a cause is: the file's name and the text.
    virtual void fileWarning(const std::string& name, const std::string& text) {
        systemCause(FailureCause{FileError::none, name, text});
    }
};

class Files {
public:
    virtual ~Files() = default;
    // True when the name (or, failing an exact match, a single case-insensitive match) is a
    // normal file: a regular file after following links.
    virtual bool isNormalFile(const std::string& name) = 0;
    // Deletes the file; a read-only file is permissionDenied.
    [[nodiscard]] virtual FileError removeFile(const std::string& name) = 0;
    [[nodiscard]] virtual FileError fileLength(const std::string& name, std::uint64_t& length) = 0;
    // Reads the whole file.
    [[nodiscard]] virtual FileError readFile(const std::string& name, std::string& content) = 0;
    // Reads the file's first maxBytes bytes (all of a shorter file); never reads further, so
    // the time and memory do not grow with the file.
    [[nodiscard]] virtual FileError readFileHead(const std::string& name, std::size_t maxBytes,
                                                 std::string& content) = 0;
    // Appends to the file, creating it when it does not exist; a read-only file is permissionDenied
    // and stays untouched, a symbolic link is refused, and a failed append leaves the file as
    // long as it was.
    [[nodiscard]] virtual FileError appendFile(const std::string& name, const std::string& content) = 0;
    // The replacing writer. stageFile refuses a read-only existing file (permissionDenied) before writing
    // anything, then writes content under a temporary name in the same directory and makes it
    // durable. commitStaged renames it over the final name and makes the rename durable;
    // discardStaged removes it.
    [[nodiscard]] virtual FileError stageFile(const std::string& name, const std::string& content,
                                              StagedFile& staged) = 0;
    [[nodiscard]] virtual FileError readStaged(const StagedFile& staged, std::string& content) = 0;
    [[nodiscard]] virtual FileError commitStaged(const StagedFile& staged) = 0;
    virtual void discardStaged(const StagedFile& staged) = 0;
    // The cause of the last failure that the system gave a reason for, if any.
    virtual std::optional<FailureCause> lastFailureCause() const { return std::nullopt; }
    // The directory that the names are in; none when it cannot be told.
    virtual std::optional<DirectoryIdentity> directoryIdentity() const { return std::nullopt; }
};

} // namespace vardock
