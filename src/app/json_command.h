#pragma once
// --json with a command: the run's disks and files watched, and what the command found and
// wrote told as one JSON document in place of its lines.
#include <array>
#include <optional>
#include <string>

#include "core/command_report.h"
#include "core/services.h"
#include "cmdline/command_json.h"
#include "disk/recorded_writes.h"
#include "linux/disk_setup.h"

namespace vardock {

class JsonCommand {
public:
    // Reads what each disk of the set-up is before the command runs.
    explicit JsonCommand(DiskSetup& setup);
    JsonCommand(const JsonCommand&) = delete;
    JsonCommand& operator=(const JsonCommand&) = delete;

    // The platform's services with the disks and files watched and the command's report kept.
    Services watched(const Services& platform);
    // The document of the run that ended with the exit code.
    std::string document(const std::string& tail, int exitCode) const;

private:
    bool dryRun;
    WriteLog log;
    RecordedCommand recorded;
    RecordingDisks disks;
    RecordingFiles files;
    std::array<std::optional<IdentifiedDisk>, 4> identities;
};

} // namespace vardock
