/*
 * Turns what was found about a disk into one line of text, appending comma-separated parts in a
 * fixed order and leaving out those that do not apply. The result depends on the ListedDisk alone,
 * and the table type is told from bytes the caller has already read. Paths, mount points, models
 * and backing files pass through printableText, while problem words and the table type go in as
 * they are.
 */
#include "disk/listed_disk.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/printable_text.h"

namespace vardock {

std::string readableSize(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    std::size_t unit = 0;
    std::uint64_t scale = 1;
    while (unit + 1 < std::size(units) && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    // Whole units and remainder are multiplied by ten separately, so bytes * 10, which could
    // overflow, is never formed; scale / 2 rounds to the nearest tenth. For 1536 bytes, scale is
    // 1024 and tenths is 10 + (5120 + 512) / 1024 = 15, shown as "1.5 KiB".
    const std::uint64_t tenths = bytes / scale * 10 + ((bytes % scale) * 10 + scale / 2) / scale;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

namespace {

bool named(const std::vector<std::string>& problems, const std::string& problem) {
    return std::find(problems.begin(), problems.end(), problem) != problems.end();
}

// " ok", or the problems, one word each; a GPT that lost both its protective MBR and its
// primary is " backup-only".
std::string gptHealth(const std::vector<std::string>& problems) {
    if (problems.empty()) return " ok";
    const bool backupOnly = named(problems, "primary-damaged") && named(problems, "protective-missing");
    std::string health = backupOnly ? " backup-only" : "";
    for (const std::string& p : problems) {
        if (!backupOnly || (p != "primary-damaged" && p != "protective-missing")) health += " " + p;
    }
    return health;
}

} // namespace

std::string listingLine(const ListedDisk& disk) {
    std::string line = "disk " + std::to_string(disk.number) + " (drive " + std::to_string(128 + disk.number) + "): ";
    // Without a path no other field is looked at; with a problem, only the path and the problem
    // are shown.
    if (disk.path.empty()) return line + "absent";
    line += printableText(disk.path);
    if (!disk.problem.empty()) return line + ", absent (" + disk.problem + ")";
    line += ", " + (disk.unboundLoop ? std::string("no backing file") : readableSize(disk.bytes));
    if (!disk.blockDevice) line += ", image file";
    line += ", logical sectors of " + std::to_string(disk.logicalSectorSize) + " bytes";
    if (!disk.tableType.empty()) line += ", table " + disk.tableType;
    // A set but empty list prints "gpt ok", an unset one prints nothing, so the two must stay
    // distinct.
    if (disk.gptProblems) line += ", gpt" + gptHealth(*disk.gptProblems);
    // An image file is listed with 512-byte sectors whatever the disk it copies had.
    if (!disk.blockDevice && disk.gptLayout > 512) line += ", gpt layout " + std::to_string(disk.gptLayout);
    if (disk.readOnly) line += ", read-only";
    if (disk.removable) line += ", removable";
    if (disk.inUse) line += ", in use";
    for (const ListedMount& m : disk.mounts) line += ", " + printableText(m.device) + " mounted on " + printableText(m.mountPoint);
    if (!disk.model.empty()) line += ", model " + printableText(disk.model);
    if (!disk.backingFile.empty()) line += ", backing file " + printableText(disk.backingFile);
    return line;
}

std::string tableTypeOf(const std::uint8_t* firstSector, const std::uint8_t* headerSector) {
    // The GPT header is tested first because a protective MBR also ends in 55h AAh and would pass
    // for "dos".
    if (std::memcmp(headerSector, "EFI PART", 8) == 0) return "gpt";
    if (firstSector[510] == 0x55 && firstSector[511] == 0xAA) return "dos";
    return "none";
}

std::string listingText(const std::vector<ListedDisk>& disks) {
    std::string text;
    for (const ListedDisk& disk : disks) text += listingLine(disk) + "\n";
    return text;
}

} // namespace vardock
