#pragma once
// The track 0 actions, called by the command-line driver with the fields of a validated request.
#include <string>

#include "frame/run.h"

namespace vardock {

void saveTrack0(Run& run, const std::string& disk, const std::string& fileName);
void restoreTrack0(Run& run, const std::string& disk, const std::string& fileName);
void verifyTrack0(Run& run, const std::string& disk, const std::string& fileName);
void wipeTrack0(Run& run, const std::string& disk);
void cleanTrack0(Run& run, const std::string& disk);
void dumpTrack0(Run& run, const std::string& disk, const std::string& target, const std::string& fileName);

} // namespace vardock
