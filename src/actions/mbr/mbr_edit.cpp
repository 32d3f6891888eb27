#include <functional>
#include <optional>
#include <string>

#include "actions/mbr/boot_code.h"
#include "actions/mbr/mbr_actions.h"
#include "actions/mbr/partition_attributes.h"
#include "backup/mbr_source.h"
#include "core/exit.h"
#include "disk/partition_table.h"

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
        break;
    }
    return {"Zap Volume Bytes in MBR for disk ", "Volume Bytes zapped in MBR for disk ",
            "Zap Volume Bytes in MBR in backup for disk ", "Volume Bytes zapped in MBR in backup for disk "};
}

constexpr EditTexts attributeChangeTexts = {
    "Change Part. Att. in MBR for disk ", "Att. change finished in MBR for disk ",
    "Change Part. Att. in MBR in backup for disk ", "Att. change finished in MBR in backup for disk "};

// An edit with what it needs made ready before anything is printed.
struct PreparedEdit {
    MbrEdit edit;
    std::string bootCode;  // RBC: the 440 bytes of boot code
};

PreparedEdit prepareEdit(MbrEdit edit) {
    PreparedEdit prepared{edit, {}};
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
void applyEditRule(const PreparedEdit& e, SectorBuffer& image) {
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
    }
}

// ", on sector 5" or ", in file MBR_BACK.128" after the disk in the lines of an edit of a
// backup; nothing for the disk's own MBR.
std::string editPlace(const Source& source, Drive drive) {
    switch (source.kind) {
    case SourceKind::original:
        return "";
    case SourceKind::spareSector:
        return ", on " + backupPlace(source, drive);
    case SourceKind::file:
        break;
    }
    return ", in " + backupPlace(source, drive);
}

} // namespace

namespace {

// The header line, the image loaded from the source, the rule applied to it, the image stored
// back and the closing line.
void editImage(Run& run, const EditTexts& texts, DiskSelector disk, const Source& source,
               const std::function<void(SectorBuffer&)>& rule) {
    const Drive drive = Drive::ofDisk(disk.number());
    const bool onDisk = source.kind == SourceKind::original;
    const std::string place = editPlace(source, drive);
    run.screen.printLine((onDisk ? texts.diskHeader : texts.backupHeader) + diskName(drive) + place + " :");
    // Read before every edit, the wipe included: a disk that does not answer is not written.
    std::optional<SectorBuffer> image = loadMbr(run, drive, source, MbrReader::mbrEdit);
    if (!image) return;
    rule(*image);
    if (storeMbr(run, drive, source, *image)) {
        run.screen.printLine((onDisk ? texts.diskClosing : texts.backupClosing) + diskName(drive) + place);
        commandReportOf(run).done(drive);
    }
}

} // namespace

void applyMbrEdit(Run& run, MbrEdit edit, DiskSelector disk, const Source& source) {
    const PreparedEdit prepared = prepareEdit(edit);
    editImage(run, textsOf(edit), disk, source, [&prepared](SectorBuffer& image) { applyEditRule(prepared, image); });
}

void changePartitionAttributes(Run& run, DiskSelector disk, const Source& source,
                               const std::vector<AttributeChange>& changes) {
    editImage(run, attributeChangeTexts, disk, source,
              [&run, &changes](SectorBuffer& image) { applyPartitionAttributes(run, image, changes); });
}

} // namespace vardock
