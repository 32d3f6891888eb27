/*
 * Translates between the partition table bytes of an MBR image and decoded entries, and reads the
 * disk identifier. An edit runs through decodePartitionTable, changed fields, encodePartitionTable
 * and replacePartitionTable, which puts the result back into the image. Decoding does not check
 * the image's length, so the caller must supply at least 510 bytes.
 */
#include "disk/partition_table.h"

namespace vardock {

namespace {

std::uint32_t byteAt(const SectorBuffer& image, int offset) {
    // The cast comes before widening: where char is signed, 80h would otherwise become FFFFFF80h
    // and spoil the sums and ORs built on it.
    return static_cast<std::uint8_t>(image[static_cast<std::size_t>(offset)]);
}

std::uint32_t littleEndian32(const SectorBuffer& image, int offset) {
    return byteAt(image, offset) | byteAt(image, offset + 1) << 8 | byteAt(image, offset + 2) << 16 |
           byteAt(image, offset + 3) << 24;
}

// Appends the lowest byte first, the reverse of littleEndian32.
void putLittleEndian32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

PartitionTable decodePartitionTable(const SectorBuffer& image) {
    PartitionTable table;
    for (int i = 0; i < 4; ++i) {
        const int at = partitionTableOffset + partitionEntryLength * i;
        PartitionEntry& e = table[static_cast<std::size_t>(i)];
        e.bootIndicator = byteAt(image, at);
        e.startHead = byteAt(image, at + 1);
        e.startSector = byteAt(image, at + 2) & 0x3F;
        // The cylinder has ten bits: the top two of the sector byte are its bits 8 and 9. Bytes
        // C1h FFh give sector 1 and cylinder 192 * 4 + 255 = 1023.
        e.startCylinder = (byteAt(image, at + 2) & 0xC0) * 4 + byteAt(image, at + 3);
        e.partitionType = byteAt(image, at + 4);
        e.endHead = byteAt(image, at + 5);
        e.endSector = byteAt(image, at + 6) & 0x3F;
        e.endCylinder = (byteAt(image, at + 6) & 0xC0) * 4 + byteAt(image, at + 7);
        e.lbaStart = littleEndian32(image, at + 8);
        e.lbaLength = littleEndian32(image, at + 12);
    }
    return table;
}

EncodedEntries encodePartitionTable(const PartitionTable& table) {
    EncodedEntries entries;
    for (std::size_t i = 0; i < 4; ++i) {
        const PartitionEntry& e = table[i];
        std::string& b = entries[i];
        b.push_back(static_cast<char>(e.bootIndicator & 0xFF));
        b.push_back(static_cast<char>(e.startHead & 0xFF));
        // The inverse packing: cylinder 1023 and sector 1 give 300h / 4 | 1 = C1h. The sector must
        // not exceed 63, or it would run into the cylinder bits.
        b.push_back(static_cast<char>((((e.startCylinder & 0x300) / 4) | e.startSector) & 0xFF));
        b.push_back(static_cast<char>(e.startCylinder & 0xFF));
        b.push_back(static_cast<char>(e.partitionType & 0xFF));
        b.push_back(static_cast<char>(e.endHead & 0xFF));
        b.push_back(static_cast<char>((((e.endCylinder & 0x300) / 4) | e.endSector) & 0xFF));
        b.push_back(static_cast<char>(e.endCylinder & 0xFF));
        putLittleEndian32(b, e.lbaStart);
        putLittleEndian32(b, e.lbaLength);
    }
    return entries;
}

void replacePartitionTable(SectorBuffer& image, const EncodedEntries& entries) {
    for (std::size_t i = 0; i < 4; ++i) {
        // Each entry must be exactly 16 bytes, or the bytes behind it, the signature among them,
        // would move.
        image.replace(static_cast<std::size_t>(partitionTableOffset) + partitionEntryLength * i,
                      partitionEntryLength, entries[i]);
    }
}

std::uint32_t diskIdentifierOf(const SectorBuffer& image) {
    if (image.size() < volumeBytesOffset + volumeBytesLength) return 0;
    std::uint32_t identifier = 0;
    // Runs from the highest byte down, so bytes 78h 56h 34h 12h give 12345678h.
    for (int i = volumeBytesLength; i-- > 0;) {
        identifier = identifier << 8 | static_cast<std::uint8_t>(image[static_cast<std::size_t>(volumeBytesOffset + i)]);
    }
    return identifier;
}

} // namespace vardock
