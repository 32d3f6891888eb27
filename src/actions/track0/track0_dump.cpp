// DT0: track 0 of a disk, or an image file, as text appended to vardock.dmp: a title, the date
// and for every sector its number, 32 content lines and a separator.
#include "actions/track0/dump_file.h"
#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_image.h"
#include "backup/reported_sector.h"
#include "core/exit.h"
#include "disk/dump_text.h"

namespace vardock {

namespace {

std::vector<SectorBuffer> readDiskForDump(Run& run, Drive drive) {
    const int count = trackSectors(run.disks, drive);
    if (count == 0) {
        printGeometryError(run, drive, "saved");
        raiseExitLevel(run, 2);
        return {};
    }
    run.screen.printLine("Dump track 0 to file for disk " + diskName(drive) + " :");
    if (!readOrReport(run, drive, 1, 2)) return {};
    return readTrack(run, drive, count);
}

// An image file of any whole number of sectors up to a full track; a longer one does not fit
// the track buffer and is refused like a file of a broken length. The length is checked before
// anything is read.
std::vector<SectorBuffer> readImageForDump(Run& run, Drive drive, const std::string& name) {
    run.screen.printLine("Dump track 0 backup to file for disk " + diskName(drive) + " :");
    std::uint64_t length = 0;
    requireFile(run.files.fileLength(name, length));
    if (length % sectorSize != 0 || length > static_cast<std::uint64_t>(trackCapacity) * sectorSize) {
        run.screen.printLine("- File " + name + " does not contain a valid track 0");
        raiseExitLevel(run, 2);
        return {};
    }
    run.screen.printLine("Reading backup...");
    std::string content;
    requireFile(run.files.readFile(name, content));
    std::vector<SectorBuffer> sectors = splitSectors(content);
    if (sectors.size() > static_cast<std::size_t>(trackCapacity)) sectors.resize(trackCapacity);
    return sectors;
}

std::string dumpText(Run& run, const std::string& title, const std::vector<SectorBuffer>& sectors) {
    const std::string lineEnd = "\r\n";
    std::string text = title + lineEnd + " " + lineEnd + "Date for track0 dump is " + dumpDate(run.clock) + lineEnd +
                       " " + lineEnd;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        text += "sector " + std::to_string(i + 1) + lineEnd;
        for (int offset = 0; offset < sectorSize; offset += 16) text += dumpLine(sectors[i], offset) + lineEnd;
        text += dumpSeparator() + lineEnd;
    }
    return text;
}

// The sector counter overwrites itself on one screen line.
void showSectorCounter(Run& run, std::size_t count) {
    for (std::size_t k = 1; k <= count; ++k) {
        const int row = run.screen.cursorRow();
        run.screen.locate(row, 1);
        run.screen.print(std::string(79, ' '));
        run.screen.locate(row, 1);
        run.screen.print("dumping sector " + std::to_string(k));
    }
    run.screen.endLine();
}

} // namespace

void dumpTrack0(Run& run, DiskSelector disk, const Source& source) {
    const Drive drive = Drive::ofDisk(disk.number());
    const bool fromFile = source.kind == SourceKind::file;
    const std::string name = trackImageName(source.fileName, drive);
    const std::vector<SectorBuffer> sectors = fromFile ? readImageForDump(run, drive, name)
                                                       : readDiskForDump(run, drive);
    if (sectors.empty()) {
        run.screen.printLine("- could not read source, no dump made");
        raiseExitLevel(run, 2);
        return;
    }

    announceDumpFile(run.files, run.screen);
    const std::string title = fromFile ? "Dump track0 backup for disk " + diskName(drive) + ", from file " + name
                                       : "Dump track0 for disk " + diskName(drive);
    // The text is written in one piece before the counter runs, so a dump file that cannot be
    // written stops the action right after the create-or-append line.
    writeDumpFile(run.files, dumpText(run, title, sectors));
    showSectorCounter(run, sectors.size());
    run.screen.printLine("Track0 dumped to file VARDOCK.DMP");
    commandReportOf(run).done(drive);
}

} // namespace vardock
