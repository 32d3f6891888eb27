/*
 * Renders a decoded partition table twice over, on a Screen and as text. One list of columns
 * drives both: showPartitionTable moves the cursor to each column, while dumpPartitionTable turns
 * the distances between columns into padding. Both then encode the table again for the raw bytes,
 * so these follow the decoded fields and not a sector read earlier.
 */
#include "disk/partition_view.h"

#include <array>

#include "core/text.h"
#include "disk/sector_access.h"
#include "ui/colors.h"

namespace vardock {

namespace {

// Screen columns (from 1) of the ten fields, in the order they are shown.
struct FieldColumn {
    // Must rise from one field to the next, since the dump subtracts neighbouring columns to get
    // its widths.
    int column;
    std::uint32_t PartitionEntry::*field;
};

// The display order, not the byte order: the type moves up to second place and cylinders stand
// before heads.
constexpr std::array<FieldColumn, 10> fieldColumns = {{
    {10, &PartitionEntry::bootIndicator},
    {15, &PartitionEntry::partitionType},
    {20, &PartitionEntry::startCylinder},
    {25, &PartitionEntry::startHead},
    {30, &PartitionEntry::startSector},
    {35, &PartitionEntry::endCylinder},
    {40, &PartitionEntry::endHead},
    {45, &PartitionEntry::endSector},
    {50, &PartitionEntry::lbaStart},
    {62, &PartitionEntry::lbaLength},
}};

// Follows the title on the same row, so the captions stand over their columns when the title has
// three characters.
constexpr const char* screenCaptions =
    "      ACT  TYPE START-C/H/S    END----C/H/S   LBA-start   LBA-length        ";
// Three more leading spaces stand in for the title, which the dump does not have.
constexpr const char* dumpCaptions =
    "         ACT  TYPE START-C/H/S    END----C/H/S   LBA-start   LBA-length";
constexpr const char* rawBytesCaption = "         Partition table as shown in MBR :";
constexpr const char* lineEnd = "\r\n";

// The type in two hexadecimal digits, every other field in decimal.
std::string fieldText(const PartitionEntry& entry, const FieldColumn& f) {
    const std::uint32_t value = entry.*f.field;
    // The field is recognised by its member pointer, so the list needs no separate format flag.
    if (f.field == &PartitionEntry::partitionType) return hexByte(static_cast<std::uint8_t>(value));
    return std::to_string(value);
}

// With the space its callers add, the label of entries 1 to 4 takes nine characters, which puts
// the dump's first field at column 10 without padding.
std::string entryLabel(std::size_t index) { return "Entry " + std::to_string(index + 1) + ":"; }

std::string rawBytes(const std::string& entryBytes) {
    std::string text;
    for (char byte : entryBytes) text += " " + hexByte(static_cast<std::uint8_t>(byte));
    return text;
}

// A text that fills the width or exceeds it is returned uncut, without a gap; the test also keeps
// the subtraction from wrapping below zero.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

} // namespace

void showPartitionTable(Screen& screen, const PartitionTable& table, const std::string& title) {
    screen.setAttribute(colors::tableTitle);
    screen.print(title);
    screen.setAttribute(colors::bar);
    screen.print(screenCaptions);
    screen.setAttribute(colors::normal);
    screen.endLine();
    for (std::size_t i = 0; i < table.size(); ++i) {
        screen.print(entryLabel(i) + " ");
        for (const FieldColumn& f : fieldColumns) {
            screen.locate(screen.cursorRow(), f.column);
            screen.print(fieldText(table[i], f));
        }
        screen.endLine();
    }
    // Encoding keeps the low byte of a one-byte field: a boot indicator of 300 shows as 300 above
    // but as 2Ch here.
    const EncodedEntries entries = encodePartitionTable(table);
    screen.printLine(rawBytesCaption);
    for (std::size_t i = 0; i < entries.size(); ++i) screen.printLine(entryLabel(i) + rawBytes(entries[i]));
}

std::string dumpPartitionTable(const PartitionTable& table) {
    std::string text = std::string(dumpCaptions) + lineEnd;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PartitionEntry& e = table[i];
        std::string line = entryLabel(i) + " ";
        // Each field fills the room up to the next field's column; the last one is unpadded.
        for (std::size_t f = 0; f + 1 < fieldColumns.size(); ++f) {
            // For example 15 - 10 = 5 characters for the boot indicator and 62 - 50 = 12 for the
            // LBA start.
            const auto width = static_cast<std::size_t>(fieldColumns[f + 1].column - fieldColumns[f].column);
            line += padded(fieldText(e, fieldColumns[f]), width);
        }
        line += fieldText(e, fieldColumns.back());
        text += line + lineEnd;
    }
    const EncodedEntries entries = encodePartitionTable(table);
    text += std::string(rawBytesCaption) + lineEnd;
    for (std::size_t i = 0; i < entries.size(); ++i) text += entryLabel(i) + rawBytes(entries[i]) + " " + lineEnd;
    return text;
}

} // namespace vardock
