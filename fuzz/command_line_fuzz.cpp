// Any command line, parsed, validated and run on the in-memory doubles: the run ends with an
// exit code from 0 to 4 and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "support/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512) return 0;
    std::string tail(reinterpret_cast<const char*>(data), size);
    if (tail.find_first_not_of(' ') == std::string::npos) tail = "/";  // menu mode is the key fuzzer's
    vardock::testing::TestRig rig(tail);
    rig.disks.addDisk(0, 4, 16, 63);
    rig.disks.addDisk(1, 2, 2, 17);
    rig.files.files["MBR_BACK.128"] = std::string(10, 'x');
    rig.files.files["TRACK0.128"] = std::string(512, '\0');
    vardock::Services platform = rig.platform();
    int code = vardock::runProgram(platform, tail);
    if (code < 0 || code > 4) std::abort();
    return 0;
}
