/*
 * Drives the undo journal on real directories and image files: where it is kept, what it records
 * before sectors and files change, and which existing files it accepts. Most tests record through
 * an UndoJournalFile, directly or by way of LinuxDisks and LinuxFiles, then close it and parse the
 * stored file again to see what reached the disk. Order matters: a record comes before its change,
 * and tests that record sectors call writeAttempted() before close(), since close() removes a
 * journal whose writes were never tried. The fixture gives each test a scratch directory of its
 * own. Cases that need a file or directory of another user run only as root.
 */
#include "linux/undo_journal_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>

#include "disk/journal_names.h"
#include "linux/linux_disks.h"
#include "linux/linux_files.h"
#include "linux/write_pipeline.h"

namespace vardock {
namespace {

namespace fs = std::filesystem;

// The settings are tried in order: a non-empty undoDir is used as it stands, then stateHome with
// /vardock/undo added, then home with /.local/state/vardock/undo added. A stateHome that is not
// absolute is passed over, so "relative" with home "/" gives "//.local/state/vardock/undo"; the
// double slash comes from joining onto the root and is expected literally.
TEST(UndoPlace, FromTheSettings) {
    const struct {
        const char* undoDir;
        const char* stateHome;
        const char* home;
        const char* directory;
    } cases[] = {
        {"/u", "/s", "/h", "/u"},
        {"", "/s", "/h", "/s/vardock/undo"},
        {nullptr, "relative", "/", "//.local/state/vardock/undo"},
        {nullptr, nullptr, "/", "//.local/state/vardock/undo"},
        {nullptr, "", "", ""},
        // A home that is not there is not made for the journal.
        {nullptr, nullptr, "/no/such/home", ""},
    };
    for (const auto& c : cases) {
        const UndoPlace place = undoPlaceFrom(c.undoDir, c.stateHome, c.home);
        EXPECT_EQ(place.directory, c.directory);
        // Exactly one of the two holds text: the row for "/u" must have no problem, and a row
        // without a directory must say why.
        EXPECT_EQ(place.problem.empty(), c.directory[0] != '\0');
    }
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// once this returns. An existing file is replaced, not appended to.
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class UndoJournalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and the test's name keeps apart the tests of
        // one run.
        dir = fs::temp_directory_path() /
              ("vardock-undo-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died may have left a directory under the same process id; its files would
        // upset tests that count what is there.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Builds only a description; no file of that name is made. Equal numbers give equal values, so
    // a test can compare disk(2) with what it reads back, while different numbers differ in path
    // and inode: 2 gives disk2.img and inode 102.
    JournalDisk disk(int number) {
        JournalDisk d;
        d.number = number;
        d.path = "disk" + std::to_string(number) + ".img";
        d.inode = 100u + static_cast<unsigned>(number);
        d.sizeBytes = 1 << 20;
        return d;
    }
    // Call it after close(). The refusal covers who owns the file and who may write it, the
    // problem covers its content. Both are EXPECTs, so after a failure the caller still gets a
    // journal and goes on to its own checks.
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
    // Two levels are absent, so looking for the upper one afterwards shows that no part of the
    // path was made.
    UndoJournalFile journal(UndoPlace{(dir / "a" / "b").string(), {}}, "vardock /x");
    journal.writeAttempted();
    journal.close();
    EXPECT_FALSE(journal.made());
    EXPECT_FALSE(fs::exists(dir / "a"));
}

// A run whose records cover no write that was ever tried (the disk's lock was not had, say)
// leaves no journal that --undo would take for the run before it.
TEST_F(UndoJournalFileTest, AJournalOfNoWriteTriedIsRemovedAtClose) {
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "vardock --disk 0=disk0.img /WPE /DSK:0");
    ASSERT_TRUE(journal.recordPlannedWrites(disk(0), {{0, std::string(512, 'a'), sha256("new")}}));
    // Taken while the journal is still made, so that the check after close() names the file that
    // was really there.
    const std::string path = journal.path();
    ASSERT_TRUE(fs::exists(path));
    journal.close();
    EXPECT_FALSE(journal.made());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(storedJournals((dir / "undo").string()).empty());
}

TEST_F(UndoJournalFileTest, EachSectorOnceWithItsOldBytesAndLastHash) {
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "vardock --disk 0=disk0.img /WT0 /DSK:0");
    std::vector<UndoJournalFile::PlannedSector> planned;
    // Sector 0 holds 'a', sector 1 'b' and sector 2 'c', so a record under the wrong sector would
    // show. All three share one new hash.
    for (std::uint64_t s = 0; s < 3; ++s) planned.push_back({s, std::string(512, static_cast<char>('a' + s)), sha256("new")});
    ASSERT_TRUE(journal.recordPlannedWrites(disk(0), planned));
    ASSERT_TRUE(journal.made());
    const auto afterPlan = size(journal);
    // The planned writes themselves add nothing (nothing more to flush).
    for (std::uint64_t s = 0; s < 3; ++s) {
        EXPECT_TRUE(journal.covers(0, s, sha256("new")));
        // The old bytes given here are not those of the plan. The sector is already on record with
        // this same new hash, so they must be ignored; taking them would lose the content from
        // before the run.
        ASSERT_TRUE(journal.recordBeforeWrite(disk(0), s, std::string(512, 'z'), sha256("new")));
    }
    EXPECT_EQ(size(journal), afterPlan);
    // Written again with other bytes: the old bytes stay those from before the run.
    ASSERT_TRUE(journal.recordBeforeWrite(disk(0), 1, std::string(512, 'z'), sha256("newer")));
    // Another disk, not seen so far, so the journal has to add a description of it as well as the
    // sector.
    ASSERT_TRUE(journal.recordBeforeWrite(disk(2), 7, std::string(512, 'q'), sha256("other")));
    journal.writeAttempted();
    journal.close();
    const Journal back = readBack(journal);
    EXPECT_TRUE(back.ended);
    EXPECT_EQ(back.header.commandLine, "vardock --disk 0=disk0.img /WT0 /DSK:0");
    ASSERT_EQ(back.disks.size(), 2u);
    EXPECT_EQ(back.disks[1], disk(2));
    // Three planned sectors of disk 0 and sector 7 of disk 2. The second record for sector 1 is
    // merged into the first when read, not counted as a fifth.
    ASSERT_EQ(back.sectors.size(), 4u);
    // Sector 1 was given as 'b', then twice as 'z': the first old bytes win, while the new hash is
    // the last one given.
    EXPECT_EQ(back.sectors[1].oldBytes, std::string(512, 'b'));
    EXPECT_EQ(back.sectors[1].newHash, sha256("newer"));
    EXPECT_EQ(back.sectors[3].sector, 7u);
    // The mask keeps the nine permission bits, and the comparison is exact: 0700 for the directory
    // and 0600 for the file, so one extra bit for group or others fails.
    EXPECT_EQ(fs::status(dir / "undo").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(journal.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UndoJournalFileTest, AJournalThatCannotBeWrittenRefusesEveryRecord) {
    // A regular file where a parent directory is needed makes creating the directory fail even for
    // root, whom permission bits would not stop.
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
        // Asked a second time because the first failure must last: a later record may not slip
        // through and let its write go ahead.
        EXPECT_FALSE(journal.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n")));
        EXPECT_NE(journal.failure().find(c.cause), std::string::npos) << journal.failure();
        // The message must name both ways out, doing without a journal and choosing another
        // directory.
        EXPECT_NE(journal.failure().find("--no-undo"), std::string::npos);
        EXPECT_NE(journal.failure().find("VARDOCK_UNDO_DIR"), std::string::npos);
        EXPECT_FALSE(journal.made());
    }
}

TEST_F(UndoJournalFileTest, DiskWritesGoThroughTheJournal) {
    const std::string image = (dir / "disk.img").string();
    {
        std::ofstream out(image, std::ios::binary);
        // Each sector is filled with the low seven bits of its number, so old bytes tell which
        // sector they came from: 62 for sector 62, 100 for sector 100, and 200 & 0x7F = 72 for
        // sector 200.
        for (int s = 0; s < 2048; ++s) out << std::string(512, static_cast<char>(s & 0x7F));
    }
    std::array<DiskBinding, 4> bindings;
    bindings[0].path = image;
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "cmd");
    {
        LinuxDisks disks(bindings, WritePolicy{}, nullptr, &journal);
        const std::array<std::uint8_t, 512> zeros {};
        // A plan of writes: one flush, the writes after it add nothing. Sector 0 holds zeros
        // already: a write that changes no byte is no write, and has no record.
        std::vector<PlannedWrite> plan;
        // Sectors in a Chs count from 1, so s = 1 is sector 0 of the image and s = 63 is sector
        // 62. The empty data stands for 512 zero bytes, the same as the writes below.
        for (std::uint32_t s = 1; s <= 63; ++s) plan.push_back({Chs{0, 0, s}, {}});
        ASSERT_EQ(disks.planWrites(0, plan), statusSuccess);
        // Measured after the plan and before its first write, so any growth during the loop would
        // be a second record of a planned sector.
        const auto planned = fs::file_size(journal.path());
        for (std::uint32_t s = 1; s <= 63; ++s) ASSERT_EQ(disks.write(0, Chs{0, 0, s}, zeros), statusSuccess);
        EXPECT_EQ(fs::file_size(journal.path()), planned);
        // This sector is in no plan, so it gets its record on its own just before the write.
        ASSERT_EQ(disks.writeAbsolute(0, 100, zeros), statusSuccess);
    }
    journal.writeAttempted();
    journal.close();
    const Journal back = readBack(journal);
    // The plan names 63 sectors but sector 0 is left out, which makes 62; the single write to
    // sector 100 brings it to 63 again. Index 61 is therefore sector 62, and index 62 is sector
    // 100.
    ASSERT_EQ(back.sectors.size(), 63u);
    EXPECT_EQ(back.sectors[0].sector, 1u);
    EXPECT_EQ(back.sectors[61].oldBytes, std::string(512, 62));
    EXPECT_EQ(back.sectors[62].sector, 100u);
    EXPECT_EQ(back.sectors[62].oldBytes, std::string(512, 100));
    ASSERT_EQ(back.disks.size(), 1u);
    EXPECT_EQ(back.disks[0].path, image);
    EXPECT_EQ(back.disks[0].sizeBytes, 2048u * 512);

    // A journal that cannot be written: the write is refused as write-protected.
    UndoJournalFile broken(UndoPlace{{}, "no home directory"}, "cmd");
    LinuxDisks disks(bindings, WritePolicy{}, nullptr, &broken);
    std::array<std::uint8_t, 512> ones {};
    // The bytes must differ from the 72 that sector 200 holds: a write that changes nothing needs
    // no record and would not put the refusal to the test.
    ones.fill(1);
    EXPECT_EQ(disks.writeAbsolute(0, 200, ones), statusWriteProtected);
    std::array<std::uint8_t, 512> now {};
    // Read back through the same object, to show that the refused write left the old content.
    ASSERT_EQ(disks.readAbsolute(0, 200, now), statusSuccess);
    EXPECT_EQ(now[0], 200 & 0x7F);
}

// Stream buffer iterators take every byte, white space included. A file that cannot be opened
// gives an empty string.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file change goes through the journal before it is made: the old content of a file
// renamed over, the length of one appended to, a file removed; a file made where there was none.
TEST_F(UndoJournalFileTest, FileChangesGoThroughTheJournal) {
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "cmd");
    std::vector<std::string> notices;
    JournalStep step(&journal, [&](const std::string& line) { notices.push_back(line); });
    LinuxFiles files(dir.string(), nullptr, &step);
    writeFileBytes(dir / "MBR_BACK.128", "good backup");
    writeFileBytes(dir / "vardock.dmp", "dump");
    writeFileBytes(dir / "OLD", "old");

    StagedFile staged;
    ASSERT_EQ(files.stageFile("MBR_BACK.128", "broken backup", staged), FileError::none);
    EXPECT_FALSE(journal.made()) << "staging changes no file";
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    // No file of this name exists yet, so its record is of absence and has no old content to keep.
    ASSERT_EQ(files.stageFile("TRACK0.128", "track", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    ASSERT_EQ(files.appendFile("vardock.dmp", "+more"), FileError::none);
    ASSERT_EQ(files.removeFile("OLD"), FileError::none);
    // The test itself never calls writeAttempted(), yet the journal must outlast close(), as it
    // holds changes to files that were made.
    journal.close();
    EXPECT_TRUE(notices.empty());

    const Journal back = readBack(journal);
    EXPECT_TRUE(back.disks.empty());
    ASSERT_EQ(back.files.size(), 4u);
    // The expected identity is worked out from stat() directly: the device's major and minor
    // numbers and the inode. Each record carries it, so a file is tied to the directory itself and
    // not only to a path.
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(files.directoryIdentity(), (DirectoryIdentity{major(st.st_dev), minor(st.st_dev), st.st_ino}));
    for (const JournalFile& f : back.files) EXPECT_EQ(f.directory, *files.directoryIdentity()) << f.name;
    EXPECT_EQ(back.files[0].name, "MBR_BACK.128");
    EXPECT_EQ(back.files[0].before, JournalFile::Before::content);
    EXPECT_EQ(back.files[0].oldContent, "good backup");
    EXPECT_EQ(back.files[0].newHash, sha256("broken backup"));
    EXPECT_EQ(back.files[1].name, "TRACK0.128");
    EXPECT_EQ(back.files[1].before, JournalFile::Before::absent);
    EXPECT_EQ(back.files[2].before, JournalFile::Before::appendedTo);
    // Only the length is needed to undo an append: "dump" is 4 bytes, and cutting back to 4
    // restores it. The new hash covers the whole file afterwards, "dump+more", not just the added
    // part.
    EXPECT_EQ(back.files[2].oldLength, 4u);
    EXPECT_EQ(back.files[2].newHash, sha256("dump+more"));
    EXPECT_EQ(back.files[3].oldContent, "old");
    EXPECT_FALSE(back.files[3].existsAfter);
}

// A journal that cannot be written refuses the file as a read-only one is refused, with the
// line a sector write gets, said once; the file stays as it was.
TEST_F(UndoJournalFileTest, AFileIsNotChangedWithoutItsRecord) {
    UndoJournalFile broken(UndoPlace{{}, "no home directory (HOME is not set)"}, "cmd");
    std::vector<std::string> notices;
    JournalStep step(&broken, [&](const std::string& line) { notices.push_back(line); });
    LinuxFiles files(dir.string(), nullptr, &step);
    writeFileBytes(dir / "MBR_BACK.128", "good backup");
    writeFileBytes(dir / "vardock.dmp", "dump");

    StagedFile staged;
    // Staging succeeds even here, because it changes no existing file; the journal is first asked
    // at the commit.
    ASSERT_EQ(files.stageFile("MBR_BACK.128", "broken backup", staged), FileError::none);
    EXPECT_EQ(files.commitStaged(staged), FileError::permissionDenied);
    EXPECT_EQ(files.appendFile("vardock.dmp", "+more"), FileError::permissionDenied);
    EXPECT_EQ(files.removeFile("vardock.dmp"), FileError::permissionDenied);
    // The denial comes from the journal step and not from a failed file operation, so no cause is
    // left for the caller to report.
    EXPECT_FALSE(files.lastFailureCause().has_value());
    EXPECT_EQ(contentOf(dir / "MBR_BACK.128"), "good backup");
    EXPECT_EQ(contentOf(dir / "vardock.dmp"), "dump");
    // Just the two original files may remain; a refused commit has to take its staged file away
    // too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2) << "a staged file is left";
    // Three changes were refused, but the line is given once for the whole step.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "vardock: no undo journal, so the disk is not written: no home directory (HOME is not set) "
                          "(run with --no-undo to write without one, or set VARDOCK_UNDO_DIR to a writable directory)");

    // A dry run meets the refusal that its real run's journal would meet, and writes nothing.
    DryRun dryRun([](const std::string&) {});
    notices.clear();
    // Built from a text in place of a journal, this step refuses each change with that text, again
    // saying it only once.
    JournalStep predicted("the refusal", [&](const std::string& line) { notices.push_back(line); });
    LinuxFiles dry(dir.string(), &dryRun, &predicted);
    ASSERT_EQ(dry.stageFile("MBR_BACK.128", "broken backup", staged), FileError::none);
    EXPECT_EQ(dry.commitStaged(staged), FileError::permissionDenied);
    EXPECT_EQ(dry.appendFile("vardock.dmp", "+more"), FileError::permissionDenied);
    EXPECT_EQ(notices, std::vector<std::string>{"the refusal"});
}

// A file too large for the journal is refused alone, each time; the journal goes on.
TEST_F(UndoJournalFileTest, AFileTooLargeForTheJournalIsRefusedAlone) {
    UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "cmd");
    std::vector<std::string> notices;
    JournalStep step(&journal, [&](const std::string& line) { notices.push_back(line); });
    LinuxFiles files(dir.string(), nullptr, &step);
    // One byte over the limit, 524289, is the smallest size that must be refused.
    const std::string large(journalFileContentLimit + 1, 'L');
    writeFileBytes(dir / "LARGE", large);
    StagedFile staged;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The replacement is small; what counts is the old content, which the journal would have
        // to keep whole.
        ASSERT_EQ(files.stageFile("LARGE", "small", staged), FileError::none);
        EXPECT_EQ(files.commitStaged(staged), FileError::permissionDenied);
    }
    EXPECT_EQ(contentOf(dir / "LARGE"), large);
    // One line for each attempt, unlike a journal that cannot be written at all, which is reported
    // once.
    EXPECT_EQ(notices, std::vector<std::string>(2, "vardock: LARGE is larger than the undo journal keeps (524288 bytes); "
                                                   "it is not written (--no-undo writes it)"));
    ASSERT_EQ(files.stageFile("SMALL", "small", staged), FileError::none);
    EXPECT_EQ(files.commitStaged(staged), FileError::none);
    journal.close();
    // Only SMALL is on record: the two refused attempts left nothing behind, and did not stop the
    // journal from taking the next file.
    ASSERT_EQ(readBack(journal).files.size(), 1u);
}

// The user nobody, to own what another user plants: only root can give files away.
std::optional<std::pair<uid_t, gid_t>> nobodyForRoot() {
    // Without root the result is empty, and the callers skip the cases that need a change of
    // owner.
    if (geteuid() != 0) return std::nullopt;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return std::nullopt;
    return std::pair{nobody->pw_uid, nobody->pw_gid};
}

void writeBytes(const fs::path& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    // Set after the file is made, because the umask would cut bits from a creation mode; 0666 has
    // to be exactly 0666 for the cases below.
    chmod(path.c_str(), mode);
}

// A directory that someone else could change under the run holds no journal, and so the disk
// is not written; the line says which directory and what is wrong with it.
TEST_F(UndoJournalFileTest, ADirectoryThatOthersCanChangeIsNotUsed) {
    const auto nobody = nobodyForRoot();
    const struct {
        const char* name;
        mode_t mode;
        bool othersOwn;
        const char* problem;  // nullptr: the journal is made there
    } cases[] = {
        {"open to all", 0777, false, "can be written by group or others (mode 0777) and is not sticky"},
        {"open to the group", 0770, false, "can be written by group or others (mode 0770) and is not sticky"},
        {"sticky, as the temporary directory", 01777, false, nullptr},
        {"the user's own", 0700, false, nullptr},
        {"another user's", 0700, true, "is owned by user "},
        {"another user's, sticky", 01777, true, "is owned by user "},
    };
    for (const auto& c : cases) {
        if (c.othersOwn && !nobody) continue;  // needs root
        const fs::path undo = dir / c.name;
        fs::create_directory(undo);
        // As with files, chmod gives the exact mode whatever the umask, the sticky bit included.
        // That bit is why 01777 passes where 0777 fails: in a sticky directory others can add
        // files but cannot rename or remove the user's.
        chmod(undo.c_str(), c.mode);
        if (c.othersOwn) {
            ASSERT_EQ(chown(undo.c_str(), nobody->first, nobody->second), 0);
        }
        UndoJournalFile journal(UndoPlace{undo.string(), {}}, "cmd");
        const bool recorded = journal.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n"));
        EXPECT_EQ(recorded, c.problem == nullptr) << c.name << ": " << journal.failure();
        if (c.problem != nullptr) {
            // For another user's directory the expected text stops before the user number, since
            // that differs between systems.
            EXPECT_NE(journal.failure().find("the directory " + undo.string() + " " + c.problem), std::string::npos)
                << c.name << ": " << journal.failure();
            // The refusal has to come before anything is created there.
            EXPECT_TRUE(fs::is_empty(undo)) << c.name;
        }
        journal.writeAttempted();
        journal.close();
    }
}

// A file made ahead for the next run is taken only when it is the user's own regular 0600 file
// with one link; anything else planted under such a name is left as it is.
TEST_F(UndoJournalFileTest, AFileMadeAheadIsTakenOnlyWhenItIsTheUsersOwn) {
    const auto nobody = nobodyForRoot();
    const std::string blank(spareJournalBytes, '\0');
    const std::string spareName = spareFileName(1000000, 1);
    const struct {
        const char* name;
        bool taken;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"the user's own", true, [&](const fs::path& p) { writeBytes(p, blank, 0600); }},
        {"writable by others", false, [&](const fs::path& p) { writeBytes(p, blank, 0666); }},
        {"readable by others", false, [&](const fs::path& p) { writeBytes(p, blank, 0644); }},
        {"two links", false,
         [&](const fs::path& p) {
             writeBytes(p, blank, 0600);
             // The second name lies outside the undo directory, so the link count of 2 is the only
             // thing wrong with the file.
             fs::create_hard_link(p, p.parent_path().parent_path() / "second-link");
         }},
        {"a link to the user's own", false,
         [&](const fs::path& p) {
             // The target would pass by itself; it is the symbolic link under the expected name
             // that must be turned down.
             writeBytes(p.parent_path().parent_path() / "target", blank, 0600);
             fs::create_symlink(p.parent_path().parent_path() / "target", p);
         }},
        {"a FIFO", false, [&](const fs::path& p) { mkfifo(p.c_str(), 0600); }},
        {"another user's", false,
         [&](const fs::path& p) {
             writeBytes(p, blank, 0600);
             if (nobody) {
                 EXPECT_EQ(chown(p.c_str(), nobody->first, nobody->second), 0);
             }
         }},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "another user's" && !nobody) continue;  // needs root
        // Each case starts afresh: "second-link" or "target" left by an earlier one, or its spare,
        // would spoil the next.
        fs::remove_all(dir);
        fs::create_directories(dir / "undo");
        chmod((dir / "undo").c_str(), 01777);
        const fs::path spare = dir / "undo" / spareName;
        // Planted before the first record, since that is when the journal makes its file and looks
        // for one made ahead.
        c.plant(spare);
        UndoJournalFile journal(UndoPlace{(dir / "undo").string(), {}}, "cmd");
        // An unfit spare is no failure: the journal makes a file of its own and the record
        // succeeds in every case.
        ASSERT_TRUE(journal.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n"))) << c.name << journal.failure();
        // symlink_status looks at the name itself and not at what it links to. A taken spare has
        // become the journal, so its old name is gone; one not taken is still there.
        EXPECT_EQ(!fs::exists(fs::symlink_status(spare)), c.taken) << c.name;
        if (c.taken) {
            // The record went into the space already there, so the file keeps the length it was
            // made with.
            EXPECT_EQ(fs::file_size(journal.path()), spareJournalBytes) << c.name;
        }
        // Opening the FIFO to read would wait for a writer, and the symbolic link does not count
        // as a regular file here, so both are left out.
        if (!c.taken && fs::is_regular_file(fs::symlink_status(spare))) {
            std::ifstream in(spare, std::ios::binary);
            const std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(left, blank) << c.name << ": the planted file was written";
        }
        journal.writeAttempted();
        journal.close();
        EXPECT_EQ(readBack(journal).sectors.size(), 1u) << c.name;
    }
}

// --undo and --undo-list take only the user's own journal files, which no one else can write.
TEST_F(UndoJournalFileTest, AJournalThatOthersCouldWriteIsRefused) {
    const auto nobody = nobodyForRoot();
    // A real journal is made first and its bytes are copied into each case, so only the mode, the
    // owner or the kind of file can cause a refusal.
    UndoJournalFile made(UndoPlace{(dir / "undo").string(), {}}, "cmd");
    ASSERT_TRUE(made.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n")));
    made.writeAttempted();
    made.close();
    std::ifstream in(made.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Being readable by all is accepted here, while a file made ahead had to be 0600: what matters
    // for a finished journal is who could have changed it.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* refusal;  // after the path
    } cases[] = {
        {"the user's own", [&](const fs::path& p) { writeBytes(p, bytes, 0600); }, ""},
        {"readable by all", [&](const fs::path& p) { writeBytes(p, bytes, 0644); }, ""},
        {"writable by the group", [&](const fs::path& p) { writeBytes(p, bytes, 0620); },
         ": writable by group or others (mode 0620)"},
        {"writable by all", [&](const fs::path& p) { writeBytes(p, bytes, 0666); }, ": writable by group or others (mode 0666)"},
        {"a link", [&](const fs::path& p) { fs::create_symlink(made.path(), p); }, ": a symbolic link, not a journal file"},
        {"another user's", [&](const fs::path& p) {
             writeBytes(p, bytes, 0600);
             if (nobody) {
                 EXPECT_EQ(chown(p.c_str(), nobody->first, nobody->second), 0);
             }
         },
         ": owned by user "},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "another user's" && !nobody) continue;  // needs root
        fs::remove_all(dir / "planted");
        fs::create_directories(dir / "planted");
        // The name has to have a journal's form, or the listing of the directory would not find
        // the file.
        const fs::path path = dir / "planted" / journalFileName(1000000, 1);
        c.plant(path);
        // Both ways in must agree: the file opened by its path, and the same file found by
        // listing. A refused file still appears in the list with its refusal, and at(0) throws if
        // it does not.
        for (const StoredJournal& stored : {storedJournal(path.string()), storedJournals((dir / "planted").string()).at(0)}) {
            EXPECT_EQ(stored.path, path.string());
            if (*c.refusal == '\0') {
                EXPECT_EQ(stored.refusal, "") << c.name;
                EXPECT_EQ(stored.reading.journal.sectors.size(), 1u) << c.name;
            } else {
                // rfind with position 0 tests for a prefix, which leaves the user number after
                // "owned by user " open.
                EXPECT_EQ(stored.refusal.rfind(path.string() + c.refusal, 0), 0u) << c.name << ": " << stored.refusal;
                // A refused file gives no sectors, even though its bytes are a valid journal.
                EXPECT_TRUE(stored.reading.journal.sectors.empty()) << c.name;
            }
        }
    }
}

// A clock set back makes a run's journal sort before older ones by name: the runs after it keep
// it, since pruning goes by modification time.
TEST_F(UndoJournalFileTest, AJournalNamedBeforeOlderOnesIsKept) {
    const fs::path undo = dir / "undo";
    fs::create_directories(undo);
    fs::permissions(undo, fs::perms::owner_all);
    // Old enough that both new journals are clearly younger than all the planted ones.
    const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    std::vector<fs::path> future;
    for (int i = 0; i < 100; ++i) {
        future.push_back(undo / journalFileName(4102444800000000LL + i, 1));  // 2100-01-01
        writeBytes(future.back(), "old", 0600);
        // The times are a second apart, which makes future[0] the oldest and future[1] the next.
        fs::last_write_time(future.back(), twoHoursAgo + std::chrono::seconds(i));
    }
    // Today's names sort before all those of 2100, so pruning by name would take this journal
    // first; by time it is among the newest.
    UndoJournalFile first(UndoPlace{undo.string(), {}}, "first");
    ASSERT_TRUE(first.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("n")));
    first.writeAttempted();
    first.close();
    UndoJournalFile second(UndoPlace{undo.string(), {}}, "second");
    ASSERT_TRUE(second.recordBeforeWrite(disk(0), 0, std::string(512, 'o'), sha256("m")));
    second.writeAttempted();
    second.close();
    // There were 100 old files and two runs added one each, 102 in all; with the two oldest gone,
    // 100 are left.
    EXPECT_TRUE(fs::exists(first.path())) << "the run before was pruned";
    EXPECT_TRUE(fs::exists(second.path()));
    // The two oldest by time went.
    EXPECT_FALSE(fs::exists(future[0]));
    EXPECT_FALSE(fs::exists(future[1]));
    EXPECT_TRUE(fs::exists(future[2]));
}

} // namespace
} // namespace vardock
