// Any stream of keys driving the menus and the partition-table editor on the screen model:
// the run ends with an exit code from 0 to 4, and the editor never writes outside the
// partition table of the MBR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "support/rig.h"

namespace {

// Byte 0 starts an extended key: 0 followed by the next byte as its scan code.
void typeKeys(vardock::testing::ScriptedKeyboard& keyboard, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            keyboard.press(std::string(1, '\0') + static_cast<char>(data[++i]));
        } else {
            keyboard.press(std::string(1, static_cast<char>(data[i])));
        }
    }
}

// 90h filler, entry 1 an active FAT partition, 55h AAh.
std::string activeFatMbr() {
    std::string mbr(512, '\x90');
    mbr.replace(446, 16, std::string("\x80\x01\x01\x00\x06\x0F\x3F\x81\x3F\x00\x00\x00\xB0\xFF\x01\x00", 16));
    mbr.replace(462, 48, std::string(48, '\0'));
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 400) return 0;
    // The first byte picks the front end: the menus, or the editor on the MBR.
    const std::string tail = data[0] & 1 ? "/EPT /DSK:0" : "";
    vardock::testing::TestRig rig(tail);
    rig.disks.addDisk(0, 16, 16, 63);
    rig.disks.setSector(0, 1, activeFatMbr());
    typeKeys(rig.keyboard, data + 1, size - 1);
    // The shell never runs anything here.
    vardock::Services platform = rig.platform();
    const int code = vardock::runProgram(platform, tail);
    if (code < 0 || code > 4) std::abort();
    if (!tail.empty()) {
        const std::string mbr = rig.disks.sector(0, 1);
        if (mbr.compare(0, 446, activeFatMbr(), 0, 446) != 0 || mbr.compare(510, 2, "\x55\xAA") != 0) std::abort();
    }
    return 0;
}
