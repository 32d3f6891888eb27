#include "editor/editor.h"

// Not built yet: runs nothing.
namespace vardock {

void editPartitionTable(Run&, const std::string&, const std::string&, const std::string&, std::uint8_t) {}

} // namespace vardock
