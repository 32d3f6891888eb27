// Any text read as a number: no crash, no undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/numeric_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    volatile double value = vardock::numericValue(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)value;
    return 0;
}
