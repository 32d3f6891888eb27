#pragma once
// A command as both front ends hand it to validation and dispatch: the command, the disks it
// works on, the MBR or backup it reads or writes, and the attribute pairs of PTM.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardock {

// One value per command of the command table, plus the help page and "no known command".
enum class Command {
    none,
    help,
    backupMbr,
    restoreMbr,
    verifyMbr,
    checkSectors,
    listSectors,
    clearSectors,
    saveTrack0,
    restoreTrack0,
    verifyTrack0,
    wipeTrack0,
    cleanTrack0,
    dumpTrack0,
    newBackupFile,
    displayMbr,
    dumpMbr,
    wipeMbr,
    blankTable,
    blankBootCode,
    refreshBootCode,
    zapVolumeBytes,
    restoreVolumeBytes,
    writeSignature,
    editTable,
    changeAttributes,
};

// Disk 0 to 3, or every present disk.
class DiskSelector {
public:
    static DiskSelector disk(int number) { return DiskSelector(number); }
    static DiskSelector all() { return DiskSelector(allDisks); }
    // The selector a one-character text names ("0" to "3", "A"); none for any other text.
    static std::optional<DiskSelector> fromText(std::string_view text) {
        if (text == "A") return all();
        if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') return disk(text[0] - '0');
        return std::nullopt;
    }

    bool isAll() const { return number_ == allDisks; }
    // The disk number 0 to 3; only for a selector that is not all.
    int number() const { return number_; }
    // "0" to "3", or "A", as messages and the command line spell it.
    std::string text() const { return isAll() ? "A" : std::string(1, static_cast<char>('0' + number_)); }
    bool operator==(const DiskSelector&) const = default;

private:
    static constexpr int allDisks = 4;
    explicit DiskSelector(int number) : number_(number) {}
    int number_;
};

// Where an MBR image comes from or goes to.
enum class SourceKind {
    original,     // the MBR on the disk itself
    spareSector,  // a backup sector of track 0
    file,         // a backup or track 0 file
};

// The source or target of a command. A spare sector 0 is "auto-select" for a backup. The
// command line may leave a file name beside a spare sector (/FIL:X /SEC); it has no use then,
// but validation still checks its characters.
struct Source {
    SourceKind kind = SourceKind::original;
    std::uint8_t sector = 0;
    std::string fileName;
    bool operator==(const Source&) const = default;
};

// What a change of PTM does to the attributes of a partition-table entry.
enum class AttributeAction { activate, deactivate, hide, unhide, zap };

// One attribute pair of PTM: "H2" hides entry 2.
struct AttributeChange {
    AttributeAction action;
    int entry;  // 1 to 4
    bool operator==(const AttributeChange&) const = default;
};

struct Request {
    Command command = Command::none;
    // Empty when /DSK: is missing or names no disk selector.
    std::optional<DiskSelector> disk;
    Source source;
    // The letter/digit pairs of PTM as given, for example "A1H2": validation tells what is
    // wrong with them in words of the text (parseAttributePairs reads them).
    std::string attributePairs;
    bool operator==(const Request&) const = default;
};

} // namespace vardock
