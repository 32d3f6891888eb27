#pragma once
#include <cstdint>
#include <string>

#include "core/drive.h"
#include "core/request.h"
#include "core/run.h"
#include "disk/partition_table.h"

namespace vardock {

// EPT: the full-screen partition-table editor on the MBR, a backup sector or a backup file.
void editPartitionTable(Run& run, DiskSelector disk, const Source& source);

// Draws the editor screen below the heading and runs its one-key command loop on a working
// copy of the image's table. Returns true when the user saved with S; only then the image
// holds the new table (bytes 446-509), every other byte as it was.
bool runTableEditor(Run& run, SectorBuffer& image, Drive drive);

// Walks the user through the ten fields of entry n (1-4) of the table shown under "new" on
// rows 15 to 24, with the range test of each field; computes the entry's LBA values from its
// CHS values with the geometry when any of them was entered, and cuts the CHS values back to
// the geometry.
void editEntry(Run& run, PartitionTable& table, int n, const Geometry& geometry);

} // namespace vardock
