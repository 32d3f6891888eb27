// vardock --list --json: the listing as one JSON document.
#include <cstdint>
#include <string>

#include "core/printable_text.h"
#include "core/text.h"
#include "disk/listed_disk.h"

namespace vardock {

namespace {

std::string jsonStringOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string mountsJson(const std::vector<ListedMount>& mounts) {
    std::string out = "[";
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (i > 0) out += ", ";
        out += "{\"device\": " + jsonString(mounts[i].device) + ", \"mountpoint\": " +
               jsonString(mounts[i].mountPoint) + "}";
    }
    return out + "]";
}

std::string problemsJson(const std::vector<std::string>& problems) {
    std::string out = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) out += (i > 0 ? ", " : "") + jsonString(problems[i]);
    return out + "]";
}

std::string diskJson(const ListedDisk& disk) {
    const bool present = !disk.path.empty() && disk.problem.empty();
    std::string out = "      {\n";
    const auto field = [&out](const char* key, const std::string& value, bool last = false) {
        out += std::string("         \"") + key + "\": " + value + (last ? "\n" : ",\n");
    };
    field("number", std::to_string(disk.number));
    field("drive", std::to_string(128 + disk.number));
    field("path", jsonStringOrNull(disk.path));
    field("present", jsonBool(present));
    field("problem", jsonStringOrNull(disk.problem));
    field("type", present ? (disk.blockDevice ? "\"disk\"" : "\"file\"") : "null");
    field("size", present ? std::to_string(disk.bytes) : "null");
    field("log-sec", present ? std::to_string(disk.logicalSectorSize) : "null");
    field("pttype", present ? jsonStringOrNull(disk.tableType) : "null");
    field("gpt-problems", disk.gptProblems ? problemsJson(*disk.gptProblems) : "null");
    field("gpt-layout", disk.gptLayout != 0 ? std::to_string(disk.gptLayout) : "null");
    field("ro", jsonBool(present && disk.readOnly));
    field("rm", jsonBool(present && disk.removable));
    field("in-use", jsonBool(present && disk.inUse));
    field("mounts", mountsJson(disk.mounts));
    field("model", jsonStringOrNull(disk.model));
    field("back-file", jsonStringOrNull(disk.backingFile), true);
    return out + "      }";
}

} // namespace

std::string jsonString(const std::string& bytes) {
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<std::uint8_t>(bytes[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00" + hexByte(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = utf8SequenceLength(bytes, at); length > 0) {
            out += bytes.substr(at, length);
            at += length;
            continue;
        } else {
            out += "\\\\x" + hexByte(c);
        }
        ++at;
    }
    return out + "\"";
}

std::string diskListingJson(const std::vector<ListedDisk>& disks) {
    std::string out = "{\n   \"schema-version\": " + std::to_string(jsonSchemaVersion) + ",\n   \"disks\": [\n";
    for (std::size_t i = 0; i < disks.size(); ++i) out += diskJson(disks[i]) + (i + 1 < disks.size() ? ",\n" : "\n");
    return out + "   ]\n}\n";
}

} // namespace vardock
