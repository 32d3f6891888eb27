#pragma once
// The file services on a directory of the Linux file system (the current directory).
#include <cstddef>
#include <optional>
#include <string>

#include "platform/files.h"

namespace vardock {

// What an errno value means for a file operation.
FileError fileErrorForErrno(int error);

class LinuxFiles : public Files {
public:
    explicit LinuxFiles(std::string directory = ".");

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

    std::string directory;
};

} // namespace vardock
