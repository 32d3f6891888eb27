#pragma once
// The DOS file services of the current directory. Every operation answers with a run-time
// failure number: 0 for success, else 53 file not found, 64 bad file name, 76 path not found,
// 70 permission denied (also a file without any write bit), 62 input past end of file,
// 61 disk full, 57 I/O error, 75 anything else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vardock {

inline constexpr int fileOk = 0;
inline constexpr int failureFileNotFound = 53;
inline constexpr int failureBadFileName = 64;
inline constexpr int failurePathNotFound = 76;
inline constexpr int failurePermissionDenied = 70;
inline constexpr int failureInputPastEnd = 62;
inline constexpr int failureDiskFull = 61;
inline constexpr int failureIoError = 57;
inline constexpr int failurePathAccess = 75;

// A file written under a temporary name beside its final name, waiting to be verified and
// renamed over the final name.
struct StagedFile {
    std::string finalName;
    std::string tempName;
};

// What the system said of a failed file operation: the file's name and the reason in its
// words ("Is a directory"), for the user beside the failure number.
struct FailureCause {
    int failure = fileOk;
    std::string name;
    std::string reason;
};

// Where the cause of a failure that ends the run is told, apart from the screen (standard
// error on Linux).
class FailureReport {
public:
    virtual ~FailureReport() = default;
    virtual void systemCause(const FailureCause& cause) = 0;
};

class Files {
public:
    virtual ~Files() = default;
    // True when the name (or, failing an exact match, a single case-insensitive match) is a
    // normal file: a regular file after following links.
    virtual bool isNormalFile(const std::string& name) = 0;
    // Deletes the file; a read-only file is failure 70.
    virtual int removeFile(const std::string& name) = 0;
    virtual int fileLength(const std::string& name, std::uint64_t& length) = 0;
    // Reads the whole file.
    virtual int readFile(const std::string& name, std::string& content) = 0;
    // Reads the file's first maxBytes bytes (all of a shorter file); never reads further, so
    // the time and memory do not grow with the file.
    virtual int readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) = 0;
    // Appends to the file, creating it when it does not exist; a read-only file is failure 70
    // and stays untouched, a symbolic link is refused, and a failed append leaves the file as
    // long as it was.
    virtual int appendFile(const std::string& name, const std::string& content) = 0;
    // The replacing writer. stageFile refuses a read-only existing file (70) before writing
    // anything, then writes content under a temporary name in the same directory and makes it
    // durable. commitStaged renames it over the final name and makes the rename durable;
    // discardStaged removes it.
    virtual int stageFile(const std::string& name, const std::string& content, StagedFile& staged) = 0;
    virtual int readStaged(const StagedFile& staged, std::string& content) = 0;
    virtual int commitStaged(const StagedFile& staged) = 0;
    virtual void discardStaged(const StagedFile& staged) = 0;
    // The cause of the last failure that the system gave a reason for, if any.
    virtual std::optional<FailureCause> lastFailureCause() const { return std::nullopt; }
};

} // namespace vardock
