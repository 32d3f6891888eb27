#pragma once
// The MBR actions, called by the command table with the fields of a validated request.
#include <cstdint>
#include <string>
#include <vector>

#include "core/request.h"
#include "core/run.h"

namespace vardock {

void backupMbr(Run& run, DiskSelector disk, const Source& target);
void restoreMbr(Run& run, DiskSelector disk, const Source& source);
void verifyMbr(Run& run, DiskSelector disk, const Source& source);
void checkBackupSectors(Run& run, DiskSelector disk);
void listBackupSectors(Run& run, DiskSelector disk);
void clearBackupSectors(Run& run, DiskSelector disk);
void newBlankBackupFile(Run& run, DiskSelector disk, const std::string& fileName);

// display shows the image on the 80x50 screen, dump appends it to vardock.dmp.
enum class ShowMode { display, dump };

void showMbr(Run& run, DiskSelector disk, const Source& source, ShowMode mode);

enum class MbrEdit { WPE, BPT, WBC, RBC, ZVB };

void applyMbrEdit(Run& run, MbrEdit edit, DiskSelector disk, const Source& source);
// PTM: the changes in their order on the MBR or a backup.
void changePartitionAttributes(Run& run, DiskSelector disk, const Source& source,
                               const std::vector<AttributeChange>& changes);

void restoreVolumeBytes(Run& run, DiskSelector disk, const Source& source);
void writeSignature(Run& run, DiskSelector disk);

} // namespace vardock
