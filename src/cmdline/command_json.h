#pragma once
// vardock --json with a command: what the command found and did, and what it wrote, as one
// JSON document. Its keys are described by docs/vardock.schema.json; a key is never renamed
// within a major schema version. Pure: the run collects the values, this only formats them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/command_report.h"
#include "disk/listed_disk.h"
#include "disk/recorded_writes.h"
#include "platform/disks.h"

namespace vardock {

// What a disk is, as far as it is known; an empty text is not known (null).
struct IdentifiedDisk {
    std::string path;
    std::uint64_t size = 0;
    unsigned logicalSectorSize = 512;
    std::string serial;
    std::string wwid;
    std::string model;
    std::string diskId;   // the MBR's disk identifier, "0x1234abcd"; empty for none
    std::string gptGuid;  // the GPT header's disk GUID, lower case
};

// Everything one command document tells.
struct CommandDocument {
    std::string tail;                  // the command tail as the run read it
    std::string name;                  // "BCK"; "?" for the help page; empty when no command was read
    const RecordedCommand* command = nullptr;
    int exitCode = 0;
    bool dryRun = false;
    const WriteLog* writes = nullptr;
    // By disk number; none for a disk that is absent.
    std::array<std::optional<IdentifiedDisk>, 4> identities;
};

std::string commandJson(const CommandDocument& document);

} // namespace vardock
