#pragma once
// The MBR actions, called by the command-line driver with the fields of a validated request.
#include <cstdint>
#include <string>

#include "frame/run.h"

namespace vardock {

void backupMbr(Run& run, const std::string& disk, const std::string& target, const std::string& fileName,
               std::uint8_t sector);
void restoreMbr(Run& run, const std::string& disk, const std::string& target, const std::string& fileName,
                std::uint8_t sector);
void verifyMbr(Run& run, const std::string& disk, const std::string& target, const std::string& fileName,
               std::uint8_t sector);
void checkBackupSectors(Run& run, const std::string& disk);
void listBackupSectors(Run& run, const std::string& disk);
void clearBackupSectors(Run& run, const std::string& disk);
void newBlankBackupFile(Run& run, const std::string& disk, const std::string& fileName);

// DSP shows the image on the 80x50 screen, DMP appends it to vardock.dmp.
void showMbr(Run& run, const std::string& disk, const std::string& target, const std::string& fileName,
             std::uint8_t sector, const std::string& mode);

enum class MbrEdit { WPE, BPT, WBC, RBC, ZVB, PTM };

void applyMbrEdit(Run& run, MbrEdit edit, const std::string& disk, const std::string& target,
                  const std::string& fileName, std::uint8_t sector, const std::string& attributeSpec = "");

void restoreVolumeBytes(Run& run, const std::string& disk, const std::string& target,
                        const std::string& fileName, std::uint8_t sector);
void writeSignature(Run& run, const std::string& disk);

} // namespace vardock
