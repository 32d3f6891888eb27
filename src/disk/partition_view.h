#pragma once
// Two renderings of a decoded partition table: on the screen (the MBR display and the
// partition-table editor) and as text lines for vardock.dmp. Both show the ten fields of the
// four entries in columns, then the sixteen bytes of every entry as the encoder produces them,
// which in the editor are the bytes a save would write.
#include <string>

#include "disk/partition_table.h"
#include "ui/screen.h"

namespace vardock {

// At the cursor: the title in light cyan on blue and the column captions in grey on blue
// (a 79-column bar with a three-character title), then in grey on black one line per entry
// with every field at its fixed column, "         Partition table as shown in MBR :" and one
// line of raw bytes per entry.
void showPartitionTable(Screen& screen, const PartitionTable& table, const std::string& title);

// The same ten lines as text for the dump file, each ended by CR LF: padding in place of
// cursor positioning, and a space after the last raw byte of each entry line.
std::string dumpPartitionTable(const PartitionTable& table);

} // namespace vardock
