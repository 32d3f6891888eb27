#pragma once
// MBR images, backup forms and byte helpers shared by the tests.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/drive.h"
#include "disk/sector_buffer.h"
#include "support/doubles.h"

namespace vardock::testing {

// The bytes of the values, in order.
std::string byteString(std::initializer_list<int> values);

// An MBR whose bytes 0-509 all vary, and 55h AAh.
SectorBuffer patternedMbr();

// Boot code counting 00h, 01h, ... up, volume bytes 12h 34h 56h 78h, two bytes 9Ah BCh, a table
// of four different entries, and 55h AAh.
SectorBuffer sampleImage();

// 512 bytes drawn from the seed.
SectorBuffer randomImage(unsigned seed);

// The image with its last two bytes replaced by a and b.
SectorBuffer withLastTwo(SectorBuffer image, char a, char b);

// The stored form of a backup: bytes 0-509 and BBh BBh.
SectorBuffer storedForm(const SectorBuffer& image);

// The 512 bytes held in the data lines of a backup file (characters 1-64 of lines 4 to 19).
SectorBuffer bytesOfBackupFile(const std::string& text);

// Sector s of the disk holds the image in the stored form of a backup.
void putBackupSector(FakeDisks& disks, int disk, int sector, const SectorBuffer& image);

// The named file holds the image as a backup file of this version for the drive.
void putBackupFile(FakeFiles& files, const std::string& name, Drive drive, const SectorBuffer& image);

} // namespace vardock::testing
