/*
 * Builds 512-byte sector images for the tests and plants them as backups. The two put functions
 * both pass the image through storedForm, so its last two bytes are replaced before it reaches a
 * disk or a file. bytesOfBackupFile goes the other way, from hex text back to bytes.
 */
#include "support/samples.h"

#include <random>

#include "backup/backup_file.h"

namespace vardock::testing {

std::string byteString(std::initializer_list<int> values) {
    std::string result;
    for (int v : values) result.push_back(static_cast<char>(v));
    return result;
}

SectorBuffer patternedMbr() {
    SectorBuffer mbr(512, '\0');
    // Since 37 is odd, 256 neighbouring positions get 256 different values: byte 0 is 11, byte 1
    // is 48, and byte 7 is 270 % 256 = 14.
    for (int i = 0; i < 510; ++i) mbr[static_cast<std::size_t>(i)] = static_cast<char>((i * 37 + 11) % 256);
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

SectorBuffer sampleImage() {
    SectorBuffer image;
    // The count starts again at byte 256, so the last of these, byte 439, is B7h. The parts add up
    // to 440 + 6 + 4 * 16 + 2 = 512 bytes.
    for (int i = 0; i < 440; ++i) image.push_back(static_cast<char>(i & 0xFF));
    image += byteString({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    image += byteString({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0xC1, 0x5F, 0x9C, 0x02});
    image += std::string(16, '\0');
    image += byteString({0x00, 0x0F, 0xFF, 0xFF, 0x0C, 0xFE, 0xFF, 0xFF, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00});
    image += byteString({0x00, 0x00, 0x02, 0x00, 0xEE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    image += "\x55\xAA";
    return image;
}

SectorBuffer randomImage(unsigned seed) {
    // The standard fixes the output of mt19937, so a seed gives the same image on every platform.
    std::mt19937 random(seed);
    SectorBuffer image(512, '\0');
    for (auto& b : image) b = static_cast<char>(random() & 0xFF);
    return image;
}

SectorBuffer withLastTwo(SectorBuffer image, char a, char b) {
    image[510] = a;
    image[511] = b;
    return image;
}

SectorBuffer storedForm(const SectorBuffer& image) { return image.substr(0, 510) + "\xBB\xBB"; }

SectorBuffer bytesOfBackupFile(const std::string& text) {
    SectorBuffer bytes;
    std::size_t at = 0;
    for (int line = 0; line < 19 && at < text.size(); ++line) {
        std::size_t end = text.find("\r\n", at);
        // Three heading lines are skipped; the 16 lines after them give 32 bytes each, 512
        // together.
        if (line >= 3) {
            for (std::size_t i = 0; i < 64; i += 2) {
                bytes.push_back(static_cast<char>(std::stoi(text.substr(at + i, 2), nullptr, 16)));
            }
        }
        at = end + 2;
    }
    return bytes;
}

void putBackupSector(FakeDisks& disks, int disk, int sector, const SectorBuffer& image) {
    disks.setSector(disk, sector, storedForm(image));
}

void putBackupFile(FakeFiles& files, const std::string& name, Drive drive, const SectorBuffer& image) {
    files.files[name] = backupFileText(backupFormatIdentity, storedForm(image), drive);
}

} // namespace vardock::testing
