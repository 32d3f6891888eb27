#pragma once
// The rows of the editor screen and the drawing steps that the command loop and the entry
// editing share.
#include <string>

#include "core/run.h"
#include "disk/partition_table.h"
#include "disk/partition_view.h"
#include "ui/line_input.h"

namespace vardock {

inline constexpr int geometryRow = 3;
inline constexpr int currentTableRow = 4;
inline constexpr int keyLineRow = 14;
inline constexpr int newTableRow = 15;
inline constexpr int editorMessageRow = 25;
// Entry n of the "new" table is shown on this row.
inline constexpr int newEntryRow(int n) { return newTableRow + n; }

// Messages and prompts blank 75 columns of the message row; geometry prompts and notices 79.
inline constexpr int messageWidth = 75;
inline constexpr int fullMessageWidth = 79;

inline constexpr int lowerTableWidth = 79;

// Blanks the rows of the lower table, up to the message row (79 columns), and puts the cursor
// at the start of its first row.
inline void clearLowerTable(Screen& s) {
    for (int row = newTableRow; row < editorMessageRow; ++row) {
        s.locate(row, 1);
        s.print(std::string(lowerTableWidth, ' '));
    }
    s.locate(newTableRow, 1);
}

// Redraws the lower table from the working table.
inline void showNewTable(Run& run, const PartitionTable& table) {
    clearLowerTable(run.screen);
    showPartitionTable(run.screen, table, "new");
}

// Blanks the first columns of the message row and puts the cursor at its start.
inline void clearMessageRow(Run& run, int width) {
    run.screen.locate(editorMessageRow, 1);
    run.screen.print(std::string(static_cast<std::size_t>(width), ' '));
    run.screen.locate(editorMessageRow, 1);
}

// A message on the message row, without a line end; the cursor goes back to column 1.
inline void showMessage(Run& run, const std::string& text, int width = messageWidth) {
    clearMessageRow(run, width);
    run.screen.print(text);
    run.screen.locate(editorMessageRow, 1);
}

} // namespace vardock
