#pragma once
// The program's own command line: disk bindings, geometries, pins, read-only, the disk list,
// help and version.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_pins.h"
#include "linux/linux_disks.h"
#include "linux/linux_system.h"
#include "linux/write_policy.h"

namespace vardock {

struct ProgramOptions {
    enum class Request { run, help, version, list, undo, undoList, repairGpt };
    Request request = Request::run;
    // Disk n (BIOS drive 128 + n) bound to an image file or block device. Once any disk is
    // bound, only bound disks exist.
    std::array<std::string, 4> diskPaths;
    bool anyDiskBound = false;
    std::array<std::optional<GeometryCounts>, 4> geometry;
    bool readOnly = false;
    // Lets writes change what the disk binding protects (a GPT, partitions in use); for --undo,
    // also puts back sectors changed since.
    bool force = false;
    // No undo journal: writes are not recorded.
    bool noUndo = false;
    // The journal that --undo names; empty for the newest that fits the disks.
    std::string undoJournal;
    // The disk that --repair-gpt repairs (0 to 3).
    int repairDisk = 0;
    // --no-act: the command runs, but no sector and no file is written.
    bool noAct = false;
    ColorChoice color = ColorChoice::automatic;
    // --expect: what each pinned disk must be before the run reads anything for its work.
    std::vector<DiskPin> pins;
    // --json: the listing, or the command's result, as one JSON document on standard output.
    bool json = false;
    // The command words joined by single spaces; empty starts menu mode.
    std::string commandTail;
};

// Reads the program's arguments (argv without the program name). Returns an empty text on
// success, else the one line for standard error naming the option and the problem.
std::string parseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options);
std::string usageText();
std::string versionText();

// What -r, -n, -f and --no-undo ask of every write of the run, whatever its mode.
WritePolicy writePolicyOf(const ProgramOptions& options);

// What disks 0 to 3 are bound to: the --disk paths, else the machine's first four disks.
std::array<DiskBinding, 4> diskBindingsOf(const ProgramOptions& options);

} // namespace vardock
