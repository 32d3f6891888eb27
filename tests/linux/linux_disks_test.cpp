/*
 * Runs LinuxDisks over small image files in a temporary directory and checks its answers to reads,
 * writes, geometry queries, reopening and locking. The images made by the fixture fill a sector
 * with the low byte of its number, so one byte of a buffer tells which sector was reached. A test
 * binds a path, and perhaps a geometry, to a disk number, makes its calls, and then compares
 * status codes, buffers and the file itself. The object keeps state between calls: the file and
 * its size stay as they were opened until reopen, and a lock taken for writing stays until
 * commandEnded.
 */
#include "linux/linux_disks.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vardock {
namespace {

// A binding that opens every disk for reading only.
WritePolicy readOnlyPolicy() {
    WritePolicy policy;
    policy.readOnly = true;
    return policy;
}
const WritePolicy readOnly = readOnlyPolicy();

namespace fs = std::filesystem;

class LinuxDisksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep parallel runs apart; whatever an earlier
        // process of the same number left there is cleared before the directory is made.
        dir = fs::temp_directory_path() /
              ("vardock-disks-" + std::to_string(getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Without write and search permission on the directory its entries could not be deleted,
        // so the owner's rights are put back first.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    // An image whose sector k (counted from 0) is filled with the byte k & 0xFF.
    std::string makeImage(const std::string& name, std::uint64_t sectors) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        // The fill repeats after 256 sectors: sector 256 looks like sector 0. Tests that identify
        // a sector by one byte therefore use images of at most 40 sectors, and the larger write
        // test compares the whole file.
        for (std::uint64_t k = 0; k < sectors; ++k) out << std::string(512, static_cast<char>(k & 0xFF));
        return path;
    }

    std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Binds disk 0 alone and leaves the other three entries at their defaults, which the tests
    // count as absent disks. Without a geometry the disk's counts come from the image's size.
    static std::array<DiskBinding, 4> bind0(const std::string& path, std::optional<GeometryCounts> g = std::nullopt) {
        std::array<DiskBinding, 4> b;
        b[0].path = path;
        b[0].geometry = g;
        return b;
    }

    fs::path dir;
};

// The expected rows have 63 sectors per track and the smallest listed head count that keeps the
// cylinders within 1024. For 1000 MiB, 2048000 sectors over 16 heads would be 2031 cylinders, too
// many; over 32 heads, 2048000 / 2016 gives 1015, with the remainder dropped.
TEST(DiskGeometry, LbaAssistedTranslationBySize) {
    struct Case {
        std::uint64_t sectors;
        int cylinders, heads;
    };
    // Sectors in one MiB: 2048 times 512 bytes.
    const std::uint64_t mb = 2048;
    const Case cases[] = {
        {1, 1, 16},                      // tiny: at least one cylinder
        {62, 1, 16},                     // less than a track
        {63 * 16, 1, 16},                // exactly one cylinder
        {63 * 16 * 10 + 5, 10, 16},      // partial track and cylinder are left out
        {63 * 16 * 1024, 1024, 16},      // 504 MiB: 16 heads still fit
        {63 * 16 * 1024 + 63 * 16, 512, 32},  // one cylinder more: 32 heads
        {1000 * mb, 1015, 32},           // 1000 MiB
        {4000 * mb, 1015, 128},
        {8000 * mb, 1019, 255},
        {500000 * mb, 1024, 255},        // at most 1024 cylinders
    };
    for (const auto& c : cases) {
        const auto g = translatedGeometry(c.sectors);
        ASSERT_TRUE(g.has_value()) << c.sectors;
        EXPECT_EQ(g->cylinders, c.cylinders) << c.sectors;
        EXPECT_EQ(g->heads, c.heads) << c.sectors;
        EXPECT_EQ(g->sectors, 63) << c.sectors;
    }
    // A size of zero has no geometry at all, unlike one sector, which is rounded up to a full
    // cylinder.
    EXPECT_FALSE(translatedGeometry(0).has_value());
}

// Cylinders and heads count from 0 and sectors from 1, so the highest cylinder and head are one
// less than their counts while the highest sector equals its count: 1024/255/63 is reported as
// 1023/254/63.
TEST_F(LinuxDisksTest, GeometryIsAnsweredAsTheHighestCylinderAndHead) {
    struct Case {
        GeometryCounts counts;
        Geometry reported;
    };
    const Case cases[] = {{{1024, 255, 63}, {1023, 254, 63}}, {{300, 16, 17}, {299, 15, 17}}, {{1, 1, 1}, {0, 0, 1}}};
    // One sector is enough for every case, since a geometry given in the binding is reported
    // without being fitted to the image's size.
    const std::string path = makeImage("a.img", 1);
    for (const auto& c : cases) {
        LinuxDisks disks(bind0(path, c.counts), WritePolicy{});
        const DiskGeometry answer = disks.geometry(0);
        EXPECT_EQ(answer.status, statusSuccess);
        EXPECT_EQ(answer.geometry, c.reported) << c.counts.cylinders;
    }
}

// The offset is (c * heads + h) * sectors + s - 1. With 4 heads and 5 sectors, 1/3/5 gives (4 + 3)
// * 5 + 4 = 39, the image's last sector.
TEST_F(LinuxDisksTest, ReadsTheSectorAtTheChsOffset) {
    // Geometry 2 cylinders, 4 heads, 5 sectors: 40 sectors.
    LinuxDisks disks(bind0(makeImage("a.img", 40), GeometryCounts{2, 4, 5}), WritePolicy{});
    struct Case {
        unsigned c, h, s;
        int lba;
    };
    const Case cases[] = {{0, 0, 1, 0}, {0, 0, 5, 4}, {0, 1, 1, 5}, {0, 3, 5, 19}, {1, 0, 1, 20}, {1, 3, 5, 39}};
    for (const auto& c : cases) {
        std::uint8_t buffer[512] = {};
        EXPECT_EQ(disks.read(0, Chs{c.c, c.h, c.s}, buffer), statusSuccess);
        EXPECT_EQ(buffer[0], c.lba);
        // First and last byte together show that the 512 bytes came from one sector, not from
        // across a boundary.
        EXPECT_EQ(buffer[511], c.lba);
    }
}

TEST_F(LinuxDisksTest, AddressesOutsideTheGeometryOrImageAreSectorNotFound) {
    const std::string path = makeImage("a.img", 40);
    // The geometry spans 80 sectors and the image holds 40, so an address can pass the geometry
    // and still miss the image: 2/0/1 is sector 40, the first one past the end, and 3/3/5 is
    // sector 79. The other cases already break the geometry's own limits.
    LinuxDisks disks(bind0(path, GeometryCounts{4, 4, 5}), WritePolicy{});  // geometry larger than the image
    struct Case {
        const char* what;
        unsigned c, h, s;
    };
    const Case cases[] = {
        {"sector 0", 0, 0, 0}, {"sector above the track", 0, 0, 6}, {"head at the head count", 0, 4, 1},
        {"past the end", 2, 0, 1}, {"last cylinder", 3, 3, 5}, {"cylinder 1023", 1023, 0, 1},
    };
    for (const auto& c : cases) {
        std::uint8_t buffer[512];
        // 0x41 is 65, a byte that none of the image's sectors 0 to 39 holds, so finding it
        // afterwards proves that nothing was copied.
        std::fill(std::begin(buffer), std::end(buffer), 0x41);
        EXPECT_EQ(disks.read(0, Chs{c.c, c.h, c.s}, buffer), statusSectorNotFound) << c.what;
        EXPECT_EQ(buffer[0], 0x41) << c.what << ": a failed read leaves the buffer";
        std::uint8_t data[512] = {};
        EXPECT_EQ(disks.write(0, Chs{c.c, c.h, c.s}, data), statusSectorNotFound) << c.what;
    }
    // Writing beyond the end of a regular file would normally make it grow, so the unchanged size
    // shows that the address was refused first.
    EXPECT_EQ(fs::file_size(path), 40u * 512) << "a write past the end never extends the image";
}

// The file has one whole sector and 100 bytes more. The computed geometry of 1/16/63 admits sector
// 2, so the refusal has to come from the count of whole sectors. A write let through would stretch
// the file from 612 to 1024 bytes.
TEST_F(LinuxDisksTest, PartialLastSectorIsNotFound) {
    const std::string path = (dir / "odd.img").string();
    std::ofstream(path, std::ios::binary) << std::string(512 + 100, 'x');
    LinuxDisks disks(bind0(path), WritePolicy{});
    std::uint8_t buffer[512];
    EXPECT_EQ(disks.read(0, Chs{0, 0, 1}, buffer), statusSuccess);
    EXPECT_EQ(disks.read(0, Chs{0, 0, 2}, buffer), statusSectorNotFound);
    EXPECT_EQ(disks.write(0, Chs{0, 0, 2}, buffer), statusSectorNotFound);
    EXPECT_EQ(fs::file_size(path), 612u);
}

TEST_F(LinuxDisksTest, WriteLandsOnlyInItsSector) {
    const std::string path = makeImage("a.img", 63 * 16 * 2);
    LinuxDisks disks(bind0(path), WritePolicy{});
    std::uint8_t data[512];
    std::fill(std::begin(data), std::end(data), 0xEE);
    // Computed geometry 2/16/63: cylinder 1, head 2, sector 7 is LBA (16 + 2) * 63 + 6.
    ASSERT_EQ(disks.write(0, Chs{1, 2, 7}, data), statusSuccess);
    // This is sector 1140, whose old fill is 1140 & 0xFF = 0x74, so the new byte 0xEE is a visible
    // change.
    const std::size_t lba = (16 + 2) * 63 + 6;
    std::string before;
    for (std::uint64_t k = 0; k < 63 * 16 * 2; ++k) {
        before += std::string(512, static_cast<char>(k == lba ? 0xEE : (k & 0xFF)));
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of about a megabyte
    // on a failure.
    EXPECT_TRUE(contents(path) == before);
    std::uint8_t back[512];
    EXPECT_EQ(disks.read(0, Chs{1, 2, 7}, back), statusSuccess);
    EXPECT_EQ(back[100], 0xEE);
}

TEST_F(LinuxDisksTest, ReadOnlyBindingRefusesEveryWriteAndLeavesTheImage) {
    const std::string path = makeImage("a.img", 63 * 16);
    const std::string original = contents(path);
    LinuxDisks disks(bind0(path), readOnly);
    std::uint8_t data[512] = {};
    EXPECT_EQ(disks.write(0, Chs{0, 0, 1}, data), statusWriteProtected);
    // The last sector of the one-cylinder image, number 1007; both ends are refused with the
    // write-protected status while reading goes on working.
    EXPECT_EQ(disks.write(0, Chs{0, 15, 63}, data), statusWriteProtected);
    std::uint8_t buffer[512];
    EXPECT_EQ(disks.read(0, Chs{0, 0, 1}, buffer), statusSuccess);
    EXPECT_TRUE(contents(path) == original);
}

TEST_F(LinuxDisksTest, AbsentDisksAnswerNoSuchDrive) {
    LinuxDisks disks(bind0(makeImage("a.img", 63 * 16)), WritePolicy{});
    std::uint8_t buffer[512];
    // Disks 1 to 3 exist in the array but have no path; 4, -1 and 127 lie outside it and must be
    // turned away before they index anything.
    for (int disk : {1, 2, 3, 4, -1, 127}) {
        EXPECT_EQ(disks.read(disk, Chs{0, 0, 1}, buffer), statusNoSuchDrive) << disk;
        EXPECT_EQ(disks.write(disk, Chs{0, 0, 1}, buffer), statusNoSuchDrive) << disk;
        const DiskGeometry answer = disks.geometry(disk);
        EXPECT_EQ(answer.status, statusNoSuchDrive);
        EXPECT_EQ(answer.geometry.sectorsPerTrack, 0) << "no sectors per track";
    }
    // A path that cannot be opened is absent too.
    LinuxDisks gone(bind0((dir / "missing.img").string()), WritePolicy{});
    EXPECT_EQ(gone.read(0, Chs{0, 0, 1}, buffer), statusNoSuchDrive);
}

TEST_F(LinuxDisksTest, GeometryQueryOfImages) {
    std::array<DiskBinding, 4> b;
    // Three whole cylinders and 20 sectors over: the rest is dropped, so the highest cylinder
    // reported is 2.
    b[0].path = makeImage("big.img", 63 * 16 * 3 + 20);
    b[1].path = makeImage("empty.img", 0);
    b[2].path = makeImage("tiny.img", 1);
    b[3].path = makeImage("given.img", 10);
    b[3].geometry = GeometryCounts{1, 2, 5};
    LinuxDisks disks(b, WritePolicy{});
    DiskGeometry answer = disks.geometry(0);
    EXPECT_EQ(answer.status, statusSuccess);
    EXPECT_EQ(answer.geometry, (Geometry{2, 15, 63}));
    answer = disks.geometry(1);
    EXPECT_EQ(answer.geometry.sectorsPerTrack, 0) << "an empty image has no geometry";
    EXPECT_NE(answer.status, statusSuccess);
    EXPECT_EQ(disks.geometry(2).geometry, (Geometry{0, 15, 63}));
    EXPECT_EQ(disks.geometry(3).geometry, (Geometry{0, 1, 5}));
    // The given geometry also places the sectors: head 1, sector 1 is LBA 5.
    std::uint8_t buffer[512];
    EXPECT_EQ(disks.read(3, Chs{0, 1, 1}, buffer), statusSuccess);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(disks.read(3, Chs{0, 0, 6}, buffer), statusSectorNotFound);
    EXPECT_EQ(disks.read(3, Chs{0, 2, 1}, buffer), statusSectorNotFound);
    // An empty image has no sectors at all.
    EXPECT_EQ(disks.read(1, Chs{0, 0, 1}, buffer), statusSectorNotFound);
}

TEST_F(LinuxDisksTest, ImageWithoutWritePermissionReadsAndRefusesWrites) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any file";
    const std::string path = makeImage("ro.img", 63 * 16);
    fs::permissions(path, fs::perms::owner_read);
    // Opening must fall back to reading when writing is not permitted; the disk is then present
    // and write-protected, not absent.
    LinuxDisks disks(bind0(path), WritePolicy{});
    std::uint8_t buffer[512] = {};
    EXPECT_EQ(disks.read(0, Chs{0, 0, 1}, buffer), statusSuccess);
    EXPECT_EQ(disks.write(0, Chs{0, 0, 1}, buffer), statusWriteProtected);
}

// A restart opens the disks by their paths again: a path that names another file by now (its
// pins were checked against the first) leaves the disk absent.
TEST_F(LinuxDisksTest, ReopenLeavesAnotherFileAtThePathAbsent) {
    const std::string path = makeImage("a.img", 63 * 16);
    LinuxDisks disks(bind0(path), WritePolicy{});
    fs::remove(path);
    // The new image is twice as long, so the geometry tells which file is in use. The old file is
    // still held open, so its inode number cannot be given to the new one and the two are told
    // apart by identity.
    makeImage("a.img", 63 * 16 * 2);
    // Still the old, unlinked file until reopened.
    EXPECT_EQ(disks.geometry(0).geometry, (Geometry{0, 15, 63}));
    disks.reopen();
    EXPECT_FALSE(disks.present(0));
    EXPECT_EQ(disks.geometry(0).status, statusNoSuchDrive);
}

// Another program's view of the image's lock: whether it could take the lock now.
bool lockIsFree(const std::string& path) {
    // A flock lock belongs to one open of the file, so this separate open collides with the lock
    // held by LinuxDisks even within the same process. LOCK_NB makes it answer at once instead of
    // waiting for a lock that this same thread would have to release, and closing gives back a
    // lock it did get. A file that cannot be opened counts as not free.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST_F(LinuxDisksTest, AnImageIsLockedFromTheFirstNeedToWriteUntilTheCommandEnds) {
    const std::string path = makeImage("a.img", 63 * 16);
    LinuxDisks disks(bind0(path), WritePolicy{});
    std::uint8_t buffer[512] = {};
    EXPECT_TRUE(lockIsFree(path)) << "opened";
    ASSERT_EQ(disks.read(0, Chs{0, 0, 1}, buffer), statusSuccess);
    EXPECT_TRUE(lockIsFree(path)) << "read";
    disks.beginWriting(0);
    EXPECT_FALSE(lockIsFree(path)) << "about to write";
    ASSERT_EQ(disks.write(0, Chs{0, 0, 1}, buffer), statusSuccess);
    EXPECT_FALSE(lockIsFree(path)) << "written";
    // The lock outlasts the single write and goes only here, so a command of several writes keeps
    // it throughout. The same object can take it again for the next command.
    disks.commandEnded();
    EXPECT_TRUE(lockIsFree(path)) << "the command ended";
    // A write without beginWriting takes the lock too.
    ASSERT_EQ(disks.write(0, Chs{0, 0, 2}, buffer), statusSuccess);
    EXPECT_FALSE(lockIsFree(path)) << "written without beginWriting";
    disks.commandEnded();
    EXPECT_TRUE(lockIsFree(path)) << "the second command ended";
}

TEST_F(LinuxDisksTest, AReadOnlyBindingTakesNoLock) {
    const std::string path = makeImage("a.img", 63 * 16);
    LinuxDisks disks(bind0(path), readOnly);
    std::uint8_t buffer[512] = {};
    disks.beginWriting(0);
    EXPECT_EQ(disks.write(0, Chs{0, 0, 1}, buffer), statusWriteProtected);
    // Checked before commandEnded, so a lock taken by beginWriting or by the refused write would
    // still show.
    EXPECT_TRUE(lockIsFree(path));
    disks.commandEnded();
}

TEST_F(LinuxDisksTest, TheSizeIsReadWhenTheDiskIsOpened) {
    const std::string path = makeImage("a.img", 63 * 16);
    LinuxDisks disks(bind0(path), WritePolicy{});
    // The same file grows from one cylinder to two while it is open. Sector 1/0/1 is number 1008,
    // the first of the added half: it is refused under the remembered size and readable once
    // reopen has measured the file again. Unlike a replaced file, this one is still itself, so the
    // disk stays present.
    fs::resize_file(path, 63 * 16 * 2 * 512);
    std::uint8_t buffer[512];
    EXPECT_EQ(disks.geometry(0).geometry, (Geometry{0, 15, 63}));
    EXPECT_EQ(disks.read(0, Chs{1, 0, 1}, buffer), statusSectorNotFound);
    disks.reopen();
    EXPECT_EQ(disks.geometry(0).geometry, (Geometry{1, 15, 63}));
    EXPECT_EQ(disks.read(0, Chs{1, 0, 1}, buffer), statusSuccess);
}

} // namespace
} // namespace vardock
