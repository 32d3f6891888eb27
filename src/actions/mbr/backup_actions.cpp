#include "actions/mbr/mbr_actions.h"

// Not built yet: these actions run nothing.
namespace vardock {

void backupMbr(Run&, const std::string&, const std::string&, const std::string&, std::uint8_t) {}
void restoreMbr(Run&, const std::string&, const std::string&, const std::string&, std::uint8_t) {}
void verifyMbr(Run&, const std::string&, const std::string&, const std::string&, std::uint8_t) {}
void checkBackupSectors(Run&, const std::string&) {}
void listBackupSectors(Run&, const std::string&) {}
void clearBackupSectors(Run&, const std::string&) {}
void newBlankBackupFile(Run&, const std::string&, const std::string&) {}

} // namespace vardock
