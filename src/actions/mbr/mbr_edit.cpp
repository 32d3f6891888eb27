#include "actions/mbr/mbr_actions.h"

// Not built yet: runs nothing.
namespace vardock {

void applyMbrEdit(Run&, MbrEdit, const std::string&, const std::string&, const std::string&, std::uint8_t,
                  const std::string&) {}
void restoreVolumeBytes(Run&, const std::string&, const std::string&, const std::string&, std::uint8_t) {}
void writeSignature(Run&, const std::string&) {}

} // namespace vardock
