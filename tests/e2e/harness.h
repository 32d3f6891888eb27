#pragma once
// Runs the built vardock binary on disk images in a temporary directory.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vardock::e2e {

struct Outcome {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    std::vector<std::string> lines() const;  // standard output split at line ends
};

// A temporary working directory, removed at the end of the test.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& dir() const { return root; }
    std::filesystem::path path(const std::string& name) const { return root / name; }

    // Writes an image of the given number of sectors, zero-filled, with an optional MBR.
    std::filesystem::path makeImage(const std::string& name, std::uint64_t sectors,
                                    const std::string& mbr = std::string());
    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const;
    std::string readSector(const std::string& image, std::uint64_t lba) const;
    void writeSector(const std::string& image, std::uint64_t lba, const std::string& bytes) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // The undo journals of the runs: a directory of their own, outside the working directory.
    const std::filesystem::path& undoDir() const { return undoRoot; }
    // Settings for the runs: a value replaces the variable, nullopt unsets it. Holds
    // VARDOCK_UNDO_DIR=undoDir() from the start.
    std::map<std::string, std::optional<std::string>> environment;

    // Runs vardock in this directory with the arguments; refuses (fails the test) unless one
    // of them is --disk or --help/--version, so the machine's own disks are never opened.
    Outcome run(const std::vector<std::string>& args, const std::string& input = std::string()) const;

private:
    std::filesystem::path root;
    std::filesystem::path undoRoot;
};

// An MBR image: 446 bytes of filler, an empty table, 55h AAh.
std::string fillerMbr(char filler = '\x33');

} // namespace vardock::e2e
