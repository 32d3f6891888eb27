#pragma once
// The Linux binding of the platform services and the program's own options.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/run.h"

namespace vardock {

struct GeometryCounts {
    int cylinders = 0;  // 1-1024
    int heads = 0;      // 1-255
    int sectors = 0;    // 1-63
};

struct ProgramOptions {
    enum class Request { run, help, version, list };
    Request request = Request::run;
    // Disk n (BIOS drive 128 + n) bound to an image file or block device. Once any disk is
    // bound, only bound disks exist.
    std::array<std::string, 4> diskPaths;
    bool anyDiskBound = false;
    std::array<std::optional<GeometryCounts>, 4> geometry;
    bool readOnly = false;
    // The command words joined by single spaces; empty starts menu mode.
    std::string commandTail;
};

// Reads the program's arguments (argv without the program name). Returns an empty text on
// success, else the one line for standard error naming the option and the problem.
std::string parseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options);
std::string usageText();
std::string versionText();

// Owns the Linux services: disks, files, the screen with its presenter, the keyboard and
// the terminal, which it restores on every way out.
class LinuxSystem {
public:
    explicit LinuxSystem(const ProgramOptions& options);
    ~LinuxSystem();
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    Platform platform();
    // Brings the output up to date and gives the terminal back.
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace vardock
