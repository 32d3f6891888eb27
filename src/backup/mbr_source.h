#pragma once
// The MBR image a command works on, loaded from and stored to where the command names it: the
// MBR on the disk, a backup in a spare sector of track 0, or a backup file. The commands report
// a missing image in a few different words and at different exit levels; those differences are
// kept on purpose (scripts read the messages and the levels) and are all listed in one table
// in mbr_source.cpp.
#include <cstdint>
#include <optional>
#include <string>

#include "core/drive.h"
#include "core/request.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// The commands that load an MBR image; each has its own row in the table of failure reports.
enum class MbrReader {
    backupMbr,           // BCK: the disk's MBR
    restoreMbr,          // RST: a backup
    verifyMbr,           // VFY: a backup, then the disk's MBR
    mbrEdit,             // WPE, BPT, WBC, RBC, ZVB, PTM: the disk's MBR or a backup
    tableEditor,         // EPT: the disk's MBR or a backup
    showMbr,             // DSP, DMP: the disk's MBR or a backup
    restoreVolumeBytes,  // RVB: a backup, then the disk's MBR
    writeSignature,      // 55AA: the disk's MBR
};

// The MBR on the disk itself.
inline Source diskMbr() { return Source{}; }

// "sector 5" or "file MBR_BACK.128": a backup as the messages name it.
std::string backupPlace(const Source& source, Drive drive);

// The MBR on the disk, or a backup validated and with 55h AAh in place of its marker; nullopt,
// with the failure reported as the reader reports it, when there is none.
std::optional<SectorBuffer> loadMbr(Run& run, Drive drive, const Source& source, MbrReader reader);

// When a backup file was made from another disk, its disk identifier (bytes 440-443) and the
// disk's own both set and different: one warning, apart from the screen, naming both. The
// backup is used all the same; the undo journal is the way back.
void warnOfAnotherDisk(Run& run, Drive drive, const Source& source, const SectorBuffer& backup, const SectorBuffer& disk);
// The same before the disk's MBR is replaced: it is read only when the backup names a disk, and
// one that cannot be read says nothing.
void warnOfAnotherDisk(Run& run, Drive drive, const Source& source, const SectorBuffer& backup);

// Writes the image to the disk's MBR, or as a backup to its spare sector ("Target is sector"
// and the result line) or file (verified); false, reported, when it is not written. A disk that
// does not take the MBR is exit level 3, a backup not written level 2.
bool storeMbr(Run& run, Drive drive, const Source& source, const SectorBuffer& image);

} // namespace vardock
