#pragma once
// The MBR actions, called by the command table with the fields of a validated request.
#include <cstdint>
#include <string>

#include "core/request.h"
#include "core/run.h"

namespace vardock {

void backupMbr(Run& run, const std::string& disk, SourceKind target, const std::string& fileName,
               std::uint8_t sector);
void restoreMbr(Run& run, const std::string& disk, SourceKind target, const std::string& fileName,
                std::uint8_t sector);
void verifyMbr(Run& run, const std::string& disk, SourceKind target, const std::string& fileName,
               std::uint8_t sector);
void checkBackupSectors(Run& run, const std::string& disk);
void listBackupSectors(Run& run, const std::string& disk);
void clearBackupSectors(Run& run, const std::string& disk);
void newBlankBackupFile(Run& run, const std::string& disk, const std::string& fileName);

// display shows the image on the 80x50 screen, dump appends it to vardock.dmp.
enum class ShowMode { display, dump };

void showMbr(Run& run, const std::string& disk, SourceKind target, const std::string& fileName,
             std::uint8_t sector, ShowMode mode);

enum class MbrEdit { WPE, BPT, WBC, RBC, ZVB, PTM };

void applyMbrEdit(Run& run, MbrEdit edit, const std::string& disk, SourceKind target,
                  const std::string& fileName, std::uint8_t sector, const std::string& attributePairs = "");

void restoreVolumeBytes(Run& run, const std::string& disk, SourceKind target,
                        const std::string& fileName, std::uint8_t sector);
void writeSignature(Run& run, const std::string& disk);

} // namespace vardock
