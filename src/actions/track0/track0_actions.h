#pragma once
// The track 0 actions, called by the command table with the fields of a validated request.
#include <string>

#include "core/request.h"
#include "core/run.h"

namespace vardock {

void saveTrack0(Run& run, DiskSelector disk, const std::string& fileName);
void restoreTrack0(Run& run, DiskSelector disk, const std::string& fileName);
void verifyTrack0(Run& run, DiskSelector disk, const std::string& fileName);
void wipeTrack0(Run& run, DiskSelector disk);
void cleanTrack0(Run& run, DiskSelector disk);
void dumpTrack0(Run& run, DiskSelector disk, const Source& source);

} // namespace vardock
