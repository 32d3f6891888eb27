// The write pipeline of an image file: the order of its steps, the plan of an action judged as a
// whole, the gate that --force opens, the dry run that judges like the real run, and the journal
// without which nothing is written.
#include "linux/write_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk/checksums.h"
#include "platform/disks.h"

namespace vardock {
namespace {

namespace fs = std::filesystem;

const std::string refusal = "vardock: disk.img: not written: it would change the primary GPT header (bytes 512-1023); --force writes it";
const std::string forcedWarning = "vardock: disk.img: warning: overwriting the primary GPT header (bytes 512-1023) (--force)";

// An image of 256 sectors with a valid primary GPT header in sector 2 (LBA 1), whose entries
// are said to lie at LBA 2 to 33; the pipeline of disk 0 on it, its notices kept in order.
class WritePipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vardock-pipeline-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "disk.img").string();
        std::string image(256 * 512, '\0');
        std::uint8_t header[92] {};
        std::memcpy(header, "EFI PART", 8);
        header[10] = 1;    // revision 1.0
        header[12] = 92;   // header size
        header[24] = 1;    // its own place, LBA 1
        header[32] = 255;  // the backup's place
        header[72] = 2;    // entries from LBA 2
        header[80] = 128;  // 128 entries
        header[84] = 128;  // of 128 bytes: 32 sectors, all unused
        const std::uint32_t entriesCrc = crc32(std::vector<std::uint8_t>(128 * 128));
        for (int i = 0; i < 4; ++i) header[88 + i] = static_cast<std::uint8_t>(entriesCrc >> (8 * i));
        const std::uint32_t crc = crc32(std::span<const std::uint8_t>(header, sizeof header));
        for (int i = 0; i < 4; ++i) header[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        image.replace(512, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
        std::ofstream(path, std::ios::binary) << image;
        before = imageBytes();
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        pipeline.reset();
        close(fd);
        fs::remove_all(dir);
    }

    void build(bool force, DryRun* dryRun = nullptr, UndoPlace place = {}, bool gptRepair = false) {
        if (place.directory.empty() && place.problem.empty()) place.directory = (dir / "undo").string();
        journal = std::make_unique<UndoJournalFile>(place, "cmd");
        step = std::make_unique<JournalStep>(journal.get(), [this](const std::string& line) { events.push_back(line); });
        PipelineDisk disk;
        disk.fd = fd;
        disk.path = "disk.img";
        disk.bytes = 256 * 512;
        disk.track0Sectors = 63;
        disk.lockTargets.push_back({fd, path, false});
        WritePolicy policy;
        policy.force = force;
        policy.gptRepair = gptRepair;
        policy.noAct = dryRun != nullptr;
        pipeline = std::make_unique<WritePipeline>(disk, policy, dryRun, dryRun != nullptr ? nullptr : step.get(),
                                                   [this](const std::string& line) { events.push_back(line); });
    }
    static PlannedSector filled(std::uint64_t lba) {
        PlannedSector s;
        s.lba = lba;
        s.data.fill(0x11);
        return s;
    }
    std::string imageBytes() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string sectorOf(const std::string& image, std::uint64_t lba) const { return image.substr(lba * 512, 512); }
    // The sectors that the journal holds, in order; none when no journal was made.
    std::vector<std::uint64_t> journalled() {
        journal->close();
        std::vector<std::uint64_t> sectors;
        if (!journal->made()) return sectors;
        const StoredJournal stored = storedJournal(journal->path());
        EXPECT_EQ(stored.refusal, "");
        for (const JournalSector& s : stored.reading.journal.sectors) sectors.push_back(s.sector);
        return sectors;
    }

    fs::path dir;
    std::string path;
    std::string before;
    int fd = -1;
    std::vector<std::string> events;
    std::unique_ptr<UndoJournalFile> journal;
    std::unique_ptr<JournalStep> step;
    std::unique_ptr<WritePipeline> pipeline;
};

TEST_F(WritePipelineTest, ARefusedPlanWritesNoneOfItsSectorsAndKeepsNoJournal) {
    build(false);
    EXPECT_EQ(pipeline->plan({filled(60), filled(1), filled(40)}), statusWriteProtected);
    for (std::uint64_t lba : {60u, 1u, 40u}) EXPECT_EQ(pipeline->write(filled(lba)), statusWriteProtected);
    EXPECT_EQ(events, std::vector<std::string>{refusal});
    EXPECT_EQ(imageBytes(), before);
    EXPECT_EQ(journalled(), std::vector<std::uint64_t>{});
}

TEST_F(WritePipelineTest, AWriteOutsideAPlanIsJudgedAlone) {
    build(false);
    EXPECT_EQ(pipeline->plan({filled(40)}), statusSuccess);
    EXPECT_EQ(pipeline->write(filled(1)), statusWriteProtected);
    EXPECT_EQ(pipeline->write(filled(40)), statusSuccess);
    EXPECT_EQ(events, std::vector<std::string>{refusal});
    const std::string after = imageBytes();
    EXPECT_EQ(sectorOf(after, 40), std::string(512, 0x11));
    EXPECT_EQ(sectorOf(after, 1), sectorOf(before, 1));
    EXPECT_EQ(journalled(), std::vector<std::uint64_t>{40});
}

// Another program cuts the image short after it was opened: a write past its new end finds no
// sector there, and the file is not extended.
TEST_F(WritePipelineTest, AnImageCutShortSinceItWasOpenedIsNotExtended) {
    build(false);
    fs::resize_file(path, 100 * 512);
    EXPECT_NE(pipeline->write(filled(200)), statusSuccess);
    EXPECT_EQ(fs::file_size(path), 100u * 512);
    EXPECT_EQ(pipeline->write(filled(40)), statusSuccess);
}

TEST_F(WritePipelineTest, WithForceTheWarningComesOnceAndEverySectorIsOnRecordBeforeItLands) {
    build(true);
    EXPECT_EQ(pipeline->plan({filled(1), filled(40)}), statusSuccess);
    const auto recorded = fs::file_size(journal->path());
    EXPECT_EQ(pipeline->write(filled(1)), statusSuccess);
    EXPECT_EQ(pipeline->write(filled(40)), statusSuccess);
    EXPECT_EQ(fs::file_size(journal->path()), recorded);  // one flush, before the first write
    EXPECT_EQ(events, std::vector<std::string>{forcedWarning});
    EXPECT_EQ(sectorOf(imageBytes(), 40), std::string(512, 0x11));
    EXPECT_EQ(journalled(), (std::vector<std::uint64_t>{1, 40}));
}

// --repair-gpt asks for the GPT's structures to be rewritten: they pass the gate without
// --force, with the warning naming what let them through.
TEST_F(WritePipelineTest, AGptRepairMayRewriteTheGptWithoutForce) {
    build(false, nullptr, {}, true);
    EXPECT_EQ(pipeline->plan({filled(1), filled(40)}), statusSuccess);
    EXPECT_EQ(pipeline->write(filled(1)), statusSuccess);
    EXPECT_EQ(pipeline->write(filled(40)), statusSuccess);
    EXPECT_EQ(events, std::vector<std::string>{
                          "vardock: disk.img: warning: overwriting the primary GPT header (bytes 512-1023) (--repair-gpt)"});
    EXPECT_EQ(sectorOf(imageBytes(), 1), std::string(512, 0x11));
    EXPECT_EQ(journalled(), (std::vector<std::uint64_t>{1, 40}));
}

// The dry run is judged as the real run is: refused without --force, warned with it; then it
// tells the write and makes none, and later reads see what it would have left.
TEST_F(WritePipelineTest, ADryRunJudgesLikeTheRealRunAndWritesNothing) {
    std::vector<std::string> told;
    DryRun dryRun([&](const std::string& line) { told.push_back(line); });
    build(false, &dryRun);
    EXPECT_EQ(pipeline->plan({filled(1)}), statusWriteProtected);
    EXPECT_EQ(pipeline->write(filled(1)), statusWriteProtected);
    EXPECT_EQ(events, std::vector<std::string>{refusal});
    EXPECT_TRUE(told.empty());

    events.clear();
    build(true, &dryRun);
    EXPECT_EQ(pipeline->plan({filled(1), filled(40)}), statusSuccess);
    EXPECT_EQ(pipeline->write(filled(1)), statusSuccess);
    EXPECT_EQ(pipeline->write(filled(40)), statusSuccess);
    EXPECT_EQ(events, std::vector<std::string>{forcedWarning});
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].rfind("vardock: no-act: disk 0 (disk.img) sector 40: ", 0), 0u) << told[1];
    EXPECT_TRUE(dryRun.sectorAt(0, 40 * 512).has_value());
    EXPECT_EQ(imageBytes(), before);
    EXPECT_FALSE(fs::exists(dir / "undo"));
}

TEST_F(WritePipelineTest, AWriteThatChangesNoByteIsNoWrite) {
    build(false);
    PlannedSector sameBytes;
    sameBytes.lba = 1;
    std::memcpy(sameBytes.data.data(), before.data() + 512, 512);
    EXPECT_EQ(pipeline->write(sameBytes), statusSuccess);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(journalled(), std::vector<std::uint64_t>{});
}

// The whole plan is on record, with one flush, before its first sector is written; a journal
// that cannot be written keeps every sector from the disk, and says why once.
TEST_F(WritePipelineTest, NoJournalNoWrite) {
    build(false, nullptr, UndoPlace{{}, "no home directory"});
    EXPECT_EQ(pipeline->plan({filled(40), filled(41)}), statusWriteProtected);
    EXPECT_EQ(pipeline->write(filled(40)), statusWriteProtected);
    EXPECT_EQ(pipeline->write(filled(50)), statusWriteProtected);
    ASSERT_EQ(events.size(), 1u) << events[1];
    EXPECT_NE(events[0].find("no home directory"), std::string::npos) << events[0];
    EXPECT_EQ(imageBytes(), before);
}

} // namespace
} // namespace vardock
