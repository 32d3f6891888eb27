#include <cmath>
#include <cstdint>

#include "core/exit.h"
#include "core/numeric_value.h"
#include "disk/sector_access.h"
#include "editor/editor.h"
#include "editor/editor_screen.h"
#include "ui/colors.h"

namespace vardock {

namespace {

inline constexpr std::int64_t largestLba = 2147483647;
// "Entry n": the label at the start of an entry's row, lit up with the field being asked.
inline constexpr int entryLabelWidth = 7;

// One field of an entry as the user is asked for it.
struct EntryField {
    const char* promptSuffix;
    std::uint32_t PartitionEntry::*value;
    int column;  // the field's cell in the entry's row of the "new" table
    int width;
    int maxLength;
    bool hexadecimal;
    bool activeFlag;  // accepted values 0 and 128 only
    double lowest;
    double highest;
    bool chs;  // a cylinder, head or sector value
    const char* refusal;
};

constexpr EntryField chsFields[] = {
    {", Partition Active (dec) ", &PartitionEntry::bootIndicator, 10, 3, 3, false, true, 0, 128, false,
     "Invalid entry for Partition Active value (must be 0 or 128). press a key"},
    {", Partition Type (hex) ", &PartitionEntry::partitionType, 15, 2, 2, true, false, 0, 255, false,
     "Invalid entry for Partition Type value. press a key"},
    {", Start Cylinder (dec) ", &PartitionEntry::startCylinder, 20, 5, 5, false, false, 0, 99999, true,
     "Invalid entry for Start Cylinder value. press a key"},
    {", Start Head (dec) ", &PartitionEntry::startHead, 25, 3, 3, false, false, 0, 254, true,
     "Invalid entry for Start Head value. press a key"},
    {", Start Sector (dec) ", &PartitionEntry::startSector, 30, 2, 2, false, false, 0, 63, true,
     "Invalid entry for Start Sector value. press a key"},
    {", End Cylinder (dec) ", &PartitionEntry::endCylinder, 35, 5, 5, false, false, 0, 99999, true,
     "Invalid entry for End Cylinder value. press a key"},
    {", End Head (dec) ", &PartitionEntry::endHead, 40, 3, 3, false, false, 0, 254, true,
     "Invalid entry for End Head value. press a key"},
    {", End Sector (dec) ", &PartitionEntry::endSector, 45, 2, 2, false, false, 0, 63, true,
     "Invalid entry for End Sector value. press a key"},
};

constexpr EntryField lbaStartField = {", LBA Start (dec) ", &PartitionEntry::lbaStart, 50, 10, 10, false, false,
                                      0, static_cast<double>(largestLba), false,
                                      "Invalid entry for LBA Start value. press a key"};
constexpr EntryField lbaLengthField = {", LBA Length (dec) ", &PartitionEntry::lbaLength, 62, 10, 10, false, false,
                                       0, static_cast<double>(largestLba), false,
                                       "Invalid entry for LBA Length value. press a key"};

// The range test, made on the value as read, before it becomes an integer.
bool accepted(const EntryField& field, double value) {
    if (field.activeFlag) return value == 0.0 || value == 128.0;
    return value >= field.lowest && value <= field.highest;
}

void highlightField(Run& run, int n, const EntryField& field) {
    run.screen.recolor(newEntryRow(n), 1, entryLabelWidth, colors::bright);
    run.screen.recolor(newEntryRow(n), field.column, field.width, colors::bright);
}

// Asks until the answer is empty or accepted. Returns true when the field took a new value.
bool askField(Run& run, PartitionTable& table, int n, const EntryField& field) {
    PartitionEntry& entry = table[static_cast<std::size_t>(n - 1)];
    const std::string prompt = "Entry " + std::to_string(n) + field.promptSuffix + "\x10";
    highlightField(run, n, field);
    bool changed = false;
    for (;;) {
        clearMessageRow(run, messageWidth);
        const std::string answer =
            lineInput(run.screen, run.keyboard, prompt, field.maxLength, OnEsc::giveEmpty, editorMessageRow, 1);
        if (answer.empty()) break;
        const double value = numericValue(field.hexadecimal ? "&h" + answer : answer);
        if (accepted(field, value)) {
            entry.*field.value = static_cast<std::uint32_t>(std::nearbyint(value));
            changed = true;
            break;
        }
        showMessage(run, field.refusal);
        waitKey(run);
    }
    showNewTable(run, table);
    return changed;
}

// A computed LBA value outside 0 to 2147483647 is replaced by 2147483647 after the warning.
std::uint32_t checkedLba(Run& run, std::int64_t value, const char* warning) {
    if (value >= 0 && value <= largestLba) return static_cast<std::uint32_t>(value);
    showMessage(run, warning);
    waitKey(run);
    return static_cast<std::uint32_t>(largestLba);
}

// The geometry limits as unsigned values: a negative custom value never cuts anything back.
std::uint32_t unsignedLimit(std::int16_t limit) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(limit)); }

void cutBack(std::uint32_t& value, std::int16_t limit) {
    if (value > unsignedLimit(limit)) value = unsignedLimit(limit);
}

// The entry's LBA values from its CHS values with the geometry, exact in 64 bits; then the
// CHS values cut back to the geometry, so that an entry beyond the CHS range keeps its true
// LBA position and the highest CHS address.
void computeLbaFromChs(Run& run, PartitionTable& table, int n, const Geometry& geometry) {
    PartitionEntry& e = table[static_cast<std::size_t>(n - 1)];
    const std::int64_t start = chsToLba(geometry, Chs{e.startCylinder, e.startHead, e.startSector});
    const std::int64_t end = chsToLba(geometry, Chs{e.endCylinder, e.endHead, e.endSector});
    e.lbaStart = checkedLba(run, start, "LBA Start value too high, DO NOT SAVE. press a key");
    e.lbaLength = checkedLba(run, end - start + 1, "LBA Length value too high, DO NOT SAVE. press a key");
    cutBack(e.startCylinder, geometry.maxCylinder);
    cutBack(e.endCylinder, geometry.maxCylinder);
    cutBack(e.startHead, geometry.maxHead);
    cutBack(e.endHead, geometry.maxHead);
    cutBack(e.startSector, geometry.sectorsPerTrack);
    cutBack(e.endSector, geometry.sectorsPerTrack);
    showNewTable(run, table);
    run.screen.recolor(newEntryRow(n), lbaStartField.column, lbaStartField.width, colors::bright);
    run.screen.recolor(newEntryRow(n), lbaLengthField.column, lbaLengthField.width, colors::bright);
}

} // namespace

void editEntry(Run& run, PartitionTable& table, int n, const Geometry& geometry) {
    bool chsChanged = false;
    for (const EntryField& field : chsFields) {
        if (askField(run, table, n, field) && field.chs) chsChanged = true;
    }
    if (chsChanged) computeLbaFromChs(run, table, n, geometry);
    askField(run, table, n, lbaStartField);
    askField(run, table, n, lbaLengthField);
    showNewTable(run, table);
    clearMessageRow(run, messageWidth);
}

} // namespace vardock
