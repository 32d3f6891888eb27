// The watched disks and files keep every write that changes a byte, with the bytes before and
// after it, and every sector whose write failed or was refused; the answers are the inner ones.
#include "disk/recorded_writes.h"

#include <gtest/gtest.h>

#include <array>

#include "support/doubles.h"

namespace vardock {
namespace {

using testing::FakeDisks;
using testing::FakeFiles;

std::array<std::uint8_t, sectorSize> filled(std::uint8_t value) {
    std::array<std::uint8_t, sectorSize> bytes {};
    bytes.fill(value);
    return bytes;
}

TEST(RecordedWrites, KeepsTheWritesThatChangeBytesByAbsoluteSector) {
    FakeDisks inner;
    inner.addDisk(1, 4, 16, 63);
    // Number 7 here is the sector number within cylinder 0, head 0, counted from 1, so the log
    // later shows this failure as absolute sector 6.
    inner.failWrite(1, 7, statusWriteFault);
    WriteLog log;
    RecordingDisks disks(inner, log);
    EXPECT_EQ(disks.write(1, Chs{0, 0, 3}, filled(0xAB)), statusSuccess);
    EXPECT_EQ(disks.write(1, Chs{0, 0, 4}, filled(0)), statusSuccess);  // zero on zero: no change
    EXPECT_EQ(disks.write(1, Chs{1, 2, 5}, filled(1)), statusSuccess);
    EXPECT_EQ(disks.write(1, Chs{0, 0, 7}, filled(2)), statusWriteFault);
    EXPECT_EQ(disks.writeAbsolute(1, 100, filled(3)), statusSuccess);
    EXPECT_EQ(disks.write(1, Chs{0, 0, 3}, filled(0xCD)), statusSuccess);
    // Six writes leave four entries: the zero fill changed nothing, and the failed write goes to
    // failedSectors instead.
    ASSERT_EQ(log.sectors.size(), 4u);
    EXPECT_EQ(log.sectors[0].sector, 2u);
    EXPECT_EQ(log.sectors[0].before, filled(0));
    EXPECT_EQ(log.sectors[0].after, filled(0xAB));
    // Cylinder 1, head 2, sector 5 gives (1 * 16 + 2) * 63 + 4 = 1138, the last term being the
    // sector number less one.
    EXPECT_EQ(log.sectors[1].sector, (1u * 16 + 2) * 63 + 4);
    EXPECT_EQ(log.sectors[2].sector, 100u);
    // A second write to a sector gets its own entry, and its before is what the first write left,
    // not the original zeros.
    EXPECT_EQ(log.sectors[3].before, filled(0xAB));
    EXPECT_EQ(log.failedSectors.at(1), std::vector<std::uint64_t>{6});
    EXPECT_EQ(inner.lbaSector(1, 2), std::string(512, '\xCD'));
}

TEST(RecordedWrites, ARefusedPlanFailsEachOfItsSectors) {
    FakeDisks inner;
    inner.addDisk(0);
    inner.guardSector(0, 2);
    WriteLog log;
    RecordingDisks disks(inner, log);
    const PlannedWrite plan[] = {{Chs{0, 0, 2}, {}}, {Chs{0, 0, 3}, {}}};
    // Only one sector is guarded, yet the refusal covers the whole plan, so both planned sectors
    // are logged as failed, as absolute 1 and 2.
    EXPECT_EQ(disks.planWrites(0, plan), statusWriteProtected);
    EXPECT_EQ(log.failedSectors.at(0), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(log.sectors.empty());
}

TEST(RecordedWrites, AbsoluteSectorsFollowTheBiosAddress) {
    // The geometry holds the highest cylinder and head, so 254 means 255 heads; the product for
    // cylinder 2, head 3 below uses 255.
    const Geometry g{1023, 254, 63};
    EXPECT_EQ(absoluteSector(g, Chs{0, 0, 1}), 0u);
    EXPECT_EQ(absoluteSector(g, Chs{1024, 0, 1}), 0u);  // the cylinder taken modulo 1024
    EXPECT_EQ(absoluteSector(g, Chs{2, 3, 4}), (2u * 255 + 3) * 63 + 3);
    // Sectors count from 1, so 0 has no absolute address; head 255 is one past the highest, and an
    // empty geometry can place nothing. The result is tested for presence, since 0 is itself a
    // valid answer.
    EXPECT_FALSE(absoluteSector(g, Chs{0, 0, 0}));
    EXPECT_FALSE(absoluteSector(g, Chs{0, 255, 1}));
    EXPECT_FALSE(absoluteSector(Geometry{}, Chs{0, 0, 1}));
}

TEST(RecordedWrites, KeepsTheFilesWhoseBytesChange) {
    FakeFiles inner;
    inner.files["SAME.128"] = "same";
    inner.files["OLD.128"] = "old";
    WriteLog log;
    RecordingFiles files(inner, log);
    // A failed ASSERT leaves only this lambda, so the commit is skipped but the test goes on.
    const auto replace = [&](const std::string& name, const std::string& content) {
        StagedFile staged;
        ASSERT_EQ(files.stageFile(name, content, staged), FileError::none);
        ASSERT_EQ(files.commitStaged(staged), FileError::none);
    };
    replace("SAME.128", "same");
    replace("OLD.128", "new");
    // The new file is empty but still counts as a change, because the name did not exist before.
    replace("NEW.128", "");
    EXPECT_EQ(files.appendFile("vardock.dmp", ""), FileError::none);
    EXPECT_EQ(files.appendFile("vardock.dmp", "text"), FileError::none);
    EXPECT_EQ(files.removeFile("OLD.128"), FileError::none);
    StagedFile discarded;
    ASSERT_EQ(files.stageFile("GONE.128", "x", discarded), FileError::none);
    files.discardStaged(discarded);
    // Names stand in order of first change and appear once, although OLD.128 is replaced and then
    // removed. SAME.128 got identical bytes and GONE.128 was never committed, so neither is
    // listed.
    EXPECT_EQ(log.files, (std::vector<std::string>{"OLD.128", "NEW.128", "vardock.dmp"}));
    EXPECT_EQ(inner.files.at("SAME.128"), "same");
}

} // namespace
} // namespace vardock
