#include "app/options.h"

#include <array>
#include <optional>

#include "linux/disk_paths.h"
#include "vardock_version.h"

namespace vardock {

namespace {

std::string optionError(const std::string& option, const std::string& problem) {
    return "vardock: " + option + ": " + problem;
}

// A whole decimal number within [low, high]; false for anything else.
bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 5) return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high) return false;
    value = number;
    return true;
}

// "N=REST": the disk number and the text after "=". Returns an empty text or the problem.
std::string splitDiskNumber(const std::string& value, int& disk, std::string& rest) {
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) return "expected N=..., with N the disk number 0 to 3";
    if (!parseNumber(value.substr(0, equals), 0, 3, disk)) return "the disk number must be 0, 1, 2 or 3";
    rest = value.substr(equals + 1);
    return {};
}

std::string parseDiskOption(const std::string& option, const std::string& value, ProgramOptions& options) {
    int disk = 0;
    std::string path;
    std::string problem = splitDiskNumber(value, disk, path);
    if (problem.empty()) problem = checkDiskPath(path);
    if (problem.empty() && !options.diskPaths[static_cast<std::size_t>(disk)].empty()) {
        problem = "disk " + std::to_string(disk) + " is bound twice";
    }
    if (!problem.empty()) return optionError(option + " " + value, problem);
    options.diskPaths[static_cast<std::size_t>(disk)] = path;
    options.anyDiskBound = true;
    return {};
}

std::string parseGeometryOption(const std::string& option, const std::string& value, ProgramOptions& options) {
    int disk = 0;
    std::string counts;
    std::string problem = splitDiskNumber(value, disk, counts);
    GeometryCounts g;
    if (problem.empty()) {
        const std::size_t first = counts.find('/');
        const std::size_t second = first == std::string::npos ? first : counts.find('/', first + 1);
        if (second == std::string::npos || counts.find('/', second + 1) != std::string::npos) {
            problem = "expected N=C/H/S, for example 0=1024/255/63";
        } else if (!parseNumber(counts.substr(0, first), 1, 1024, g.cylinders)) {
            problem = "cylinders must be 1 to 1024";
        } else if (!parseNumber(counts.substr(first + 1, second - first - 1), 1, 255, g.heads)) {
            problem = "heads must be 1 to 255";
        } else if (!parseNumber(counts.substr(second + 1), 1, 63, g.sectors)) {
            problem = "sectors per track must be 1 to 63";
        } else if (options.geometry[static_cast<std::size_t>(disk)]) {
            problem = "disk " + std::to_string(disk) + " has two geometries";
        }
    }
    if (!problem.empty()) return optionError(option + " " + value, problem);
    options.geometry[static_cast<std::size_t>(disk)] = g;
    return {};
}

// Two disks bound to one file or device would hold one set of sectors under two numbers.
std::string checkDistinctDisks(const ProgramOptions& options) {
    std::array<std::optional<DiskIdentity>, 4> identities;
    for (std::size_t n = 0; n < identities.size(); ++n) {
        if (options.diskPaths[n].empty()) continue;
        identities[n] = identityOf(options.diskPaths[n]);
        for (std::size_t earlier = 0; earlier < n; ++earlier) {
            if (identities[n] && identities[earlier] && identities[n]->sameAs(*identities[earlier])) {
                return optionError("--disk " + std::to_string(n) + "=" + options.diskPaths[n],
                                   "the same file or device as disk " + std::to_string(earlier) + " (" +
                                       options.diskPaths[earlier] + ")");
            }
        }
    }
    return {};
}

// Once any disk is bound, a geometry can only be for a bound disk.
std::string checkGeometriesBound(const ProgramOptions& options, const std::array<std::string, 4>& geometryValues) {
    if (!options.anyDiskBound) return {};
    for (std::size_t n = 0; n < options.geometry.size(); ++n) {
        if (options.geometry[n] && options.diskPaths[n].empty()) {
            return optionError("--geometry " + geometryValues[n],
                               "disk " + std::to_string(n) + " is not bound (no --disk " + std::to_string(n) + "=PATH)");
        }
    }
    return {};
}

} // namespace

std::string parseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options) {
    options = ProgramOptions{};
    bool help = false;
    bool version = false;
    std::array<std::string, 4> geometryValues;
    bool list = false;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!word.starts_with("--")) break;
        if (word == "--") {
            ++i;
            break;
        }
        std::string name = word;
        std::string value;
        bool hasValue = false;
        if (const std::size_t equals = word.find('='); equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            hasValue = true;
        }
        if (name == "--disk" || name == "--geometry") {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    return optionError(name, name == "--disk" ? "expected N=PATH after it" : "expected N=C/H/S after it");
                }
                value = args[++i];
            }
            std::string problem = name == "--disk" ? parseDiskOption(name, value, options)
                                                   : parseGeometryOption(name, value, options);
            if (!problem.empty()) return problem;
            if (name == "--geometry") {
                int disk = 0;
                std::string counts;
                splitDiskNumber(value, disk, counts);
                geometryValues[static_cast<std::size_t>(disk)] = value;
            }
        } else if (hasValue) {
            return optionError(word, "this option takes no value");
        } else if (name == "--read-only") {
            options.readOnly = true;
        } else if (name == "--help") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--list") {
            list = true;
        } else {
            return optionError(word, "unknown option (see vardock --help)");
        }
    }
    if (std::string problem = checkDistinctDisks(options); !problem.empty()) return problem;
    if (std::string problem = checkGeometriesBound(options, geometryValues); !problem.empty()) return problem;
    for (std::size_t first = i; i < args.size(); ++i) {
        if (i > first) options.commandTail += ' ';
        options.commandTail += args[i];
    }
    if (help) {
        options.request = ProgramOptions::Request::help;
    } else if (version) {
        options.request = ProgramOptions::Request::version;
    } else if (list) {
        if (!options.commandTail.empty()) return optionError("--list", "takes no command: " + options.commandTail);
        options.request = ProgramOptions::Request::list;
    }
    return {};
}

std::string usageText() {
    return "Usage: vardock [--disk N=PATH]... [--geometry N=C/H/S]... [--read-only] [--] [command]\n"
           "       vardock [--disk N=PATH]... --list\n"
           "       vardock --help\n"
           "       vardock --version\n"
           "\n"
           "Safeguards and repairs the MBR and track 0 of up to four disks.\n"
           "\n"
           "  --disk N=PATH       bind disk N (0 to 3, BIOS drive 128+N) to a raw disk image\n"
           "                      file or a block device; once any disk is bound, only the\n"
           "                      bound disks exist\n"
           "  --geometry N=C/H/S  give disk N the BIOS geometry: C cylinders (1-1024),\n"
           "                      H heads (1-255), S sectors per track (1-63)\n"
           "  --read-only         open every disk read-only: every sector write fails with\n"
           "                      status 03h (write protected) and no disk is changed\n"
           "  --list              show which file or device each disk 0 to 3 is: size,\n"
           "                      logical sector size, read-only, removable, in use;\n"
           "                      nothing is opened for writing\n"
           "  --help              show this help\n"
           "  --version           show the version\n"
           "  --                  end of the options: every word after it is the command\n"
           "\n"
           "Without --disk, disks 0 to 3 are the first four whole disks of this machine.\n"
           "The command is the first word that does not begin with --, with all words after\n"
           "it; without a command the menus start. For the commands, run: vardock /?\n"
           "Example: vardock --disk 0=win98.img /bck /dsk:0 /sec\n"
           "\n"
           "A whole-disk block device is held under its lock (flock) while it may be\n"
           "written; when another program holds it, Vardock waits up to 10 seconds, then\n"
           "leaves that disk unwritten. Before writing, standard error warns of a disk in\n"
           "use and of writes over a GPT or a partition's first sector in track 0; after\n"
           "the partition table changed, the kernel is told the new partitions.\n";
}

std::string versionText() { return std::string("vardock ") + programVersion + "\n"; }

std::array<DiskBinding, 4> diskBindingsOf(const ProgramOptions& options) {
    std::array<DiskBinding, 4> bindings;
    if (options.anyDiskBound) {
        for (std::size_t n = 0; n < bindings.size(); ++n) bindings[n].path = options.diskPaths[n];
    } else {
        const std::vector<std::string> paths = defaultDiskPaths(listSystemBlockDevices());
        for (std::size_t n = 0; n < paths.size() && n < bindings.size(); ++n) bindings[n].path = paths[n];
    }
    for (std::size_t n = 0; n < bindings.size(); ++n) bindings[n].geometry = options.geometry[n];
    return bindings;
}

} // namespace vardock
