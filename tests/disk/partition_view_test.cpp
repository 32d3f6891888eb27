/*
 * Checks that a decoded partition table is shown in the same columns on the screen and in a text
 * dump, first as decimal fields and then as raw bytes. One sample table and its expected rows
 * serve both outputs, so a change of layout has to be made in both. The screen tests also follow
 * the colours and the place where the cursor is left.
 */
#include "disk/partition_view.h"

#include <gtest/gtest.h>

#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::TestRig;
using testing::byteString;

// Entry 1 a typical active FAT32 entry, entry 2 empty, entry 3 of type 0Ch at the CHS limits,
// entry 4 a protective entry with the full 32-bit length.
PartitionTable sampleTable() {
    // Built in disk order: 446 bytes before the table, four entries of 16 and the signature, 512
    // bytes in all.
    SectorBuffer image(446, '\0');
    image += byteString({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0xC1, 0x5F, 0x9C, 0x02});
    image += std::string(16, '\0');
    image += byteString({0x00, 0x0F, 0xFF, 0xFF, 0x0C, 0xFE, 0xFF, 0xFF, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00});
    image += byteString({0x00, 0x00, 0x02, 0x00, 0xEE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    image += "\x55\xAA";
    return decodePartitionTable(image);
}

// Positions are shown as cylinder, head, sector, though the bytes store the head first: 0F FF FF
// in entry 3 becomes 1023 15 63. The type stays in hex, while its start 00 10 00 00 is shown as
// 4096.
const std::vector<std::string> sampleEntryRows = {
    "Entry 1: 128  07   0    1    1    1023 254  63   63          43802561",
    "Entry 2: 0    00   0    0    0    0    0    0    0           0",
    "Entry 3: 0    0C   1023 15   63   1023 254  63   4096        8192",
    "Entry 4: 0    EE   0    0    2    1023 255  63   1           4294967295",
};

const std::vector<std::string> sampleRawRows = {
    "         Partition table as shown in MBR :",
    "Entry 1: 80 01 01 00 07 FE FF FF 3F 00 00 00 C1 5F 9C 02",
    "Entry 2: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "Entry 3: 00 0F FF FF 0C FE FF FF 00 10 00 00 00 20 00 00",
    "Entry 4: 00 00 02 00 EE FF FF FF 01 00 00 00 FF FF FF FF",
};

TEST(ShowPartitionTable, PrintsTheColumnsAndTheRawBytesRowByRow) {
    TestRig rig;
    showPartitionTable(rig.screen, sampleTable(), "   ");
    std::vector<std::string> expected = {
        "         ACT  TYPE START-C/H/S    END----C/H/S   LBA-start   LBA-length"};
    expected.insert(expected.end(), sampleEntryRows.begin(), sampleEntryRows.end());
    expected.insert(expected.end(), sampleRawRows.begin(), sampleRawRows.end());
    EXPECT_EQ(rig.lines(), expected);
    // One caption, four entries, one heading and four raw rows make ten lines from row 1, so the
    // next output starts on row 11.
    EXPECT_EQ(rig.screen.cursorRow(), 11);
    EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

TEST(ShowPartitionTable, TitleAndCaptionsFormAColouredBarThenGreyOnBlack) {
    // Each title is three characters wide, because it replaces the first three columns of the
    // caption row.
    for (const std::string title : {"   ", "cur", "new"}) {
        TestRig rig;
        rig.screen.locate(5, 1);
        showPartitionTable(rig.screen, sampleTable(), title);
        EXPECT_EQ(rig.screen.rowText(5).substr(0, 3), title);
        for (int c = 1; c <= 80; ++c) {
            // The title has its own colour in columns 1 to 3 and the captions fill the bar up to
            // column 79. Column 80 must keep the normal attribute.
            const std::uint8_t expected = c <= 3 ? colorAttribute(11, 1) : c <= 79 ? colorAttribute(7, 1) : normalAttribute;
            ASSERT_EQ(rig.screen.cell(5, c).attribute, expected) << title << " column " << c;
        }
        // The table starts at row 5 here, so its other nine lines take rows 6 to 14.
        for (int r = 6; r <= 14; ++r) {
            for (int c = 1; c <= 80; ++c) ASSERT_EQ(rig.screen.cell(r, c).attribute, normalAttribute) << r << "/" << c;
        }
        // The bar's colour must not leak into whatever is printed next.
        EXPECT_EQ(rig.screen.attribute(), normalAttribute);
    }
}

TEST(DumpPartitionTable, WritesTenPaddedLinesEndedByCrLf) {
    std::string expected = "         ACT  TYPE START-C/H/S    END----C/H/S   LBA-start   LBA-length\r\n";
    for (const auto& row : sampleEntryRows) expected += row + "\r\n";
    expected += sampleRawRows[0] + "\r\n";
    // The raw rows keep a space after the last byte in the dump, while their heading at index 0
    // has none and is added separately above.
    for (std::size_t i = 1; i < sampleRawRows.size(); ++i) expected += sampleRawRows[i] + " \r\n";
    EXPECT_EQ(dumpPartitionTable(sampleTable()), expected);
}

TEST(DumpPartitionTable, AllFfEntriesKeepTheirColumns) {
    // With all bits set the numbers are as wide as they can get, such as ten digits for both LBA
    // fields, so a column too narrow for them would shift the row.
    PartitionTable table = decodePartitionTable(SectorBuffer(512, '\xFF'));
    const std::string text = dumpPartitionTable(table);
    EXPECT_NE(text.find("Entry 4: 255  FF   1023 255  63   1023 255  63   4294967295  4294967295\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Entry 4: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF \r\n"), std::string::npos);
}

} // namespace
} // namespace vardock
