#include "editor/editor.h"

#include <cmath>
#include <optional>

#include "backup/mbr_source.h"
#include "core/exit.h"
#include "core/numeric_value.h"
#include "disk/sector_access.h"
#include "editor/editor_screen.h"
#include "ui/colors.h"
#include "ui/cp437.h"
#include "ui/full_screen_page.h"

namespace vardock {

namespace {

constexpr const char* keyLine =
    "[Esc] quit / [S] save / [R] reset / [B] blank / [G] cust.Geo / [1-8] edit entry";

// The geometry of the LBA calculations: the BIOS's, asked again before every key, or the head
// and sector values typed after key G. A typed geometry keeps the BIOS's highest cylinder.
struct EditorGeometry {
    Geometry bios;
    std::optional<Geometry> custom;
    const Geometry& inForce() const { return custom ? *custom : bios; }
};

void showGeometryLine(Screen& s, const EditorGeometry& geometry) {
    const Geometry& g = geometry.inForce();
    s.locate(geometryRow, 1);
    s.print(std::string(fullMessageWidth, ' '));
    s.locate(geometryRow, 1);
    s.printLine("Geometry values used for LBA calculations : Heads - " + std::to_string(g.maxHead) +
                ", Sectors - " + std::to_string(g.sectorsPerTrack) + " " + (geometry.custom ? "(CUST)" : "(BIOS)"));
}

// A typed geometry value: the nearest integer; one that does not fit is a numeric overflow.
std::int16_t geometryValue(const std::string& answer) {
    const double value = std::nearbyint(numericValue(answer));
    if (!(value >= -32768.0 && value <= 32767.0)) raiseRuntimeFailure(failureOverflow);
    return static_cast<std::int16_t>(value);
}

std::int16_t askGeometryValue(Run& run, const std::string& prompt, int maxLength) {
    clearMessageRow(run, fullMessageWidth);
    return geometryValue(lineInput(run.screen, run.keyboard, prompt, maxLength, OnEsc::giveEmpty, editorMessageRow, 1));
}

// Key G: custom head and sector values for the LBA calculations, or back to the BIOS values.
void switchGeometry(Run& run, EditorGeometry& geometry) {
    if (!geometry.custom) {
        Geometry typed = geometry.bios;
        typed.maxHead = askGeometryValue(run, "Enter custom Head value \x10", 3);
        typed.sectorsPerTrack = askGeometryValue(run, "Enter custom Sector value \x10", 2);
        geometry.custom = typed;
        showMessage(run, "Now using custom Head/Cyl values for LBA calculations", fullMessageWidth);
    } else {
        geometry.custom.reset();
        showMessage(run, "Now using BIOS Head/Cyl values for LBA calculations", fullMessageWidth);
    }
}

void drawEditor(Run& run, const PartitionTable& table) {
    Screen& s = run.screen;
    s.locate(currentTableRow, 1);
    showPartitionTable(run.screen, table, "cur");
    s.printColored(keyLine, colors::keyLine);
    s.endLine();
    showPartitionTable(run.screen, table, "new");
}

} // namespace

bool runTableEditor(Run& run, SectorBuffer& image, Drive drive) {
    Screen& s = run.screen;
    PartitionTable work = decodePartitionTable(image);
    drawEditor(run, work);
    bool saved = false;
    EditorGeometry geometry;
    for (bool done = false; !done;) {
        geometry.bios = biosGeometry(run.disks, drive).value_or(Geometry{});
        showGeometryLine(s, geometry);
        s.locate(editorMessageRow, 1);
        s.flush();
        const Key key = run.keyboard.nextKey();
        if (key.size() != 1) continue;
        const char k = upperCase(key[0]);
        if (k >= '1' && k <= '4') {
            editEntry(run, work, k - '0', geometry.inForce());
        } else if (k >= '5' && k <= '8') {
            const int n = k - '4';
            work[static_cast<std::size_t>(n - 1)] = PartitionEntry{};
            showNewTable(run, work);
            showMessage(run, "Partition Table entry " + std::to_string(n) + " blanked");
        } else if (k == 'S') {
            replacePartitionTable(image, encodePartitionTable(work));
            saved = true;
            done = true;
        } else if (k == 'R') {
            work = decodePartitionTable(image);
            showNewTable(run, work);
            showMessage(run, "Partition Table Reset to original values");
        } else if (k == 'B') {
            work = PartitionTable{};
            showNewTable(run, work);
            showMessage(run, "Partition Table Blanked");
        } else if (k == 'G') {
            switchGeometry(run, geometry);
        } else if (k == keyEsc) {
            done = true;
        }
    }
    // The result line follows on the message row; no remains of a message may stay behind it.
    clearMessageRow(run, fullMessageWidth);
    return saved;
}

namespace {

void editMbr(Run& run, Drive drive) {
    Screen& s = run.screen;
    const std::string disk = diskName(drive);
    s.printLine("Edit MBR Partition Table for disk " + disk + " :");
    std::optional<SectorBuffer> mbr = loadMbr(run, drive, diskMbr(), MbrReader::tableEditor);
    if (!mbr) return;
    if (!runTableEditor(run, *mbr, drive)) {
        s.printLine("Changes NOT saved to MBR for disk " + disk);
        return;
    }
    if (!storeMbr(run, drive, diskMbr(), *mbr)) return;
    s.printLine("Changes saved to MBR for disk " + disk);
}

// Edits the backup in a spare sector or in a backup file; what was saved goes back where it
// came from.
void editBackup(Run& run, Drive drive, const Source& source) {
    Screen& s = run.screen;
    const std::string disk = diskName(drive);
    const std::string place = backupPlace(source, drive);
    // The header is shorter for a file, whose name makes the line longer; kept as it has always read.
    const std::string title =
        source.kind == SourceKind::spareSector ? "Edit MBR Partition Table" : "Edit MBR Part. Table";
    s.printLine(title + " from backup for disk " + disk + ", from " + place + " :");
    std::optional<SectorBuffer> image = loadMbr(run, drive, source, MbrReader::tableEditor);
    if (!image) return;
    if (!runTableEditor(run, *image, drive)) {
        s.printLine("Changes NOT saved to MBR backup for disk " + disk + ", to " + place);
        return;
    }
    // Unlike the other commands, the editor says "saved" before the backup is written.
    s.printLine("Changes saved to MBR backup for disk " + disk + ", to " + place);
    storeMbr(run, drive, source, *image);
}

} // namespace

void editPartitionTable(Run& run, DiskSelector disk, const Source& source) {
    const Drive drive = Drive::ofDisk(disk.number());
    // The previous presentation comes back however the editor is left.
    const FullScreenPage page(run.screen);
    if (source.kind != SourceKind::original) {
        editBackup(run, drive, source);
    } else {
        editMbr(run, drive);
    }
}

} // namespace vardock
