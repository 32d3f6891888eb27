#include "actions/mbr/mbr_actions.h"

// Not built yet: runs nothing.
namespace vardock {

void showMbr(Run&, const std::string&, const std::string&, const std::string&, std::uint8_t, const std::string&) {}

} // namespace vardock
