// vardock --list --json: the listing as one JSON document.
#include <cstdint>
#include <string>

#include "core/json.h"
#include "disk/listed_disk.h"

namespace vardock {

namespace {

// A disk without mounts gives an empty array, not null. The texts go in as found, without the
// printableText step of the text listing.
JsonValue mountsJson(const std::vector<ListedMount>& mounts) {
    JsonValue list = JsonValue::array();
    for (const ListedMount& m : mounts) {
        list.add(JsonValue::object({{"device", JsonValue::text(m.device)}, {"mountpoint", JsonValue::text(m.mountPoint)}}));
    }
    return list;
}

// An empty array stands for a healthy GPT; diskJson puts null in its place when the disk has no
// GPT result at all.
JsonValue problemsJson(const std::vector<std::string>& problems) {
    JsonValue list = JsonValue::array();
    for (const std::string& p : problems) list.add(JsonValue::text(p));
    return list;
}

// A value of a present disk; null for an absent one.
JsonValue ifPresent(bool present, JsonValue value) { return present ? std::move(value) : JsonValue(); }

// Every key is written for every disk, so a reader never has to test for a missing one. What an
// absent disk cannot have, such as a size, becomes null, but the three flags become false. Mounts,
// model and backing file do not depend on presence and show whatever the record holds.
JsonValue diskJson(const ListedDisk& disk) {
    // A path that is bound but cannot be opened counts as absent, though its path and problem are
    // still written.
    const bool present = !disk.path.empty() && disk.problem.empty();
    return JsonValue::object({
        {"number", JsonValue::number(static_cast<std::uint64_t>(disk.number))},
        {"drive", JsonValue::number(static_cast<std::uint64_t>(128 + disk.number))},
        {"path", JsonValue::textOrNull(disk.path)},
        {"present", JsonValue::boolean(present)},
        {"problem", JsonValue::textOrNull(disk.problem)},
        {"type", ifPresent(present, JsonValue::text(disk.blockDevice ? "disk" : "file"))},
        {"size", ifPresent(present, JsonValue::number(disk.bytes))},
        {"log-sec", ifPresent(present, JsonValue::number(disk.logicalSectorSize))},
        {"pttype", ifPresent(present, JsonValue::textOrNull(disk.tableType))},
        {"gpt-problems", disk.gptProblems ? problemsJson(*disk.gptProblems) : JsonValue()},
        {"gpt-layout", disk.gptLayout != 0 ? JsonValue::number(disk.gptLayout) : JsonValue()},
        {"ro", JsonValue::boolean(present && disk.readOnly)},
        {"rm", JsonValue::boolean(present && disk.removable)},
        {"in-use", JsonValue::boolean(present && disk.inUse)},
        {"mounts", mountsJson(disk.mounts)},
        {"model", JsonValue::textOrNull(disk.model)},
        {"back-file", JsonValue::textOrNull(disk.backingFile)},
    });
}

} // namespace

// The disks keep the order of the input, and an empty input still yields a document with the
// schema version and an empty array.
std::string diskListingJson(const std::vector<ListedDisk>& disks) {
    JsonValue list = JsonValue::array();
    for (const ListedDisk& disk : disks) list.add(diskJson(disk));
    return JsonValue::object({{"schema-version", JsonValue::number(jsonSchemaVersion)}, {"disks", std::move(list)}}).document();
}

} // namespace vardock
