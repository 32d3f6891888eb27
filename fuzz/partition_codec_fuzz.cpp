// Any 512 bytes decode to a table that encodes back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "disk/partition_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vardock::SectorBuffer image(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
    image.resize(512, '\0');
    vardock::SectorBuffer copy = image;
    vardock::replacePartitionTable(copy, vardock::encodePartitionTable(vardock::decodePartitionTable(image)));
    if (copy != image) std::abort();
    return 0;
}
