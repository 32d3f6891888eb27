#include <optional>
#include <string>

#include "actions/mbr/mbr_actions.h"
#include "actions/track0/dump_file.h"
#include "backup/mbr_source.h"
#include "core/exit.h"
#include "disk/dump_text.h"
#include "disk/partition_table.h"
#include "disk/partition_view.h"
#include "disk/sector_access.h"
#include "ui/colors.h"
#include "ui/full_screen_page.h"

namespace vardock {

namespace {

constexpr int displayRows = 50;
constexpr int dumpFirstRow = 3;
constexpr int pressKeyRow = 49;
constexpr int bytesPerDumpLine = 16;
constexpr const char* crlf = "\r\n";

// A field of the dump shown in its own colour: the volume bytes in white, the boot indicator
// of each entry in yellow. Rows and columns are those of the dump lines on the 50-line page.
struct HighlightedField {
    int row;
    int column;
    int length;
    std::uint8_t color;
};

constexpr HighlightedField highlightedFields[] = {
    {30, 31, 11, colors::bright},   // volume bytes, offsets 440-443
    {30, 49, 2, colors::emphasis},  // boot indicator of entry 1, offset 446
    {31, 49, 2, colors::emphasis},  // entry 2, offset 462
    {32, 49, 2, colors::emphasis},  // entry 3, offset 478
    {33, 49, 2, colors::emphasis},  // entry 4, offset 494
};

// The header of the dump, without the " :" that the screen adds.
std::string dumpTitle(Drive drive, const Source& source) {
    if (source.kind == SourceKind::original) return "Dump MBR for disk " + diskName(drive);
    return "Dump MBR backup for disk " + diskName(drive) + ", from " + backupPlace(source, drive);
}

// A failed query shows as 0/0/0.
std::string geometryLine(const Geometry& geometry) {
    return "Geometry values (from BIOS!) for this disk : (C/H/S) - " + std::to_string(geometry.maxCylinder) + "/" +
           std::to_string(geometry.maxHead) + "/" + std::to_string(geometry.sectorsPerTrack);
}

void displayImage(Run& run, const SectorBuffer& image, const Geometry& geometry) {
    Screen& screen = run.screen;
    screen.locate(dumpFirstRow, 1);
    for (int offset = 0; offset < sectorSize; offset += bytesPerDumpLine) screen.printLine(dumpLine(image, offset));
    screen.endLine();
    screen.printLine(geometryLine(geometry));
    screen.printLine("Partition Table Information");
    showPartitionTable(run.screen, decodePartitionTable(image), "   ");
    for (const HighlightedField& field : highlightedFields) {
        screen.recolor(field.row, field.column, field.length, field.color);
    }
    screen.locate(pressKeyRow, 1);
}

std::string dumpBlock(Run& run, const std::string& title, const SectorBuffer& image, const Geometry& geometry) {
    std::string block = title + crlf;
    block += std::string(" ") + crlf;
    block += "Date for MBR dump is " + dumpDate(run.clock) + crlf;
    block += std::string(" ") + crlf;
    for (int offset = 0; offset < sectorSize; offset += bytesPerDumpLine) block += dumpLine(image, offset) + crlf;
    block += geometryLine(geometry) + crlf;
    block += std::string("Partition Table Information") + crlf;
    block += dumpPartitionTable(decodePartitionTable(image));
    block += dumpSeparator() + crlf;
    return block;
}

void dumpImage(Run& run, const std::string& title, const SectorBuffer& image, const Geometry& geometry) {
    appendToDumpFile(run.files, run.screen, dumpBlock(run, title, image, geometry));
    run.screen.printLine("MBR dumped to file VARDOCK.DMP");
}

} // namespace

void showMbr(Run& run, DiskSelector disk, const Source& source, ShowMode mode) {
    const Drive drive = Drive::ofDisk(disk.number());
    const bool display = mode == ShowMode::display;
    const Geometry geometry = biosGeometry(run.disks, drive).value_or(Geometry{});
    // The display is a page of 50 rows; line output follows it, also in the menus.
    std::optional<FullScreenPage> page;
    if (display) page.emplace(run.screen, displayRows, AfterPage::lineOutput);
    const std::string title = dumpTitle(drive, source);
    run.screen.printLine(title + " :");
    const std::optional<SectorBuffer> image = loadMbr(run, drive, source, MbrReader::showMbr);
    if (image) {
        commandReportOf(run).mbrShown(drive, *image);
        if (display) {
            displayImage(run, *image, geometry);
            commandReportOf(run).done(drive);
        } else {
            dumpImage(run, title, *image, geometry);
            commandReportOf(run).done(drive);
        }
    }
    if (!display) return;
    run.screen.printLine("press a key");
    waitKeyToGoOn(run);
}

} // namespace vardock
