#pragma once
// MBR backups in text files of the current directory: "Vardock", the format identity, "MBR" + drive,
// and 16 data lines of 32 bytes in hexadecimal with a line checksum, every line ended by CR LF.
#include <cstdint>
#include <string>

#include "core/drive.h"
#include "core/run.h"
#include "disk/sector_buffer.h"

namespace vardock {

// Line 2 of every backup file: the identity of the file format. It was the program's version
// text when the format was made and is no longer tied to it: the reader accepts only this
// text, so changing it would make every backup file written so far unreadable. It may change
// only together with a reader that still accepts the files of the older identities.
inline constexpr const char* backupFormatIdentity = "2.2.100";

// fileName + "." + the BIOS drive number, for example MBR_BACK.128.
std::string backupFileName(const std::string& fileName, Drive drive);
// The 19 lines of a backup file of the image (already in its stored form with BBh BBh).
std::string backupFileText(const std::string& formatIdentity, const SectorBuffer& storedImage, Drive drive);

// What the text of a backup file holds for a drive.
enum class BackupTextVerdict {
    valid,        // header, every line checksum and the backup marker are right
    wrongHeader,  // another program, another format identity or another drive
    corrupt,      // one or more line checksums are wrong
    noMarker,     // the image does not end in BBh BBh
    tooShort,     // the text ends before its 19 lines
};

struct BackupTextReading {
    BackupTextVerdict verdict = BackupTextVerdict::tooShort;
    SectorBuffer storedImage;  // the 512 decoded bytes, as stored (BBh BBh), once decoded
};

// Reads the text of a backup file as written for the drive in the format of formatIdentity.
// Lines may end in CR LF, LF or CR; hexadecimal pairs are read leniently, so only the
// checksums and the marker keep a damaged file from passing. A line longer than 1024
// characters makes the text corrupt; nothing after the 19th line is looked at.
BackupTextReading readBackupText(const std::string& text, const std::string& formatIdentity, Drive drive);

// Writes the image to the file, verified; replaces an existing file atomically.
bool writeBackupFile(Run& run, const SectorBuffer& image, const std::string& name, Drive drive);
// Reads and validates the file; returns the MBR image with 55h AAh restored, or empty.
SectorBuffer readBackupFile(Run& run, Drive drive, const std::string& name);

} // namespace vardock
