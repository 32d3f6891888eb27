/*
 * Builds the JSON document for one finished command from values already collected, with no disk or
 * file access of its own. commandJson assembles the top level: the command as parsed, the recorded
 * writes and files, and one object per disk. Each disk's object joins its identity with results,
 * and the keys of those results are picked by the flags in the command's row of the command table.
 * A value that was not obtained appears as null or an empty array, so the keys depend on the
 * command and not on how the run went.
 */
#include "cmdline/command_json.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cmdline/commands.h"
#include "core/json.h"
#include "core/text.h"
#include "disk/listed_disk.h"
#include "disk/partition_table.h"

namespace vardock {

namespace {

using Field = std::pair<std::string, JsonValue>;

// Short names for the JsonValue factories, so that the nested braces below read like the document
// they produce. The two containers are taken by value and moved on.
JsonValue object(std::vector<Field> fields) { return JsonValue::object(std::move(fields)); }
JsonValue array(std::vector<JsonValue> items) { return JsonValue::array(std::move(items)); }
JsonValue boolean(bool value) { return JsonValue::boolean(value); }
JsonValue number(std::uint64_t value) { return JsonValue::number(value); }
JsonValue textOrNull(const std::string& text) { return JsonValue::textOrNull(text); }
JsonValue text(const std::string& bytes) { return JsonValue::text(bytes); }
// A default-constructed JsonValue stands for JSON null; commandObject relies on the same default
// for its unset members.
const JsonValue null;

// The image is held in a std::string, whose char may be signed, so its storage is viewed as
// unsigned bytes before the hex conversion. The span only borrows the string and is used up within
// this call.
std::string hexOf(const std::string& bytes) {
    return lowerHexBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Which keys a command's results hold, besides "done": its row's.
ResultKeys keysOf(Command command) {
    // These two have no row, and commandSpec would answer with its first row, BCK, which would add
    // "target" and "written" to the results. An empty ResultKeys leaves just "done".
    if (command == Command::none || command == Command::help) return {};
    return commandSpec(command).results;
}

// Names the kind for the "source" object of the command. requestPlace uses the same three words
// for places, so the two must stay in step.
std::string sourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::spareSector:
        return "sector";
    case SourceKind::file:
        return "file";
    case SourceKind::original:
        break;
    }
    // The original is handled after the switch, which has no default label; that way the function
    // returns a value for every input and a compiler can still warn about a new enumerator.
    return "disk";
}

// Each place carries the same three keys, whichever kind it is: a sector place has a null file, a
// file place a null sector, and the disk's own MBR has both null.
JsonValue placeJson(const std::string& kind, std::optional<std::uint64_t> sector, const std::string& file) {
    return object({{"kind", text(kind)},
                   {"sector", sector ? number(*sector) : null},
                   {"file", textOrNull(file)}});
}

// The extension is the BIOS drive number in decimal, as in MBR_BACK.128, so each disk gets its own
// file from one base name.
std::string fileNameOf(const std::string& base, int disk) { return base + "." + std::to_string(firstBiosDrive + disk); }

// Where the request reads or writes for the disk: the MBR, a spare sector or a file.
JsonValue requestPlace(const Request& request, int disk) {
    // This is the place as asked for, worked out from the request alone; storedPlace prefers the
    // place the outcome recorded.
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

// The recorded place wins, since it tells where the image really went. Without one, BCK and NEW
// give null because no backup place is known, while the editing commands fall back to the place
// named in the request, which is the image they work on.
JsonValue storedPlace(const DiskOutcome& outcome, const Request& request, int disk) {
    if (!outcome.stored) return request.command == Command::backupMbr || request.command == Command::newBackupFile
                                    ? null : requestPlace(request, disk);
    // A recorded sector takes precedence over a file. If neither is set, the kind is "file" and
    // the name is null.
    if (outcome.stored->sector) return placeJson("sector", *outcome.stored->sector, "");
    return placeJson("file", std::nullopt, outcome.stored->file.value_or(""));
}

// The array is empty both when the images agree and when one of them was not read. Readers tell
// the two apart by "identical", which identicalOf leaves null in the second case.
JsonValue differencesJson(const DiskOutcome& outcome) {
    std::vector<JsonValue> items;
    if (outcome.comparedMbr && outcome.comparedBackup) {
        const std::string& a = *outcome.comparedMbr;
        const std::string& b = *outcome.comparedBackup;
        // The shorter length bounds the loop, so images of unequal size are never read past their
        // end; bytes beyond it are not listed.
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] == b[i]) continue;
            // Going through uint8_t keeps bytes from 80h up positive: AAh becomes 170, where a
            // signed char would be -86 and turn into a huge number in 64 bits.
            items.push_back(object({{"offset", number(i)},
                                    {"mbr", number(static_cast<std::uint8_t>(a[i]))},
                                    {"backup", number(static_cast<std::uint8_t>(b[i]))}}));
        }
    }
    return array(items);
}

// The words are part of the document's format, so they are spelled out here and do not follow a
// renaming of the enumerators.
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

JsonValue chsJson(std::uint32_t cylinder, std::uint32_t head, std::uint32_t sector) {
    return object({{"cylinder", number(cylinder)}, {"head", number(head)}, {"sector", number(sector)}});
}

std::string hexText(std::uint32_t value, int digits) { return lowerCase(hexDigits(value, digits)); }

// The decoded MBR, its entries in the manner of sfdisk --json: the entries in use, each with
// its start and size in sectors and its type in hexadecimal.
JsonValue mbrJson(const std::string& image) {
    // The image must reach at least one byte past signatureOffset, as both signature bytes are
    // indexed below without a length check.
    const PartitionTable table = decodePartitionTable(image);
    std::vector<JsonValue> partitions;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PartitionEntry& e = table[i];
        // A slot counts as unused only when type, start and length are all zero. One with type 0
        // but a start of 63 is still listed, so leftovers in the table stay visible.
        if (e.partitionType == 0 && e.lbaLength == 0 && e.lbaStart == 0) continue;
        // The entry number is the slot in the table, counted from 1, not the position in this
        // array: if only the second slot is in use, the single item has entry 2. "bootable" is
        // true for exactly 80h; the raw indicator beside it shows other values, so 81h gives false
        // and 129.
        partitions.push_back(object({{"entry", number(i + 1)},
                                     {"start", number(e.lbaStart)},
                                     {"size", number(e.lbaLength)},
                                     {"type", text(hexText(e.partitionType, 2))},
                                     {"bootable", boolean(e.bootIndicator == 0x80)},
                                     {"boot-indicator", number(e.bootIndicator)},
                                     {"start-chs", chsJson(e.startCylinder, e.startHead, e.startSector)},
                                     {"end-chs", chsJson(e.endCylinder, e.endHead, e.endSector)}}));
    }
    const std::uint32_t id = diskIdentifierOf(image);
    // The casts matter: where char is signed, the byte AAh would compare as -86 and never equal
    // 0xAA.
    const bool signed55AA = static_cast<std::uint8_t>(image[signatureOffset]) == 0x55 &&
                            static_cast<std::uint8_t>(image[signatureOffset + 1]) == 0xAA;
    return object({{"label", text("dos")},
                   {"id", text("0x" + hexText(id, 8))},
                   {"signature", boolean(signed55AA)},
                   {"unit", text("sectors")},
                   {"sector-size", number(sectorSize)},
                   {"bytes", text(hexOf(image))},
                   {"partitions", array(partitions)}});
}

// Index 0 of the map is sector 1, because sectors within a track count from 1.
JsonValue track0SectorsJson(const DiskOutcome& outcome) {
    std::vector<JsonValue> items;
    for (std::size_t i = 0; i < outcome.track0Equal.size(); ++i) {
        items.push_back(object({{"sector", number(i + 1)}, {"equal", boolean(outcome.track0Equal[i])}}));
    }
    return array(items);
}

// Three answers are possible: true, false, and nullopt when no comparison took place, which
// becomes null in the document.
std::optional<bool> identicalOf(Command command, const DiskOutcome& outcome) {
    if (command == Command::verifyTrack0) {
        // all_of is true for an empty range, so without this test a verify that compared nothing
        // would be reported as identical.
        if (outcome.track0Equal.empty()) return std::nullopt;
        return std::all_of(outcome.track0Equal.begin(), outcome.track0Equal.end(), [](bool same) { return same; });
    }
    if (!outcome.comparedMbr || !outcome.comparedBackup) return std::nullopt;
    return *outcome.comparedMbr == *outcome.comparedBackup;
}

// Combines the outcome of one disk with the sectors whose write failed, which come from the write
// log and not from the outcome.
JsonValue resultsJson(const Request& request, int disk, const DiskOutcome& outcome,
                        const std::vector<std::uint64_t>& failed) {
    const ResultKeys k = keysOf(request.command);
    const bool unreadable = std::any_of(outcome.spareSectors.begin(), outcome.spareSectors.end(),
                                        [](const SpareSector& s) { return s.state == SpareSectorState::unreadable; });
    // "done" needs more than the handler's own flag: one failed sector write or one unreadable
    // spare sector makes it false, even for a command whose row shows neither list.
    std::vector<Field> fields{{"done", boolean(outcome.done && failed.empty() && !unreadable)}};
    if (k.target) fields.emplace_back("target", storedPlace(outcome, request, disk));
    if (k.written) fields.emplace_back("written", boolean(outcome.storedWritten));
    if (k.source) fields.emplace_back("source", requestPlace(request, disk));
    if (k.file) fields.emplace_back("file", text(fileNameOf(request.source.fileName, disk)));
    if (k.identical) {
        const std::optional<bool> identical = identicalOf(request.command, outcome);
        // Both branches must be a JsonValue, so the optional is unpacked here; a false answer
        // stays false and is not mistaken for a missing one.
        fields.emplace_back("identical", identical ? boolean(*identical) : null);
    }
    if (k.differences) fields.emplace_back("differences", differencesJson(outcome));
    if (k.spareSectors) {
        std::vector<JsonValue> items;
        for (const SpareSector& s : outcome.spareSectors) {
            items.push_back(object({{"sector", number(s.sector)}, {"state", text(spareStateName(s.state))}}));
        }
        fields.emplace_back("spare-sectors", array(items));
    }
    if (k.backupSectors) {
        std::vector<JsonValue> items;
        for (std::uint8_t s : outcome.backupSectors) items.push_back(number(s));
        fields.emplace_back("backup-sectors", array(items));
    }
    if (k.track0Sectors) fields.emplace_back("sectors", track0SectorsJson(outcome));
    if (k.failedSectors) {
        std::vector<JsonValue> items;
        for (std::uint64_t s : failed) items.push_back(number(s));
        fields.emplace_back("failed-sectors", array(items));
    }
    if (k.mbr) fields.emplace_back("mbr", outcome.shownMbr ? mbrJson(*outcome.shownMbr) : null);
    return object(fields);
}

// An unknown disk still gets all eight keys, each null. A key added to the object below has to be
// added here as well, or the two shapes drift apart.
JsonValue identityJson(const std::optional<IdentifiedDisk>& identity) {
    if (!identity) {
        return object({{"path", null}, {"size", null}, {"log-sec", null}, {"serial", null}, {"wwid", null},
                       {"model", null}, {"disk-id", null}, {"gpt-guid", null}});
    }
    return object({{"path", text(identity->path)},
                   {"size", number(identity->size)},
                   {"log-sec", number(identity->logicalSectorSize)},
                   {"serial", textOrNull(identity->serial)},
                   {"wwid", textOrNull(identity->wwid)},
                   {"model", textOrNull(identity->model)},
                   {"disk-id", textOrNull(identity->diskId)},
                   {"gpt-guid", textOrNull(identity->gptGuid)}});
}

JsonValue commandObject(const CommandDocument& d) {
    // The conditional yields a temporary optional, which the const reference keeps alive until the
    // function ends. A missing command and a command without a request are thereby treated alike.
    const std::optional<Request>& request = d.command != nullptr ? d.command->request() : std::nullopt;
    // These three stay null when there is no request; the tail and the name are still reported, so
    // a command line that was not understood can be recognised.
    JsonValue disk;
    JsonValue source;
    JsonValue attributes;
    if (request) {
        if (request->disk) disk = text(request->disk->text());
        source = object({{"kind", text(sourceKindName(request->source.kind))},
                         {"sector", request->source.kind == SourceKind::spareSector ? number(request->source.sector) : null},
                         {"file-name", textOrNull(request->source.fileName)}});
        attributes = textOrNull(request->attributePairs);
    }
    return object({{"tail", text(d.tail)},
                   {"name", textOrNull(d.name)},
                   {"disk", disk},
                   {"source", source},
                   {"attributes", attributes}});
}

// Lists the log's entries in their recorded order without looking at dryRun, so whatever a dry run
// records shows up here too. "before" is null where the old contents were not recorded.
JsonValue writesJson(const CommandDocument& d) {
    std::vector<JsonValue> items;
    if (d.writes != nullptr) {
        for (const RecordedSectorWrite& w : d.writes->sectors) {
            items.push_back(object({{"disk", number(static_cast<std::uint64_t>(w.disk))},
                                    {"sector", number(w.sector)},
                                    {"before", w.before ? text(lowerHexBytes(*w.before)) : null},
                                    {"after", text(lowerHexBytes(w.after))}}));
        }
    }
    return array(items);
}

JsonValue filesJson(const CommandDocument& d) {
    std::vector<JsonValue> items;
    if (d.writes != nullptr) {
        for (const std::string& name : d.writes->files) items.push_back(text(name));
    }
    return array(items);
}

// The sectors of the disk whose write failed or was refused.
std::vector<std::uint64_t> failedSectorsOf(const CommandDocument& d, int disk) {
    // The log holds an entry only for disks with failures, so a disk that is not found gives an
    // empty list, which resultsJson reads as no failure.
    if (d.writes == nullptr) return {};
    const auto found = d.writes->failedSectors.find(disk);
    return found == d.writes->failedSectors.end() ? std::vector<std::uint64_t>{} : found->second;
}

JsonValue disksJson(const CommandDocument& d) {
    std::vector<JsonValue> items;
    const std::optional<Request>& request = d.command != nullptr ? d.command->request() : std::nullopt;
    if (!request) return array({});
    for (const auto& [disk, outcome] : d.command->disks()) {
        // identities has four slots, so only disks 0 to 3 pass; this check must come before the
        // index below.
        if (disk < 0 || disk >= static_cast<int>(d.identities.size())) continue;
        items.push_back(object({{"number", number(static_cast<std::uint64_t>(disk))},
                                {"drive", number(static_cast<std::uint64_t>(firstBiosDrive + disk))},
                                {"identity", identityJson(d.identities[static_cast<std::size_t>(disk)])},
                                {"results", resultsJson(*request, disk, outcome, failedSectorsOf(d, disk))}}));
    }
    return array(items);
}

} // namespace

// "changed" requires a real run and at least one recorded sector or file; a dry run reports false
// however many writes it lists.
std::string commandJson(const CommandDocument& d) {
    const bool changed = !d.dryRun && d.writes != nullptr && (!d.writes->sectors.empty() || !d.writes->files.empty());
    return object({{"schema-version", number(jsonSchemaVersion)},
                   {"command", commandObject(d)},
                   {"exit-code", JsonValue::signedNumber(d.exitCode)},
                   {"changed", boolean(changed)},
                   {"dry-run", boolean(d.dryRun)},
                   {"writes", writesJson(d)},
                   {"files", filesJson(d)},
                   {"disks", disksJson(d)}})
        .document();
}

} // namespace vardock
