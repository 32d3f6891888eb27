// Taking a run back from its journal on the in-memory disks and files: what is put back, what is
// left, what is refused, and a summary that counts only the sectors and files actually written.
#include "app/take_back.h"

#include <gtest/gtest.h>

#include "disk/checksums.h"
#include "support/doubles.h"
#include "support/holding_disks.h"

namespace vardock {
namespace {

using testing::FakeDisks;
using testing::FakeFiles;
using testing::filledSector;

Sha256Digest hashOf(const std::string& bytes) {
    return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A journal of one run on disk 0 that turned sectors 5, 6 and 7 from 0xAA to 0xBB.
struct TakeBackCase {
    const char* name;
    // What the disk holds in sectors 5, 6, 7 now, by one byte each.
    std::uint8_t now[3];
    bool force;
    // Sector 6 is kept back by the disk's guard (as --read-only or the --force gate do).
    bool guarded;
    int exitCode;
    std::size_t written;
    // Sectors 5, 6, 7 afterwards.
    std::uint8_t after[3];
    const char* summaryEnd;  // empty: no summary
};

class TakeBackTable : public ::testing::TestWithParam<TakeBackCase> {};

TEST_P(TakeBackTable, PutsBackWhatTheRunWrote) {
    const TakeBackCase& c = GetParam();
    FakeDisks disks;
    disks.addDisk(0);
    for (int i = 0; i < 3; ++i) disks.setLbaSector(0, 5 + i, filledSector(c.now[i]));
    if (c.guarded) disks.guardSector(0, 7);  // track-0 sector 7 is absolute sector 6
    Journal journal;
    journal.header.commandLine = "vardock --disk 0=d.img /WT0 /DSK:0";
    JournalDisk disk;
    disk.number = 0;
    disk.path = "d.img";
    journal.disks.push_back(disk);
    for (std::uint64_t s = 5; s <= 7; ++s) journal.sectors.push_back({0, s, filledSector(0xAA), hashOf(filledSector(0xBB))});

    FakeFiles files;
    const TakeBack result = takeBackJournal(disks, files, journal, {{0, 0}}, "run.undo", c.force);

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.sectorsWritten, c.written);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(disks.lbaSector(0, 5 + i), filledSector(c.after[i])) << "sector " << 5 + i;
    const std::string end = c.summaryEnd;
    if (end.empty()) {
        EXPECT_TRUE(result.summary.empty()) << result.summary;
    } else {
        ASSERT_GE(result.summary.size(), end.size());
        EXPECT_EQ(result.summary.substr(result.summary.size() - end.size()), end);
        EXPECT_EQ(result.summary.rfind("Took back run.undo (", 0), 0u) << result.summary;
    }
    EXPECT_EQ(result.errors.empty(), c.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Undo, TakeBackTable,
    ::testing::Values(
        TakeBackCase{"AllAsTheRunLeftThem", {0xBB, 0xBB, 0xBB}, false, false, 0, 3, {0xAA, 0xAA, 0xAA},
                     ": 3 sectors put back, 0 already as before"},
        TakeBackCase{"SomeAlreadyBack", {0xAA, 0xBB, 0xAA}, false, false, 0, 1, {0xAA, 0xAA, 0xAA},
                     ": 1 sector put back, 2 already as before"},
        TakeBackCase{"WrittenSinceIsRefusedWhole", {0xBB, 0xCC, 0xBB}, false, false, 2, 0, {0xBB, 0xCC, 0xBB}, ""},
        TakeBackCase{"WrittenSincePutBackWithForce", {0xBB, 0xCC, 0xBB}, true, false, 0, 3, {0xAA, 0xAA, 0xAA},
                     ": 3 sectors put back, 0 already as before"},
        // A plan that the disk refuses writes none of its sectors: no line says that anything
        // was taken back, the refusal alone is told.
        TakeBackCase{"ARefusedPlanCountsNothing", {0xBB, 0xBB, 0xBB}, false, true, 3, 0, {0xBB, 0xBB, 0xBB}, ""}),
    [](const ::testing::TestParamInfo<TakeBackCase>& info) { return info.param.name; });

TEST(TakeBack, AFailedWriteIsNotCountedAsPutBack) {
    FakeDisks disks;
    disks.addDisk(0);
    for (std::uint64_t s = 5; s <= 6; ++s) disks.setLbaSector(0, static_cast<std::int64_t>(s), filledSector(0xBB));
    disks.failWrite(0, 7, statusWriteFault);  // absolute sector 6
    Journal journal;
    JournalDisk disk;
    journal.disks.push_back(disk);
    for (std::uint64_t s = 5; s <= 6; ++s) journal.sectors.push_back({0, s, filledSector(0xAA), hashOf(filledSector(0xBB))});

    FakeFiles files;
    const TakeBack result = takeBackJournal(disks, files, journal, {{0, 0}}, "run.undo", false);

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.sectorsWritten, 1u);
    EXPECT_NE(result.summary.find(": 1 sector put back"), std::string::npos) << result.summary;
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "--undo: not written: disk 0 sector 6 (status CCh)");
}

TEST(TakeBack, AnUnreadableSectorStopsItBeforeAnyWrite) {
    FakeDisks disks;
    disks.addDisk(0);
    disks.failRead(0, 7, statusReadError);
    Journal journal;
    JournalDisk disk;
    disk.path = "d.img";
    journal.disks.push_back(disk);
    for (std::uint64_t s = 5; s <= 6; ++s) journal.sectors.push_back({0, s, filledSector(0xAA), hashOf(std::string(512, '\0'))});

    FakeFiles files;
    const TakeBack result = takeBackJournal(disks, files, journal, {{0, 0}}, "run.undo", true);

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(disks.writes().empty());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "--undo: cannot read disk 0 (d.img) sector 6; nothing was written");
}

// What another program wrote since the run is seen only if the undo reads under the disk's
// lock: it holds every disk of the journal before its first read, until it has written, and
// lets go whether it wrote or was refused.
TEST(TakeBack, EveryDiskIsHeldBeforeItsFirstReadAndLetGoAfter) {
    for (const bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince ? "refused: changed since" : "put back");
        testing::HoldingDisks disks;
        disks.addDisk(0);
        disks.addDisk(2);
        Journal journal;
        for (const int n : {0, 2}) {
            JournalDisk disk;
            disk.number = n;
            journal.disks.push_back(disk);
            disks.setLbaSector(n, 5, filledSector(changedSince ? 0xCC : 0xBB));
            journal.sectors.push_back({n, 5, filledSector(0xAA), hashOf(filledSector(0xBB))});
        }

        FakeFiles files;
        const TakeBack result = takeBackJournal(disks, files, journal, {{0, 0}, {2, 2}}, "run.undo", false);

        EXPECT_EQ(result.exitCode, changedSince ? 2 : 0);
        ASSERT_FALSE(disks.heldAtCall.empty());
        EXPECT_TRUE(std::all_of(disks.heldAtCall.begin(), disks.heldAtCall.end(), [](bool held) { return held; }));
        EXPECT_EQ(disks.commandsEnded, 1);
        EXPECT_TRUE(disks.held.empty());
    }
}

// A journal of one run that changed one file, and what the directory holds now.
struct FileCase {
    const char* name;
    JournalFile::Before before;
    bool existsAfter;
    std::optional<std::string> now;  // nullopt: no file now
    bool force;
    int exitCode;
    std::optional<std::string> after;  // what the file holds afterwards; nullopt: no file
    const char* summaryEnd;            // empty: no summary
    const char* error;                 // the one error line, or empty
};

// The run replaced "old backup" with "new backup", appended "+dump" to "dump", made "new
// backup" where there was no file, or removed "old backup" (as a take-back removes a file).
JournalFile fileOf(const FileCase& c) {
    JournalFile f;
    f.directory = DirectoryIdentity{8, 1, 4242};
    f.name = "MBR_BACK.128";
    f.before = c.before;
    f.existsAfter = c.existsAfter;
    if (c.before == JournalFile::Before::content) f.oldContent = "old backup";
    if (c.before == JournalFile::Before::appendedTo) {
        f.oldLength = 4;
        f.oldHash = hashOf("dump");
        f.newHash = hashOf("dump+dump");
    } else {
        f.newHash = hashOf("new backup");
    }
    return f;
}

class FileTakeBackTable : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileTakeBackTable, PutsBackTheFileAsItWas) {
    const FileCase& c = GetParam();
    FakeDisks disks;
    FakeFiles files;
    if (c.now) files.files["MBR_BACK.128"] = *c.now;
    Journal journal;
    journal.files.push_back(fileOf(c));

    const TakeBack result = takeBackJournal(disks, files, journal, {}, "run.undo", c.force);

    EXPECT_EQ(result.exitCode, c.exitCode);
    const auto found = files.files.find("MBR_BACK.128");
    if (c.after) {
        ASSERT_NE(found, files.files.end());
        EXPECT_EQ(found->second, *c.after);
    } else {
        EXPECT_EQ(found, files.files.end()) << found->second;
    }
    EXPECT_TRUE(files.staged.empty());
    const std::string end = c.summaryEnd;
    if (end.empty()) {
        EXPECT_TRUE(result.summary.empty()) << result.summary;
    } else {
        ASSERT_GE(result.summary.size(), end.size()) << result.summary;
        EXPECT_EQ(result.summary.substr(result.summary.size() - end.size()), end);
    }
    if (std::string(c.error).empty()) {
        EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    } else {
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0], c.error);
    }
}

constexpr auto content = JournalFile::Before::content;
constexpr auto appendedTo = JournalFile::Before::appendedTo;
constexpr auto absent = JournalFile::Before::absent;
const char* const putBackOne = ": 0 sectors put back, 0 already as before; 1 file put back, 0 already as before";
const char* const refused = "--undo: written since the run: file MBR_BACK.128; nothing was written (--force puts them back anyway)";

INSTANTIATE_TEST_SUITE_P(
    Undo, FileTakeBackTable,
    ::testing::Values(
        FileCase{"ReplacedFileGetsItsOldContent", content, true, "new backup", false, 0, "old backup", putBackOne, ""},
        FileCase{"FileAlreadyOldIsLeft", content, true, "old backup", false, 0, "old backup",
                 ": 0 sectors put back, 0 already as before; 0 files put back, 1 already as before", ""},
        FileCase{"ChangedSinceIsRefused", content, true, "edited by hand", false, 2, "edited by hand", "", refused},
        FileCase{"ChangedSincePutBackWithForce", content, true, "edited by hand", true, 0, "old backup", putBackOne, ""},
        FileCase{"RemovedSinceIsRefused", content, true, std::nullopt, false, 2, std::nullopt, "", refused},
        FileCase{"NewFileIsRemoved", absent, true, "new backup", false, 0, std::nullopt, putBackOne, ""},
        FileCase{"NewFileGoneIsAlreadyOld", absent, true, std::nullopt, false, 0, std::nullopt,
                 ": 0 sectors put back, 0 already as before; 0 files put back, 1 already as before", ""},
        FileCase{"AppendIsCutBack", appendedTo, true, "dump+dump", false, 0, "dump", putBackOne, ""},
        FileCase{"AppendedToSinceIsRefused", appendedTo, true, "dump+dump+more", false, 2, "dump+dump+more", "", refused},
        FileCase{"AppendedToSinceCutBackWithForce", appendedTo, true, "dump+dump+more", true, 0, "dump", putBackOne, ""},
        // A take-back that removed a file is itself taken back by making the file again.
        FileCase{"RemovedFileIsMadeAgain", content, false, std::nullopt, false, 0, "old backup", putBackOne, ""}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(TakeBack, AFileThatCannotBeWrittenIsNamed) {
    FakeDisks disks;
    FakeFiles files;
    files.files["MBR_BACK.128"] = "new backup";
    files.failNext(FakeFiles::Operation::commit, FileError::diskFull);
    Journal journal;
    journal.files.push_back(fileOf(FileCase{"", content, true, {}, false, 0, {}, "", ""}));

    const TakeBack result = takeBackJournal(disks, files, journal, {}, "run.undo", false);

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(files.files["MBR_BACK.128"], "new backup");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "--undo: not written: file MBR_BACK.128 (no space left)");
}

TEST(TakeBack, AJournalWithoutFilesKeepsItsSummary) {
    FakeDisks disks;
    FakeFiles files;
    Journal journal;
    journal.header.commandLine = "vardock";
    const TakeBack result = takeBackJournal(disks, files, journal, {}, "run.undo", false);
    EXPECT_EQ(result.summary, "Took back run.undo (1970-01-01 00:00:00 UTC, vardock): 0 sectors put back, 0 already as before");
}

} // namespace
} // namespace vardock
