#include "actions/track0/track0_actions.h"

// Not built yet: these actions run nothing.
namespace vardock {

void saveTrack0(Run&, const std::string&, const std::string&) {}
void restoreTrack0(Run&, const std::string&, const std::string&) {}
void verifyTrack0(Run&, const std::string&, const std::string&) {}
void wipeTrack0(Run&, const std::string&) {}
void cleanTrack0(Run&, const std::string&) {}
void dumpTrack0(Run&, const std::string&, const std::string&, const std::string&) {}

} // namespace vardock
