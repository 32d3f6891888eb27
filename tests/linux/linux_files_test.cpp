/*
 * Exercises LinuxFiles on a temporary directory and checks both the FileError it returns and what
 * is then on the disk. The helpers read and write that directory directly, so results are not
 * judged by the class under test. Names are looked up by exact spelling first and then without
 * regard to case, and reading, appending, staging and removing share that rule. Replacing a file
 * takes two steps, stageFile and then commitStaged or discardStaged, with a StagedFile carrying
 * the names between them. The last test gives LinuxFiles a DryRun, under which writes are only
 * remembered and later reads answer from them.
 */
#include "linux/linux_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace vardock {
namespace {

namespace fs = std::filesystem;

class LinuxFilesTest : public ::testing::Test {
protected:
    // The comma expression clears and creates the directory before LinuxFiles is constructed with
    // its path. A constructor is used instead of SetUp because the files member needs its
    // directory from the start.
    LinuxFilesTest()
        : dir(fs::temp_directory_path() /
              ("vardock-files-" + std::to_string(getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))),
          files((fs::remove_all(dir), fs::create_directories(dir), dir.string())) {}
    ~LinuxFilesTest() override { fs::remove_all(dir); }

    // Replaces the content of an existing file but leaves its mode alone. The temporary stream is
    // closed at the end of the statement, so the text is on file for the next call.
    void put(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    // Takes the exact spelling only, and gives an empty string for a file that is not there.
    std::string get(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void makeReadOnly(const std::string& name) {
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // The names in the directory.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with a
        // fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must stay declared before files: members are initialised in this order, and the initialiser
    // of files uses dir.
    fs::path dir;
    LinuxFiles files;
};

// A head read of a huge file reads only its head: a sparse 64 GiB file costs no more than a
// small one.
TEST_F(LinuxFilesTest, AHeadReadStopsAtItsLimit) {
    put("HUGE.128", "Vardock\r\n");
    // Stretching the file leaves a hole that reads as zeros and takes up no space. The shift is
    // done in uintmax_t because 64 << 30 does not fit an int.
    fs::resize_file(dir / "HUGE.128", std::uintmax_t{64} << 30);
    put("SMALL.128", "abc");
    std::string content;
    EXPECT_EQ(files.readFileHead("huge.128", 20000, content), FileError::none);
    // Exactly the limit: the 9 bytes written and then zeros out of the hole. A file shorter than
    // the limit, as below, is returned whole and is no error.
    EXPECT_EQ(content.size(), 20000u);
    EXPECT_EQ(content.substr(0, 9), "Vardock\r\n");
    EXPECT_EQ(files.readFileHead("SMALL.128", 20000, content), FileError::none);
    EXPECT_EQ(content, "abc");
    EXPECT_EQ(files.readFileHead("MISSING", 10, content), FileError::notFound);
}

// First only the lower-case file exists, so any spelling finds it. Once an upper-case one stands
// beside it, each exact name finds its own file, and a mixed spelling fits both and is reported as
// not found instead of one being picked.
TEST_F(LinuxFilesTest, CaseInsensitiveLookupWhenNoExactName) {
    put("mbr_back.128", "lower");
    EXPECT_TRUE(files.isNormalFile("MBR_BACK.128"));
    std::string content;
    EXPECT_EQ(files.readFile("MBR_BACK.128", content), FileError::none);
    EXPECT_EQ(content, "lower");
    std::uint64_t length = 0;
    EXPECT_EQ(files.fileLength("Mbr_Back.128", length), FileError::none);
    EXPECT_EQ(length, 5u);
    // An exact name wins over other spellings.
    put("MBR_BACK.128", "upper!");
    EXPECT_EQ(files.readFile("MBR_BACK.128", content), FileError::none);
    EXPECT_EQ(content, "upper!");
    // Two other spellings and no exact name: no single match, no file.
    EXPECT_FALSE(files.isNormalFile("mbr_BACK.128"));
    EXPECT_EQ(files.readFile("mbr_BACK.128", content), FileError::notFound);
}

// Links are followed before the type is judged: a link to a regular file passes, while a dangling
// link and a directory do not.
TEST_F(LinuxFilesTest, NormalFileIsARegularFileAfterLinks) {
    put("real", "x");
    fs::create_symlink(dir / "real", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory(dir / "DIRNAME");
    EXPECT_TRUE(files.isNormalFile("real"));
    EXPECT_TRUE(files.isNormalFile("link"));
    EXPECT_FALSE(files.isNormalFile("dangling"));
    EXPECT_FALSE(files.isNormalFile("DIRNAME"));
    EXPECT_FALSE(files.isNormalFile("missing"));
}

TEST_F(LinuxFilesTest, FailureNumbers) {
    std::string content;
    std::uint64_t length = 0;
    EXPECT_EQ(files.readFile("missing", content), FileError::notFound);
    EXPECT_EQ(files.fileLength("missing", length), FileError::notFound);
    EXPECT_EQ(files.removeFile("missing"), FileError::notFound);
    EXPECT_EQ(files.readFile("a/b", content), FileError::badName);
    // The length is passed so that the string keeps its NUL; built from the literal alone it would
    // end after the first letter.
    EXPECT_EQ(files.appendFile(std::string("a\0b", 3), "x"), FileError::badName);
    EXPECT_EQ(files.readFile("", content), FileError::badName);
    EXPECT_EQ(files.appendFile(std::string(300, 'n'), "x"), FileError::badName);
    StagedFile staged;
    // 250 characters would fit the usual limit of 255 for a name, but the temporary name adds a
    // dot in front and \".vardock-\" behind, 260 characters before its ending. The name is refused
    // at staging, and no file is left behind.
    EXPECT_EQ(files.stageFile(std::string(250, 'n'), "x", staged), FileError::badName);
    EXPECT_EQ(names(), std::vector<std::string>{});
    EXPECT_EQ(fileErrorForErrno(ENOENT), FileError::notFound);
    EXPECT_EQ(fileErrorForErrno(EACCES), FileError::permissionDenied);
    EXPECT_EQ(fileErrorForErrno(EPERM), FileError::permissionDenied);
    EXPECT_EQ(fileErrorForErrno(EROFS), FileError::permissionDenied);
    EXPECT_EQ(fileErrorForErrno(ENOSPC), FileError::diskFull);
    EXPECT_EQ(fileErrorForErrno(EDQUOT), FileError::diskFull);
    EXPECT_EQ(fileErrorForErrno(EIO), FileError::ioError);
    EXPECT_EQ(fileErrorForErrno(ENAMETOOLONG), FileError::badName);
    // An error number without a category of its own ends up as other.
    EXPECT_EQ(fileErrorForErrno(EBUSY), FileError::other);
}

// The mode has to be examined by LinuxFiles itself: root may write whatever the bits say, and on
// Linux deleting a file or renaming another over it asks for rights on the directory, not on the
// file. The second append shows that another spelling does not get round the refusal.
TEST_F(LinuxFilesTest, ReadOnlyFileIsRefusedEvenForRoot) {
    put("VARDOCK.DMP", "old");
    makeReadOnly("VARDOCK.DMP");
    StagedFile staged;
    EXPECT_EQ(files.appendFile("VARDOCK.DMP", "more"), FileError::permissionDenied);
    EXPECT_EQ(files.appendFile("vardock.dmp", "more"), FileError::permissionDenied);
    EXPECT_EQ(files.removeFile("VARDOCK.DMP"), FileError::permissionDenied);
    EXPECT_EQ(files.stageFile("VARDOCK.DMP", "new", staged), FileError::permissionDenied);
    EXPECT_EQ(get("VARDOCK.DMP"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"VARDOCK.DMP"});
    std::string content;
    EXPECT_EQ(files.readFile("VARDOCK.DMP", content), FileError::none);
}

// A link planted under the dump file's name never gets the text, whatever it points at.
TEST_F(LinuxFilesTest, AppendRefusesASymbolicLink) {
    put("target", "kept");
    fs::create_symlink(dir / "target", dir / "vardock.dmp");
    fs::create_symlink(dir / "nowhere", dir / "dangling.dmp");
    EXPECT_NE(files.appendFile("vardock.dmp", "dump\r\n"), FileError::none);
    // The other spelling has to find the link as well; otherwise a new file would be created and
    // the call would succeed.
    EXPECT_NE(files.appendFile("VARDOCK.DMP", "dump\r\n"), FileError::none);
    EXPECT_NE(files.appendFile("dangling.dmp", "dump\r\n"), FileError::none);
    EXPECT_EQ(get("target"), "kept");
    // Opening a dangling link for creation would make the file it points at, so its absence shows
    // that the link was not followed.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A file system that fills up part-way through the text: the file keeps its old length.
TEST_F(LinuxFilesTest, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
    put("vardock.dmp", "earlier dumps\r\n");
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error instead.
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    // The file already holds 15 bytes, so 985 of the 5000 fit before the limit stops the write,
    // and those must be taken off again. Only the soft limit is lowered, because a process may
    // raise that back to the hard one without privilege.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileError failure = files.appendFile("vardock.dmp", std::string(5000, 'x'));
    // The limit holds for the whole process, so it is lifted before anything else is written, test
    // reports included.
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_NE(failure, FileError::none);
    EXPECT_EQ(get("vardock.dmp"), "earlier dumps\r\n");
}

// Only printable ASCII names: other bytes have no one spelling.
TEST_F(LinuxFilesTest, NamesOutsidePrintableAsciiAreBadFileNames) {
    std::string content;
    // A two-byte UTF-8 letter, a lone byte above 0x7F, a control character, and 0x7F, the first
    // code after the printable range.
    for (const std::string name : {"\xC3\xA4.128", "A\x84.128", "A\tB.128", "A\x7F"}) {
        EXPECT_EQ(files.appendFile(name, "x"), FileError::badName) << name;
        EXPECT_EQ(files.readFile(name, content), FileError::badName) << name;
        StagedFile staged;
        EXPECT_EQ(files.stageFile(name, "x", staged), FileError::badName) << name;
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(LinuxFilesTest, AppendCreatesThenAddsToTheExistingSpelling) {
    EXPECT_EQ(files.appendFile("vardock.dmp", "one\r\n"), FileError::none);
    EXPECT_EQ(files.appendFile("VARDOCK.DMP", "two\r\n"), FileError::none);
    EXPECT_EQ(names(), std::vector<std::string>{"vardock.dmp"});
    EXPECT_EQ(get("vardock.dmp"), "one\r\ntwo\r\n");
}

// Writing to the null device would succeed and lose the text, so the append must be refused with
// an error. Reading follows the link but refuses its target too, as it is no regular file.
TEST_F(LinuxFilesTest, AppendNeverWritesIntoSomethingElseThanAFile) {
    fs::create_symlink("/dev/null", dir / "vardock.dmp");
    EXPECT_EQ(files.appendFile("vardock.dmp", "x"), FileError::other);
    std::string content;
    EXPECT_EQ(files.readFile("vardock.dmp", content), FileError::other);
}

TEST_F(LinuxFilesTest, StagedFileReplacesTheOldOnlyWhenCommitted) {
    put("MBR_BACK.128", "old backup");
    // 0640 differs from the 0644 that a new file gets under a umask of 022, so the mode found
    // after the commit must have come from the old file.
    fs::permissions(dir / "MBR_BACK.128", fs::perms(0640));
    StagedFile staged;
    ASSERT_EQ(files.stageFile("MBR_BACK.128", "new backup", staged), FileError::none);
    EXPECT_EQ(staged.finalName, "MBR_BACK.128");
    // rfind with position 0 looks only at the start, so this checks a prefix; the ending after it
    // is left open.
    EXPECT_EQ(staged.tempName.rfind(".MBR_BACK.128.vardock-", 0), 0u) << staged.tempName;
    EXPECT_EQ(get("MBR_BACK.128"), "old backup");
    std::string content;
    // The staged text can be read back and checked while the old file is still in place; only the
    // commit puts it under the final name and uses up the temporary one.
    EXPECT_EQ(files.readStaged(staged, content), FileError::none);
    EXPECT_EQ(content, "new backup");
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    EXPECT_EQ(get("MBR_BACK.128"), "new backup");
    EXPECT_EQ(fs::status(dir / "MBR_BACK.128").permissions(), fs::perms(0640)) << "the old file's mode is kept";
    EXPECT_EQ(names(), std::vector<std::string>{"MBR_BACK.128"});
}

TEST_F(LinuxFilesTest, DiscardedStageKeepsTheOldFileAndLeavesNoTempFile) {
    put("TRACK0.128", "old image");
    StagedFile staged;
    ASSERT_EQ(files.stageFile("TRACK0.128", "new image", staged), FileError::none);
    files.discardStaged(staged);
    EXPECT_EQ(get("TRACK0.128"), "old image");
    EXPECT_EQ(names(), std::vector<std::string>{"TRACK0.128"});
}

TEST_F(LinuxFilesTest, NewStagedFileGetsTheProgramsNameOrTheExistingSpelling) {
    StagedFile staged;
    ASSERT_EQ(files.stageFile("NEW.129", "data", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    // 0666 less a umask of 022; the test relies on the process running with that umask.
    EXPECT_EQ(fs::status(dir / "NEW.129").permissions(), fs::perms(0644));
    // The old file's spelling is kept when it is replaced under another one. Otherwise both
    // old.130 and OLD.130 would be listed.
    put("old.130", "x");
    ASSERT_EQ(files.stageFile("OLD.130", "replaced", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    EXPECT_EQ(names(), (std::vector<std::string>{"NEW.129", "old.130"}));
    EXPECT_EQ(get("old.130"), "replaced");
}

// The mode follows two rules. A regular file owned by the user hands on mode & 0666, whatever the
// umask, so 0755 becomes 0644 and 07777 becomes 0666. Everything else, a new file included, gets
// 0666 & ~umask, so 077 gives 0600.
TEST(StagedFileMode, OnlyTheUsersOwnRegularFileHandsOnItsReadAndWriteBits) {
    // User numbers are plain arguments here, so files of another owner can be tried without
    // creating any.
    constexpr unsigned me = 1000;
    constexpr unsigned other = 65534;
    const struct {
        const char* name;
        std::optional<ReplacedFile> replaced;
        unsigned umask;
        unsigned mode;
    } cases[] = {
        {"new file, umask 022", std::nullopt, 022, 0644},
        {"new file, umask 077", std::nullopt, 077, 0600},
        {"new file, umask 002", std::nullopt, 002, 0664},
        {"new file, umask 0", std::nullopt, 0, 0666},
        {"own file keeps its mode", ReplacedFile{true, me, 0640}, 022, 0640},
        {"own file keeps a wider mode than the umask", ReplacedFile{true, me, 0666}, 077, 0666},
        {"own file loses execute bits", ReplacedFile{true, me, 0755}, 022, 0644},
        {"own file loses set-id and sticky bits", ReplacedFile{true, me, 07777}, 022, 0666},
        {"another user's file decides nothing", ReplacedFile{true, other, 0666}, 022, 0644},
        {"another user's set-id file decides nothing", ReplacedFile{true, other, 06777}, 077, 0600},
        {"own symbolic link is no regular file", ReplacedFile{false, me, 0777}, 022, 0644},
        {"own directory is no regular file", ReplacedFile{false, me, 0700}, 022, 0644},
    };
    for (const auto& c : cases) EXPECT_EQ(stagedFileMode(c.replaced, me, c.umask), c.mode) << c.name;
}

// The process's umask, set for one test and put back after it.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in a single call. The destructor puts it
    // back even when an ASSERT leaves the test early.
    explicit ScopedUmask(mode_t mask) : saved(umask(mask)) {}
    ~ScopedUmask() { umask(saved); }

private:
    mode_t saved;
};

TEST_F(LinuxFilesTest, NewFilesFollowTheUmaskAndReplacedOnesLoseSpecialBits) {
    // With this mask a new file comes out as 0666 & ~027 = 0640, for a staged file and for one
    // created by appending alike.
    const ScopedUmask mask(027);
    StagedFile staged;
    ASSERT_EQ(files.stageFile("NEW.128", "data", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    EXPECT_EQ(fs::status(dir / "NEW.128").permissions(), fs::perms(0640));
    ASSERT_EQ(files.appendFile("vardock.dmp", "dump"), FileError::none);
    EXPECT_EQ(fs::status(dir / "vardock.dmp").permissions(), fs::perms(0640));

    put("OLD.128", "old");
    // Set explicitly, so the umask does not touch it. Of 04766 the set-user-ID and execute bits go
    // and 0666 remains, wider than the umask would allow a new file.
    fs::permissions(dir / "OLD.128", fs::perms(04766));
    ASSERT_EQ(files.stageFile("OLD.128", "new", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    EXPECT_EQ(fs::status(dir / "OLD.128").permissions(), fs::perms(0666));

    // A link in place of the file hands on nothing of its own or of what it points at.
    put("TARGET", "target");
    fs::permissions(dir / "TARGET", fs::perms(0666));
    fs::create_symlink("TARGET", dir / "LINK.128");
    ASSERT_EQ(files.stageFile("LINK.128", "new", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    // Staging accepts a link, where appending refuses it, and the commit replaces the link itself.
    // This is checked apart from the mode because fs::status follows links; the 0640 then shows
    // that neither the target's 0666 nor the link's own mode was taken over.
    EXPECT_FALSE(fs::is_symlink(dir / "LINK.128"));
    EXPECT_EQ(fs::status(dir / "LINK.128").permissions(), fs::perms(0640));
    EXPECT_EQ(get("TARGET"), "target");
}

// Removing the name just as given would miss the file on a file system that tells case apart, so
// the lookup has to come first.
TEST_F(LinuxFilesTest, RemoveUsesTheExistingSpelling) {
    put("Mbr_Back.131", "x");
    EXPECT_EQ(files.removeFile("MBR_BACK.131"), FileError::none);
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(LinuxFilesTest, UnwritableDirectoryIsPermissionDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    // Names can still be looked up in the directory but none can be created, which stops both the
    // temporary file and a new dump.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    StagedFile staged;
    EXPECT_EQ(files.stageFile("X.128", "x", staged), FileError::permissionDenied);
    EXPECT_EQ(files.appendFile("vardock.dmp", "x"), FileError::permissionDenied);
    // Write permission is given back so that the fixture's destructor can delete whatever the
    // directory holds.
    fs::permissions(dir, fs::perms::owner_all);
}

} // namespace
} // namespace vardock

namespace vardock {
namespace {

// A dry run writes nothing, yet its later reads see what its writes would have left: a backup
// it would have made, a dump it would have appended to, a file it would have removed.
TEST(LinuxFilesDryRun, LaterReadsSeeWhatTheWritesWouldHaveLeft) {
    // The directory is made by hand because the fixture's LinuxFiles is constructed without a
    // DryRun.
    const fs::path dir = fs::temp_directory_path() / ("vardock-files-dry-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "vardock.dmp", std::ios::binary) << "earlier\r\n";
    std::ofstream(dir / "OLD.128", std::ios::binary) << "old";
    // The reports are dropped, as only the file contents matter here. LinuxFiles is given this
    // object's address, so it is declared first and destroyed last.
    DryRun dryRun([](const std::string&) {});
    LinuxFiles files(dir.string(), &dryRun);

    StagedFile staged;
    ASSERT_EQ(files.stageFile("MBR_BACK.128", "new backup", staged), FileError::none);
    ASSERT_EQ(files.commitStaged(staged), FileError::none);
    ASSERT_EQ(files.appendFile("vardock.dmp", "dump\r\n"), FileError::none);
    // The second append has to build on the remembered result of the first, not on the file on the
    // disk: 9 + 6 + 7 bytes make the 22 expected below.
    ASSERT_EQ(files.appendFile("vardock.dmp", "again\r\n"), FileError::none);
    ASSERT_EQ(files.removeFile("OLD.128"), FileError::none);

    std::string content;
    // Ignoring case must work for a file that exists only in the dry run as well.
    EXPECT_TRUE(files.isNormalFile("mbr_back.128"));
    EXPECT_EQ(files.readFile("MBR_BACK.128", content), FileError::none);
    EXPECT_EQ(content, "new backup");
    EXPECT_EQ(files.readFileHead("vardock.dmp", 100, content), FileError::none);
    EXPECT_EQ(content, "earlier\r\ndump\r\nagain\r\n");
    std::uint64_t length = 0;
    EXPECT_EQ(files.fileLength("vardock.dmp", length), FileError::none);
    EXPECT_EQ(length, 22u);
    // The file is still on the disk, so the remembered removal has to take precedence over it.
    EXPECT_FALSE(files.isNormalFile("OLD.128"));
    EXPECT_EQ(files.readFile("OLD.128", content), FileError::notFound);
    // Nothing of it is on the disk.
    EXPECT_FALSE(fs::exists(dir / "MBR_BACK.128"));
    EXPECT_EQ(fs::file_size(dir / "vardock.dmp"), 9u);
    EXPECT_TRUE(fs::exists(dir / "OLD.128"));
    fs::remove_all(dir);
}

} // namespace
} // namespace vardock
