#include "cmdline/command_json.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cmdline/commands.h"
#include "core/text.h"
#include "disk/listed_disk.h"
#include "disk/partition_table.h"

namespace vardock {

namespace {

using Field = std::pair<const char*, std::string>;

std::string object(const std::vector<Field>& fields) {
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += (i > 0 ? ", \"" : "\"") + std::string(fields[i].first) + "\": " + fields[i].second;
    }
    return out + "}";
}

std::string array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
    return out + "]";
}

std::string boolean(bool value) { return value ? "true" : "false"; }
std::string number(std::uint64_t value) { return std::to_string(value); }
std::string textOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string hexOf(const std::string& bytes) {
    return lowerHexBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Which keys a command's results hold, besides "done": its row's.
ResultKeys keysOf(Command command) {
    if (command == Command::none || command == Command::help) return {};
    return commandSpec(command).results;
}

std::string sourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::spareSector:
        return "sector";
    case SourceKind::file:
        return "file";
    case SourceKind::original:
        break;
    }
    return "disk";
}

std::string placeJson(const std::string& kind, std::optional<std::uint64_t> sector, const std::string& file) {
    return object({{"kind", jsonString(kind)},
                   {"sector", sector ? number(*sector) : "null"},
                   {"file", textOrNull(file)}});
}

std::string fileNameOf(const std::string& base, int disk) { return base + "." + std::to_string(firstBiosDrive + disk); }

// Where the request reads or writes for the disk: the MBR, a spare sector or a file.
std::string requestPlace(const Request& request, int disk) {
    const Source& s = request.source;
    switch (s.kind) {
    case SourceKind::spareSector:
        return placeJson("sector", s.sector, "");
    case SourceKind::file:
        return placeJson("file", std::nullopt, fileNameOf(s.fileName, disk));
    case SourceKind::original:
        break;
    }
    return placeJson("disk", std::nullopt, "");
}

std::string storedPlace(const DiskOutcome& outcome, const Request& request, int disk) {
    if (!outcome.stored) return request.command == Command::backupMbr || request.command == Command::newBackupFile
                                    ? "null" : requestPlace(request, disk);
    if (outcome.stored->sector) return placeJson("sector", *outcome.stored->sector, "");
    return placeJson("file", std::nullopt, outcome.stored->file.value_or(""));
}

std::string differencesJson(const DiskOutcome& outcome) {
    std::vector<std::string> items;
    if (outcome.comparedMbr && outcome.comparedBackup) {
        const std::string& a = *outcome.comparedMbr;
        const std::string& b = *outcome.comparedBackup;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] == b[i]) continue;
            items.push_back(object({{"offset", number(i)},
                                    {"mbr", number(static_cast<std::uint8_t>(a[i]))},
                                    {"backup", number(static_cast<std::uint8_t>(b[i]))}}));
        }
    }
    return array(items);
}

std::string spareStateName(SpareSectorState state) {
    switch (state) {
    case SpareSectorState::free:
        return "free";
    case SpareSectorState::notBlank:
        return "not-blank";
    case SpareSectorState::inUse:
        return "in-use";
    case SpareSectorState::unreadable:
        break;
    }
    return "unreadable";
}

std::string chsJson(std::uint32_t cylinder, std::uint32_t head, std::uint32_t sector) {
    return object({{"cylinder", number(cylinder)}, {"head", number(head)}, {"sector", number(sector)}});
}

std::string hexText(std::uint32_t value, int digits) { return lowerCase(hexDigits(value, digits)); }

// The decoded MBR, its entries in the manner of sfdisk --json: the entries in use, each with
// its start and size in sectors and its type in hexadecimal.
std::string mbrJson(const std::string& image) {
    const PartitionTable table = decodePartitionTable(image);
    std::vector<std::string> partitions;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PartitionEntry& e = table[i];
        if (e.partitionType == 0 && e.lbaLength == 0 && e.lbaStart == 0) continue;
        partitions.push_back(object({{"entry", number(i + 1)},
                                     {"start", number(e.lbaStart)},
                                     {"size", number(e.lbaLength)},
                                     {"type", jsonString(hexText(e.partitionType, 2))},
                                     {"bootable", boolean(e.bootIndicator == 0x80)},
                                     {"boot-indicator", number(e.bootIndicator)},
                                     {"start-chs", chsJson(e.startCylinder, e.startHead, e.startSector)},
                                     {"end-chs", chsJson(e.endCylinder, e.endHead, e.endSector)}}));
    }
    const std::uint32_t id = diskIdentifierOf(image);
    const bool signed55AA = static_cast<std::uint8_t>(image[signatureOffset]) == 0x55 &&
                            static_cast<std::uint8_t>(image[signatureOffset + 1]) == 0xAA;
    return object({{"label", jsonString("dos")},
                   {"id", jsonString("0x" + hexText(id, 8))},
                   {"signature", boolean(signed55AA)},
                   {"unit", jsonString("sectors")},
                   {"sector-size", number(sectorSize)},
                   {"bytes", jsonString(hexOf(image))},
                   {"partitions", array(partitions)}});
}

std::string track0SectorsJson(const DiskOutcome& outcome) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < outcome.track0Equal.size(); ++i) {
        items.push_back(object({{"sector", number(i + 1)}, {"equal", boolean(outcome.track0Equal[i])}}));
    }
    return array(items);
}

std::optional<bool> identicalOf(Command command, const DiskOutcome& outcome) {
    if (command == Command::verifyTrack0) {
        if (outcome.track0Equal.empty()) return std::nullopt;
        return std::all_of(outcome.track0Equal.begin(), outcome.track0Equal.end(), [](bool same) { return same; });
    }
    if (!outcome.comparedMbr || !outcome.comparedBackup) return std::nullopt;
    return *outcome.comparedMbr == *outcome.comparedBackup;
}

std::string resultsJson(const Request& request, int disk, const DiskOutcome& outcome,
                        const std::vector<std::uint64_t>& failed) {
    const ResultKeys k = keysOf(request.command);
    const bool unreadable = std::any_of(outcome.spareSectors.begin(), outcome.spareSectors.end(),
                                        [](const SpareSector& s) { return s.state == SpareSectorState::unreadable; });
    std::vector<Field> fields{{"done", boolean(outcome.done && failed.empty() && !unreadable)}};
    if (k.target) fields.emplace_back("target", storedPlace(outcome, request, disk));
    if (k.written) fields.emplace_back("written", boolean(outcome.storedWritten));
    if (k.source) fields.emplace_back("source", requestPlace(request, disk));
    if (k.file) fields.emplace_back("file", jsonString(fileNameOf(request.source.fileName, disk)));
    if (k.identical) {
        const std::optional<bool> identical = identicalOf(request.command, outcome);
        fields.emplace_back("identical", identical ? boolean(*identical) : "null");
    }
    if (k.differences) fields.emplace_back("differences", differencesJson(outcome));
    if (k.spareSectors) {
        std::vector<std::string> items;
        for (const SpareSector& s : outcome.spareSectors) {
            items.push_back(object({{"sector", number(s.sector)}, {"state", jsonString(spareStateName(s.state))}}));
        }
        fields.emplace_back("spare-sectors", array(items));
    }
    if (k.backupSectors) {
        std::vector<std::string> items;
        for (std::uint8_t s : outcome.backupSectors) items.push_back(number(s));
        fields.emplace_back("backup-sectors", array(items));
    }
    if (k.track0Sectors) fields.emplace_back("sectors", track0SectorsJson(outcome));
    if (k.failedSectors) {
        std::vector<std::string> items;
        for (std::uint64_t s : failed) items.push_back(number(s));
        fields.emplace_back("failed-sectors", array(items));
    }
    if (k.mbr) fields.emplace_back("mbr", outcome.shownMbr ? mbrJson(*outcome.shownMbr) : "null");
    return object(fields);
}

std::string identityJson(const std::optional<IdentifiedDisk>& identity) {
    if (!identity) {
        return object({{"path", "null"}, {"size", "null"}, {"log-sec", "null"}, {"serial", "null"}, {"wwid", "null"},
                       {"model", "null"}, {"disk-id", "null"}, {"gpt-guid", "null"}});
    }
    return object({{"path", jsonString(identity->path)},
                   {"size", number(identity->size)},
                   {"log-sec", number(identity->logicalSectorSize)},
                   {"serial", textOrNull(identity->serial)},
                   {"wwid", textOrNull(identity->wwid)},
                   {"model", textOrNull(identity->model)},
                   {"disk-id", textOrNull(identity->diskId)},
                   {"gpt-guid", textOrNull(identity->gptGuid)}});
}

std::string commandObject(const CommandDocument& d) {
    const std::optional<Request>& request = d.command != nullptr ? d.command->request() : std::nullopt;
    std::string disk = "null";
    std::string source = "null";
    std::string attributes = "null";
    if (request) {
        if (request->disk) disk = jsonString(request->disk->text());
        source = object({{"kind", jsonString(sourceKindName(request->source.kind))},
                         {"sector", request->source.kind == SourceKind::spareSector ? number(request->source.sector) : "null"},
                         {"file-name", textOrNull(request->source.fileName)}});
        attributes = textOrNull(request->attributePairs);
    }
    return object({{"tail", jsonString(d.tail)},
                   {"name", textOrNull(d.name)},
                   {"disk", disk},
                   {"source", source},
                   {"attributes", attributes}});
}

std::string writesJson(const CommandDocument& d) {
    std::vector<std::string> items;
    if (d.writes != nullptr) {
        for (const RecordedSectorWrite& w : d.writes->sectors) {
            items.push_back(object({{"disk", number(static_cast<std::uint64_t>(w.disk))},
                                    {"sector", number(w.sector)},
                                    {"before", w.before ? jsonString(lowerHexBytes(*w.before)) : "null"},
                                    {"after", jsonString(lowerHexBytes(w.after))}}));
        }
    }
    return array(items);
}

std::string filesJson(const CommandDocument& d) {
    std::vector<std::string> items;
    if (d.writes != nullptr) {
        for (const std::string& name : d.writes->files) items.push_back(jsonString(name));
    }
    return array(items);
}

// The sectors of the disk whose write failed or was refused.
std::vector<std::uint64_t> failedSectorsOf(const CommandDocument& d, int disk) {
    if (d.writes == nullptr) return {};
    const auto found = d.writes->failedSectors.find(disk);
    return found == d.writes->failedSectors.end() ? std::vector<std::uint64_t>{} : found->second;
}

std::string disksJson(const CommandDocument& d) {
    std::vector<std::string> items;
    const std::optional<Request>& request = d.command != nullptr ? d.command->request() : std::nullopt;
    if (!request) return "[]";
    for (const auto& [disk, outcome] : d.command->disks()) {
        if (disk < 0 || disk >= static_cast<int>(d.identities.size())) continue;
        items.push_back(object({{"number", number(static_cast<std::uint64_t>(disk))},
                                {"drive", number(static_cast<std::uint64_t>(firstBiosDrive + disk))},
                                {"identity", identityJson(d.identities[static_cast<std::size_t>(disk)])},
                                {"results", resultsJson(*request, disk, outcome, failedSectorsOf(d, disk))}}));
    }
    return array(items);
}

} // namespace

std::string commandJson(const CommandDocument& d) {
    const bool changed = !d.dryRun && d.writes != nullptr && (!d.writes->sectors.empty() || !d.writes->files.empty());
    return object({{"schema-version", number(jsonSchemaVersion)},
                   {"command", commandObject(d)},
                   {"exit-code", std::to_string(d.exitCode)},
                   {"changed", boolean(changed)},
                   {"dry-run", boolean(d.dryRun)},
                   {"writes", writesJson(d)},
                   {"files", filesJson(d)},
                   {"disks", disksJson(d)}}) +
           "\n";
}

} // namespace vardock
