#include "linux/undo_journal_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "linux/linux_disks.h"

namespace vardock {
namespace {

namespace fs = std::filesystem;

TEST(UndoPlace, FromTheSettings) {
    const struct {
        const char* undoDir;
        const char* stateHome;
        const char* home;
        const char* directory;
    } cases[] = {
        {"/u", "/s", "/h", "/u"},
        {"", "/s", "/h", "/s/vardock/undo"},
        {nullptr, "relative", "/h", "/h/.local/state/vardock/undo"},
        {nullptr, nullptr, "/h", "/h/.local/state/vardock/undo"},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        const UndoPlace place = undoPlaceFrom(c.undoDir, c.stateHome, c.home);
        EXPECT_EQ(place.directory, c.directory);
        EXPECT_EQ(place.problem.empty(), c.directory[0] != '\0');
    }
}

class UndoJournalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vardock-undo-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    JournalDisk disk(int number) {
        JournalDisk d;
        d.number = number;
        d.path = "disk" + std::to_string(number) + ".img";
        d.inode = 100u + static_cast<unsigned>(number);
        d.sizeBytes = 1 << 20;
        return d;
    }
    Journal readBack(const UndoJournalFile& journal) {
        const StoredJournal stored = storedJournal(journal.path());
        EXPECT_EQ(stored.refusal, "");
        EXPECT_EQ(stored.reading.problem, JournalProblem::none) << stored.reading.detail;
        return stored.reading.journal;
    }
    std::uintmax_t size(const UndoJournalFile& journal) { return fs::file_size(journal.path()); }

    fs::path dir;
};

TEST_F(UndoJournalFileTest, NothingIsMadeUntilTheFirstRecord) {
    UndoJournalFile journal(UndoPlace{(dir / "a" / "b").string(), {}}, "vardock /x");
    journal.close();
    EXPECT_FALSE(journal.made());
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST_F(UndoJournalFileTest, EachSectorOnceWithItsOldBytesAndLastHash) {
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "vardock --disk 0=disk0.img /WT0 /DSK:0");
    std::vector<UndoJournalFile::PlannedSector> planned;
    for (std::uint64_t s = 0; s < 3; ++s) planned.push_back({s, std::string(512, static_cast<char>('a' + s)), sha256("new")});
    ASSERT_TRUE(journal.recordPlannedWrites(disk(0), planned));
    ASSERT_TRUE(journal.made());
    const auto afterPlan = size(journal);
    // The planned writes themselves add nothing (nothing more to flush).
    for (std::uint64_t s = 0; s < 3; ++s) {
        EXPECT_TRUE(journal.covers(0, s, sha256("new")));
        ASSERT_TRUE(journal.recordBeforeWrite(disk(0), s, std::string(512, 'z'), sha256("new")));
    }
    EXPECT_EQ(size(journal), afterPlan);
    // Written again with other bytes: the old bytes stay those from before the run.
    ASSERT_TRUE(journal.recordBeforeWrite(disk(0), 1, std::string(512, 'z'), sha256("newer")));
    ASSERT_TRUE(journal.recordBeforeWrite(disk(2), 7, std::string(512, 'q'), sha256("other")));
    journal.close();
    const Journal back = readBack(journal);
    EXPECT_TRUE(back.ended);
    EXPECT_EQ(back.header.commandLine, "vardock --disk 0=disk0.img /WT0 /DSK:0");
    ASSERT_EQ(back.disks.size(), 2u);
    EXPECT_EQ(back.disks[1], disk(2));
    ASSERT_EQ(back.sectors.size(), 4u);
    EXPECT_EQ(back.sectors[1].oldBytes, std::string(512, 'b'));
    EXPECT_EQ(back.sectors[1].newHash, sha256("newer"));
    EXPECT_EQ(back.sectors[3].sector, 7u);
    EXPECT_EQ(fs::status(dir / "undo").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(journal.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UndoJournalFileTest, AJournalThatCannotBeWrittenRefusesEveryRecord) {
    std::ofstream(dir / "file") << "x";
    const struct {
        UndoPlace place;
        const char* cause;
    } cases[] = {
        {UndoPlace{{}, "no home directory (HOME is not set)"}, "no home directory (HOME is not set)"},
        {UndoPlace{(dir / "file" / "undo").string(), {}}, "cannot make the directory"},
    };
    for (const auto& c : cases) {
        UndoJournalFile journal(c.place, "cmd");
        EXPECT_FALSE(journal.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n")));
        EXPECT_FALSE(journal.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n")));
        EXPECT_NE(journal.failure().find(c.cause), std::string::npos) << journal.failure();
        EXPECT_NE(journal.failure().find("--no-undo"), std::string::npos);
        EXPECT_NE(journal.failure().find("VARDOCK_UNDO_DIR"), std::string::npos);
        EXPECT_FALSE(journal.made());
    }
}

TEST_F(UndoJournalFileTest, DiskWritesGoThroughTheJournal) {
    const std::string image = (dir / "disk.img").string();
    {
        std::ofstream out(image, std::ios::binary);
        for (int s = 0; s < 2048; ++s) out << std::string(512, static_cast<char>(s & 0x7F));
    }
    std::array<DiskBinding, 4> bindings;
    bindings[0].path = image;
    LinuxDisks disks(bindings, false);
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "cmd");
    disks.setUndoJournal(&journal);
    const std::array<std::uint8_t, 512> zeros {};
    // A plan of writes: one flush, the writes after it add nothing.
    std::vector<PlannedWrite> plan;
    for (std::uint32_t s = 1; s <= 63; ++s) plan.push_back({Chs{0, 0, s}, {}});
    ASSERT_EQ(disks.planWrites(0, plan), statusSuccess);
    const auto planned = fs::file_size(journal.path());
    for (std::uint32_t s = 1; s <= 63; ++s) ASSERT_EQ(disks.write(0, Chs{0, 0, s}, zeros), statusSuccess);
    EXPECT_EQ(fs::file_size(journal.path()), planned);
    ASSERT_EQ(disks.writeSector(0, 100, zeros), statusSuccess);
    journal.close();
    const Journal back = readBack(journal);
    ASSERT_EQ(back.sectors.size(), 64u);
    EXPECT_EQ(back.sectors[62].oldBytes, std::string(512, 62));
    EXPECT_EQ(back.sectors[63].sector, 100u);
    EXPECT_EQ(back.sectors[63].oldBytes, std::string(512, 100));
    ASSERT_EQ(back.disks.size(), 1u);
    EXPECT_EQ(back.disks[0].path, image);
    EXPECT_EQ(back.disks[0].sizeBytes, 2048u * 512);

    // A journal that cannot be written: the write is refused as write-protected.
    UndoJournalFile broken(UndoPlace{{}, "no home directory"}, "cmd");
    disks.setUndoJournal(&broken);
    std::array<std::uint8_t, 512> ones {};
    ones.fill(1);
    EXPECT_EQ(disks.writeSector(0, 200, ones), statusWriteProtected);
    std::array<std::uint8_t, 512> now {};
    ASSERT_EQ(disks.readSector(0, 200, now), statusSuccess);
    EXPECT_EQ(now[0], 200 & 0x7F);
}

} // namespace
} // namespace vardock
