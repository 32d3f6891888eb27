#pragma once
// The DOS file services on a directory of the Linux file system (the current directory).
#include <cstddef>
#include <optional>
#include <string>

#include "platform/files.h"

namespace vardock {

// The run-time failure number for an errno value.
int failureForErrno(int error);

class LinuxFiles : public Files {
public:
    explicit LinuxFiles(std::string directory = ".");

    bool isNormalFile(const std::string& name) override;
    int removeFile(const std::string& name) override;
    int fileLength(const std::string& name, std::uint64_t& length) override;
    int readFile(const std::string& name, std::string& content) override;
    int readFileHead(const std::string& name, std::size_t maxBytes, std::string& content) override;
    int appendFile(const std::string& name, const std::string& content) override;
    int stageFile(const std::string& name, const std::string& content, StagedFile& staged) override;
    int readStaged(const StagedFile& staged, std::string& content) override;
    int commitStaged(const StagedFile& staged) override;
    void discardStaged(const StagedFile& staged) override;
    std::optional<FailureCause> lastFailureCause() const override;

private:
    // The name a file of that name has in the directory: the name itself when it exists or
    // when no other name matches, else the single name that matches it case-insensitively.
    // Returns 0, or 64 for a name that no file can have.
    int resolve(const std::string& name, std::string& found) const;
    std::string pathOf(const std::string& name) const;
    // 70 when the file exists without any write permission, else 0.
    int refuseReadOnly(const std::string& name) const;
    // Reads up to maxBytes bytes from the start of a regular file.
    int readStart(const std::string& name, std::size_t maxBytes, std::string& content) const;
    int syncDirectory() const;

    std::string directory;
};

} // namespace vardock
