// The pins of a run checked on the in-memory disks: the line that names the first pin that
// fails, and nothing written.
#include "app/disk_pins_check.h"

#include <gtest/gtest.h>

#include <map>

#include "support/doubles.h"
#include "support/gpt_builder.h"

namespace vardock {
namespace {

using testing::FakeDisks;

// The identities of the fake disks: an image file of the disk's size, or a block device with
// the system's labels.
class FakeIdentities : public DiskIdentities {
public:
    explicit FakeIdentities(FakeDisks& disks) : disks(disks) {}
    std::optional<JournalDisk> journalIdentity(int n) override {
        if (!disks.hasDisk(n)) return std::nullopt;
        JournalDisk identity;
        identity.number = n;
        identity.sizeBytes = disks.sectorCount(n) * 512;
        if (labels.count(n) != 0) identity.kind = JournalDisk::Kind::blockDevice;
        return identity;
    }
    DiskLabels diskLabels(int n) override { return labels.count(n) != 0 ? labels[n] : DiskLabels{}; }
    std::map<int, DiskLabels> labels;

private:
    FakeDisks& disks;
};

// Disk 0: an image file of 2016 sectors with a GPT and the MBR identifier 0x12345678 (the bytes
// 78 56 34 12). Disk 1: a block device with a serial and a model, but no WWID.
struct PinnedDisks {
    FakeDisks disks;
    FakeIdentities identities{disks};
    PinnedDisks() {
        disks.addDisk(0, 2, 16, 63);
        const GptImage gpt = gptDisk(2016 * 512, 512, {{34, 100}});
        for (const auto& [lba, bytes] : gpt.bytes) disks.setLbaSector(0, static_cast<std::int64_t>(lba), std::string(bytes.begin(), bytes.end()));
        std::string mbr = disks.lbaSector(0, 0);
        mbr.replace(440, 4, "\x78\x56\x34\x12");
        disks.setLbaSector(0, 0, mbr);
        disks.addDisk(1, 2, 16, 63);
        identities.labels[1] = DiskLabels{"S3Z9NX0K", "", "Fleet Disk 7"};
        disks.clearLog();
    }
    std::string check(const std::vector<DiskPin>& pins) { return checkDiskPins(pins, disks, identities); }
};

DiskPin pin(const std::string& text) {
    DiskPin p;
    p.disk = text[0] - '0';
    EXPECT_EQ(parsePinValue(text.substr(2), p), "") << text;
    return p;
}

TEST(DiskPinsCheck, EachFieldMatchesOrNamesWhatTheDiskHas) {
    const struct {
        std::vector<std::string> pins;
        std::string failure;  // empty: every pin holds
    } cases[] = {
        {{}, ""},
        {{"0=size:1032192", "0=disk-id:0x12345678", "0=gpt-guid:3b3a3938-3d3c-3f3e-4041-424344454647",
          "1=serial:S3Z9NX0K", "1=model:Fleet Disk 7"},
         ""},
        {{"0=size:1032193"}, "vardock: --expect 0=size:1032193: disk 0 has size 1032192"},
        {{"0=disk-id:78563412"}, "vardock: --expect 0=disk-id:78563412: disk 0 has disk-id 0x12345678"},
        {{"0=gpt-guid:38393A3B-3C3D-3E3F-4041-424344454647"},
         "vardock: --expect 0=gpt-guid:38393A3B-3C3D-3E3F-4041-424344454647: disk 0 has gpt-guid "
         "3b3a3938-3d3c-3f3e-4041-424344454647"},
        {{"1=gpt-guid:3B3A3938-3D3C-3F3E-4041-424344454647"},
         "vardock: --expect 1=gpt-guid:3B3A3938-3D3C-3F3E-4041-424344454647: disk 1 has gpt-guid not known"},
        {{"0=serial:S3Z9NX0K"}, "vardock: --expect 0=serial:S3Z9NX0K: disk 0 has serial not known"},
        // Disk 1's MBR is blank: it has no identifier, not the identifier 0.
        {{"1=disk-id:00000000"}, "vardock: --expect 1=disk-id:00000000: disk 1 has disk-id not known"},
        {{"1=serial:ABC"}, "vardock: --expect 1=serial:ABC: disk 1 has serial S3Z9NX0K"},
        {{"1=wwid:naa.5000c500a1b2c3d4"}, "vardock: --expect 1=wwid:naa.5000c500a1b2c3d4: disk 1 has wwid not known"},
        {{"1=model:Fleet Disk"}, "vardock: --expect 1=model:Fleet Disk: disk 1 has model Fleet Disk 7"},
        {{"2=size:1032192"}, "vardock: --expect 2=size:1032192: disk 2 is not present"},
        // The first pin that fails is named, in the order given.
        {{"0=size:1032192", "1=serial:XYZ", "0=size:1"}, "vardock: --expect 1=serial:XYZ: disk 1 has serial S3Z9NX0K"},
    };
    for (const auto& c : cases) {
        PinnedDisks rig;
        std::vector<DiskPin> pins;
        for (const std::string& text : c.pins) pins.push_back(pin(text));
        EXPECT_EQ(rig.check(pins), c.failure) << (c.pins.empty() ? "no pins" : c.pins.front());
        EXPECT_TRUE(rig.disks.writes().empty());
        EXPECT_TRUE(rig.disks.plans().empty());
    }
}

} // namespace
} // namespace vardock
