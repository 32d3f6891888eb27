/*
 * Compares a sample first sector with an edited copy and checks the one-line summary of the
 * difference. Each case supplies a sector number, an edit and the expected text, and one loop runs
 * them all on new copies of the sample. The sector number matters: changes to sector 0 are
 * described by field, such as partition entry or boot signature, while the case at sector 9 gets
 * only a byte count and an offset range.
 */
#include "disk/sector_change.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vardock {
namespace {

// A first sector with boot code, a disk signature, two entries and 55h AAh.
SectorBytes sampleMbr() {
    SectorBytes mbr{};
    // The pattern starts 03h, 0Ah, so the case that writes FAh and 33h there changes exactly two
    // bytes.
    for (std::size_t i = 0; i < 440; ++i) mbr[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Stored low byte first, so the summary shows it as 12345678h.
    mbr[440] = 0x78, mbr[441] = 0x56, mbr[442] = 0x34, mbr[443] = 0x12;
    // Active, type 07h, starting at sector 63 with 029C5FC1h = 43802561 sectors, both numbers
    // stored low byte first.
    const std::uint8_t entry1[16] = {0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF,
                                     0x3F, 0x00, 0x00, 0x00, 0xC1, 0x5F, 0x9C, 0x02};
    // Inactive, type 0Ch, starting at 43802624, right where entry 1 ends (63 + 43802561).
    const std::uint8_t entry2[16] = {0x00, 0xFE, 0xFF, 0xFF, 0x0C, 0xFE, 0xFF, 0xFF,
                                     0x00, 0x60, 0x9C, 0x02, 0x00, 0x10, 0x00, 0x00};
    std::copy(entry1, entry1 + 16, mbr.begin() + 446);
    std::copy(entry2, entry2 + 16, mbr.begin() + 462);
    mbr[510] = 0x55, mbr[511] = 0xAA;
    return mbr;
}

// The change edits the copy in place, and what only labels a failure.
struct Case {
    const char* what;
    std::uint64_t lba;
    std::function<void(SectorBytes&)> change;
    std::string summary;
};

TEST(SectorChangeSummary, OneLineForEachKindOfWrite) {
    // Several changes are joined by semicolons in the order of their offsets. The start and size
    // case alters one low byte each: 3Fh to 40h gives 64, and C1h to 00h takes 193 off the size. A
    // zeroed entry is named with its old type instead of listing each field, and a sector zeroed
    // whole gets a single phrase. Bytes 444-445 and the boot signature are shown in disk order,
    // unlike the disk signature.
    const std::vector<Case> cases = {
        {"nothing", 0, [](SectorBytes&) {}, "no change"},
        {"a type zapped", 0, [](SectorBytes& s) { s[462 + 4] = 0x00; }, "partition entry 2: type 0Ch → 00h"},
        {"hidden", 0, [](SectorBytes& s) { s[446 + 4] = 0x17; }, "partition entry 1: type 07h → 17h"},
        {"deactivated", 0, [](SectorBytes& s) { s[446] = 0x00; }, "partition entry 1: active 80h → 00h"},
        {"two entries", 0, [](SectorBytes& s) { s[446] = 0; s[462] = 0x80; },
         "partition entry 1: active 80h → 00h; partition entry 2: active 00h → 80h"},
        {"edited start and size", 0,
         [](SectorBytes& s) { s[446 + 8] = 0x40; s[446 + 12] = 0x00; },
         "partition entry 1: start 63 → 64, sectors 43802561 → 43802368"},
        {"entry blanked", 0, [](SectorBytes& s) { std::fill(s.begin() + 462, s.begin() + 478, 0); },
         "partition entry 2: blanked (type 0Ch)"},
        {"boot code blanked", 0, [](SectorBytes& s) { std::fill(s.begin(), s.begin() + 440, 0); }, "boot code blanked"},
        {"boot code written", 0, [](SectorBytes& s) { s[0] = 0xFA; s[1] = 0x33; },
         "boot code: 2 bytes changed"},
        {"volume bytes zapped", 0, [](SectorBytes& s) { std::fill(s.begin() + 440, s.begin() + 444, 0); },
         "disk signature 12345678h → 00000000h"},
        {"bytes 444-445", 0, [](SectorBytes& s) { s[444] = 0x5A; }, "bytes 444-445 0000h → 5A00h"},
        {"table blanked", 0, [](SectorBytes& s) { std::fill(s.begin() + 446, s.begin() + 510, 0); },
         "partition entry 1: blanked (type 07h); partition entry 2: blanked (type 0Ch)"},
        {"boot signature", 0, [](SectorBytes& s) { s[510] = 0; s[511] = 0; }, "boot signature 55AAh → 0000h"},
        {"wiped", 0, [](SectorBytes& s) { s.fill(0); }, "all 512 bytes zeroed"},
        {"a backup sector", 9, [](SectorBytes& s) { s[0] = 0; s[511] = 0x42; },
         "2 bytes changed, offsets 0-511"},
    };
    for (const auto& c : cases) {
        SectorBytes after = sampleMbr();
        c.change(after);
        EXPECT_EQ(sectorChangeSummary(c.lba, sampleMbr(), after), c.summary) << c.what;
    }
}

} // namespace
} // namespace vardock
