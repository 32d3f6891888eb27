#include <string>

#include "actions/mbr/boot_code.h"
#include "actions/mbr/mbr_actions.h"
#include "actions/mbr/partition_attributes.h"
#include "backup/backup_file.h"
#include "backup/backup_sector.h"
#include "core/exit.h"
#include "disk/partition_table.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

constexpr int bytesAfterVolumeLength = 2;
constexpr int partitionTableLength = 64;

struct EditTexts {
    const char* diskHeader;
    const char* diskClosing;
    const char* backupHeader;
    const char* backupClosing;
};

EditTexts textsOf(MbrEdit edit) {
    switch (edit) {
    case MbrEdit::WPE:
        return {"Wipe MBR for disk ", "MBR wiped for disk ", "Wipe MBR in backup for disk ",
                "MBR wiped in backup for disk "};
    case MbrEdit::BPT:
        return {"Blank Partition Table in MBR for disk ", "Partition Table blanked in MBR for disk ",
                "Blank Partition Table in MBR in backup for disk ",
                "Partition Table blanked in MBR in backup for disk "};
    case MbrEdit::WBC:
        return {"Blank Bootcode in MBR for disk ", "Bootcode blanked in MBR for disk ",
                "Blank Bootcode in MBR in backup for disk ", "Bootcode blanked in MBR in backup for disk "};
    case MbrEdit::RBC:
        return {"Write Bootcode to MBR for disk ", "Bootcode written to MBR for disk ",
                "Write Bootcode to MBR in backup for disk ", "Bootcode written to MBR in backup for disk "};
    case MbrEdit::ZVB:
        return {"Zap Volume Bytes in MBR for disk ", "Volume Bytes zapped in MBR for disk ",
                "Zap Volume Bytes in MBR in backup for disk ", "Volume Bytes zapped in MBR in backup for disk "};
    case MbrEdit::PTM:
        break;
    }
    return {"Change Part. Att. in MBR for disk ", "Att. change finished in MBR for disk ",
            "Change Part. Att. in MBR in backup for disk ", "Att. change finished in MBR in backup for disk "};
}

// An edit with what it needs made ready before anything is printed.
struct PreparedEdit {
    MbrEdit edit;
    std::string bootCode;  // RBC: the 440 bytes of boot code
    std::string attributeSpec;
};

PreparedEdit prepareEdit(MbrEdit edit, const std::string& attributeSpec) {
    PreparedEdit prepared{edit, {}, attributeSpec};
    if (edit == MbrEdit::RBC) {
        prepared.bootCode = buildBootCodeImage();
        prepared.bootCode.resize(bootCodeLength, '\0');
    }
    return prepared;
}

void blank(SectorBuffer& image, int offset, int length) {
    image.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length), static_cast<std::size_t>(length),
                  '\0');
}

// Rewrites exactly the region of the 512-byte image that the edit names.
void applyEditRule(Run& run, const PreparedEdit& e, SectorBuffer& image) {
    switch (e.edit) {
    case MbrEdit::WPE:
        image.assign(sectorSize, '\0');
        break;
    case MbrEdit::BPT:
        blank(image, partitionTableOffset, partitionTableLength);
        break;
    case MbrEdit::WBC:
        // The volume bytes and the two bytes after them go with the boot code.
        blank(image, bootCodeOffset, bootCodeLength + volumeBytesLength + bytesAfterVolumeLength);
        break;
    case MbrEdit::RBC:
        image.replace(bootCodeOffset, bootCodeLength, e.bootCode);
        break;
    case MbrEdit::ZVB:
        blank(image, volumeBytesOffset, volumeBytesLength);
        break;
    case MbrEdit::PTM:
        applyPartitionAttributes(run, image, e.attributeSpec);
        break;
    }
}

void editOnDisk(Run& run, const PreparedEdit& e, const EditTexts& texts, std::uint8_t drive) {
    run.screen.printLine(texts.diskHeader + diskName(drive) + " :");
    // Read before every edit, the wipe included: a disk that does not answer is not written.
    SectorRead mbr = readSector(run, drive, 0, 0, 1);
    if (mbr.status != statusSuccess) {
        printDiskError(run, mbr.status);
        raiseExitLevel(run, 3);
        return;
    }
    applyEditRule(run, e, mbr.data);
    const std::uint8_t status = writeSector(run, drive, 0, 0, 1, mbr.data);
    if (status != statusSuccess) {
        printDiskError(run, status);
        raiseExitLevel(run, 3);
        return;
    }
    run.screen.printLine(texts.diskClosing + diskName(drive));
}

void editInBackup(Run& run, const PreparedEdit& e, const EditTexts& texts, std::uint8_t drive, bool inSector,
                  const std::string& fileName, std::uint8_t sector) {
    const std::string file = inSector ? std::string() : backupFileName(fileName, drive);
    const std::string place = inSector ? ", on sector " + std::to_string(sector) : ", in file " + file;
    run.screen.printLine(texts.backupHeader + diskName(drive) + place + " :");
    SectorBuffer image = inSector ? readBackupSector(run, drive, sector) : readBackupFile(run, drive, file);
    if (image.size() != sectorSize) {
        run.screen.printLine("- Error reading backup");
        raiseExitLevel(run, 2);
        return;
    }
    applyEditRule(run, e, image);
    const bool written = inSector ? writeBackupSector(run, image, drive, sector) : writeBackupFile(run, image, file, drive);
    if (written) run.screen.printLine(texts.backupClosing + diskName(drive) + place);
}

} // namespace

void applyMbrEdit(Run& run, MbrEdit edit, const std::string& disk, SourceKind target,
                  const std::string& fileName, std::uint8_t sector, const std::string& attributeSpec) {
    const std::uint8_t drive = biosDrive(disk);
    const PreparedEdit prepared = prepareEdit(edit, attributeSpec);
    const EditTexts texts = textsOf(edit);
    if (target != SourceKind::original) {
        editInBackup(run, prepared, texts, drive, target == SourceKind::spareSector, fileName, sector);
    } else {
        editOnDisk(run, prepared, texts, drive);
    }
}

} // namespace vardock
