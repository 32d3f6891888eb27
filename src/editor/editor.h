#pragma once
#include <cstdint>
#include <string>

#include "frame/run.h"

namespace vardock {

// EPT: the full-screen partition-table editor on the MBR, a backup sector or a backup file.
void editPartitionTable(Run& run, const std::string& disk, const std::string& target,
                        const std::string& fileName, std::uint8_t sector);

} // namespace vardock
