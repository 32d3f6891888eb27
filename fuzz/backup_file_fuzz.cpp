// Any text read as a backup file: no crash; a text that passes holds a 512-byte image ending in
// the backup marker, and writing that image again reads back the very same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backup/backup_file.h"
#include "core/exit.h"
#include "support/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vardock::Drive drive{128};
    const std::string text(reinterpret_cast<const char*>(data), size);
    vardock::BackupTextReading reading = vardock::readBackupText(text, "2.2.100", drive);
    if (reading.verdict == vardock::BackupTextVerdict::valid) {
        const vardock::SectorBuffer& image = reading.storedImage;
        if (image.size() != 512 || image.compare(510, 2, "\xBB\xBB") != 0) std::abort();
        vardock::BackupTextReading again =
            vardock::readBackupText(vardock::backupFileText("2.2.100", image, drive), "2.2.100", drive);
        if (again.verdict != vardock::BackupTextVerdict::valid || again.storedImage != image) std::abort();
    }

    // The same text through the file reader of a run: an image with 55h AAh, an empty one, or a
    // run-time failure for the error trap.
    vardock::testing::TestRig rig;
    rig.files.files["MBR_BACK.128"] = text;
    try {
        vardock::SectorBuffer image = vardock::readBackupFile(rig.run, drive, "MBR_BACK.128");
        if (!image.empty() && (image.size() != 512 || image.compare(510, 2, "\x55\xAA") != 0)) std::abort();
    } catch (const vardock::RuntimeFailure& failure) {
        if (failure.number != vardock::failureNumber(vardock::FileError::inputPastEnd)) std::abort();
    }
    return 0;
}
