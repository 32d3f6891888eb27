// GPTs made by sfdisk, fdisk and sgdisk on sparse image files, read back as the kernel reads them:
// 512- and 4096-byte logical sectors, unused entries, a damaged primary (the backup is used)
// and damaged entries. The tools make the tables; a missing tool skips (fails on CI).
#include "disk/gpt_scan.h"
#include "disk/checksums.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vardock {
namespace {

namespace fs = std::filesystem;

// The shell's command -v exits with a non-zero status when it finds no such tool.
bool toolMissing(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0;
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// and that must be the test body or SetUp. The do-while makes it a single statement that takes a
// semicolon.
#define REQUIRE_TOOL(tool)                                                             \
    do {                                                                               \
        if (toolMissing(tool)) {                                                       \
            const char* ci = std::getenv("CI");                                        \
            if (ci != nullptr && std::string(ci) == "true") FAIL() << tool << " is missing on CI"; \
            GTEST_SKIP() << tool << " is missing";                                     \
        }                                                                              \
    } while (false)

// A disk image in a directory of its own that goes away with it.
class Image {
public:
    // The file is created empty and then extended, so its contents read as zeros and need little
    // disk space. The random number keeps test processes running at the same time out of each
    // other's directories.
    explicit Image(std::uint64_t bytes) {
        std::random_device random;
        dir = fs::temp_directory_path() / ("vardock-gpt-" + std::to_string(random()));
        fs::create_directories(dir);
        path = dir / "disk.img";
        std::ofstream(path).close();
        fs::resize_file(path, bytes);
    }
    ~Image() {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Runs a shell command with IMG standing for the image's path; true when it succeeds.
    bool run(const std::string& command) const {
        std::string line = command;
        for (std::size_t at = line.find("IMG"); at != std::string::npos; at = line.find("IMG", at)) {
            line.replace(at, 3, "'" + path.string() + "'");
        }
        // The status of a pipeline is that of its last command, so in printf | sfdisk it is sfdisk
        // that decides. The redirection applies to that last command too.
        return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
    }

    // Reads the whole image into memory, where a test can damage its copy without touching the
    // file, and where it outlives the Image.
    std::vector<std::uint8_t> bytes() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path dir;
    fs::path path;
};

// The source holds a reference, so the vector must outlive it. Its LBAs count 512-byte sectors
// even for a disk of 4096-byte blocks, and a read past the last full sector fails.
SectorSource readerOf(const std::vector<std::uint8_t>& disk) {
    return [&disk](std::uint64_t lba, std::uint8_t* out) {
        if (lba >= disk.size() / 512) return false;
        std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(lba * 512), 512, out);
        return true;
    };
}

std::optional<GptTable> scan(const std::vector<std::uint8_t>& disk, unsigned logicalSectorSize) {
    return gptPartitionsOnDisk(readerOf(disk), GptDiskShape{logicalSectorSize, disk.size()});
}

// Reads a little-endian field from its highest byte down: 00 08 followed by six zeros gives
// 0x0800, or 2048.
std::uint64_t field64(const std::vector<std::uint8_t>& disk, std::uint64_t at) {
    std::uint64_t value = 0;
    for (int b = 7; b >= 0; --b) value = value << 8 | disk[at + static_cast<std::uint64_t>(b)];
    return value;
}

// Writes the low bytes of value in little-endian order; any higher ones are dropped.
void putField(std::vector<std::uint8_t>& disk, std::uint64_t at, std::uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) disk[at + static_cast<std::uint64_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
}

// Recomputes the entry array's and the header's CRC-32 of the header at byte headerAt, as a
// tool that wrote the edited entries would.
void resealGpt(std::vector<std::uint8_t>& disk, std::uint64_t headerAt, unsigned logicalSectorSize) {
    // Bytes 72 to 79 of the header give the first LBA of the entry array in logical blocks, hence
    // the factor.
    const std::uint64_t entriesAt = field64(disk, headerAt + 72) * logicalSectorSize;
    // Entries are taken as 128 bytes each, and the low two bytes of the count suffice here: 128
    // entries make 16384 bytes.
    const std::uint64_t entryBytes = std::uint64_t {128} * (disk[headerAt + 80] | disk[headerAt + 81] << 8);
    // The entry array's CRC comes first because it lies at bytes 88 to 91, inside the 92 bytes
    // that the header's own CRC covers. That CRC is computed with its own field, at byte 16, set
    // to zero.
    putField(disk, headerAt + 88, crc32(std::span(disk).subspan(entriesAt, entryBytes)), 4);
    putField(disk, headerAt + 16, 0, 4);
    putField(disk, headerAt + 16, crc32(std::span(disk).subspan(headerAt, 92)), 4);
}

using Partitions = std::vector<GptPartition>;

TEST(GptCrc32, IsTheCrcOfZlib) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), 0xCBF43926u);
}

TEST(GptPartitionsOnDisk, ReadsAnSfdiskTableOf512ByteSectors) {
    REQUIRE_TOOL("sfdisk");
    Image image(4 << 20);
    ASSERT_TRUE(image.run("printf 'label: gpt\\nstart=2048,size=2048\\nstart=4096,size=1024\\n' | sfdisk -q IMG"));
    const auto disk = image.bytes();
    const auto found = scan(disk, 512);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header, GptHeaderUsed::primary);
    EXPECT_EQ(found->partitions, (Partitions{{1, 2048, 2048}, {2, 4096, 1024}}));
}

// One 4096-byte block is eight units of 512 bytes. Partition 1 spans blocks 256 to 767, which is
// 512 blocks, so it starts at 2048 and is 4096 long; partition 2 starts at 1024 * 8 = 8192.
TEST(GptPartitionsOnDisk, CountsLogicalBlocksOf4096BytesIn512ByteUnits) {
    REQUIRE_TOOL("fdisk");  // sfdisk's library; its -b sets the logical sector size of an image
    Image image(8 << 20);
    ASSERT_TRUE(image.run("printf 'g\\nn\\n1\\n256\\n767\\nn\\n2\\n1024\\n1279\\nw\\n' | fdisk -b 4096 IMG"));
    auto disk = image.bytes();
    const Partitions expected{{1, 2048, 4096}, {2, 8192, 2048}};
    const auto found = scan(disk, 4096);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header, GptHeaderUsed::primary);
    EXPECT_EQ(found->partitions, expected);
    EXPECT_FALSE(scan(disk, 512)) << "a GPT of 4096-byte blocks has no header at byte 512";

    // Changing one byte without recomputing the CRC makes the primary invalid; the backup has a
    // header and an entry array of its own.
    disk[4096 + 30] ^= 0xFF;  // the primary header's own LBA, under its CRC
    const auto backup = scan(disk, 4096);
    ASSERT_TRUE(backup) << "the backup at the last 4096-byte block is valid";
    EXPECT_EQ(backup->header, GptHeaderUsed::backup);
    EXPECT_EQ(backup->partitions, expected);
}

// An sgdisk table with entries 1 and 3 in use, damaged in several ways.
class SgdiskTable : public ::testing::Test {
protected:
    // A skip or a fatal failure in SetUp also keeps the test body from running, so the tests can
    // rely on disk being filled.
    void SetUp() override {
        REQUIRE_TOOL("sgdisk");
        Image image(4 << 20);
        ASSERT_TRUE(image.run("sgdisk -n 1:2048:4095 -n 3:6144:7167 -t 3:8200 IMG"));
        disk = image.bytes();
    }
    std::vector<std::uint8_t> disk;
    // The backup header fills the last 512-byte sector of the 4 MiB image.
    const std::uint64_t backupHeaderAt = (4 << 20) - 512;
    // Number, first sector and length: sgdisk's 6144:7167 includes both ends, so it is 1024
    // sectors. Entry 2 is unused, yet entry 3 keeps its number.
    const Partitions expected{{1, 2048, 2048}, {3, 6144, 1024}};
};

TEST_F(SgdiskTable, SkipsUnusedEntries) {
    const auto found = scan(disk, 512);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header, GptHeaderUsed::primary);
    EXPECT_EQ(found->partitions, expected);
}

TEST_F(SgdiskTable, FallsBackOnTheBackupWhenThePrimaryIsDamaged) {
    struct Damage {
        std::string name;
        std::uint64_t at;
    };
    // The primary header is at byte 512 and its entries start at byte 1024, 128 bytes each. Offset
    // 128 * 2 + 60 is therefore in entry 3, whose name starts at byte 56. The CRC of the entry
    // array covers unused entries as well, so damage to entry 101 also rejects the primary.
    const std::vector<Damage> damages = {
        {"the header's signature", 512},
        {"a byte under the header's CRC", 512 + 60},
        {"the header's CRC", 512 + 16},
        {"a name in the entry array", 1024 + 128 * 2 + 60},
        {"an unused entry", 1024 + 128 * 100},
    };
    for (const Damage& damage : damages) {
        auto damaged = disk;
        damaged[damage.at] ^= 0x5A;
        const auto found = scan(damaged, 512);
        ASSERT_TRUE(found) << damage.name;
        EXPECT_EQ(found->header, GptHeaderUsed::backup) << damage.name;
        EXPECT_EQ(found->partitions, expected) << damage.name;
    }
}

// In the three MBR cases both GPT headers stay intact, so a refusal must come from sector 0. Its
// first partition entry is at byte 446, with the type at offset 4 and the starting LBA at offset
// 8.
TEST_F(SgdiskTable, FindsNoGptWhenBothHeadersAreDamagedOrTheMbrIsNotProtective) {
    auto both = disk;
    both[512 + 60] ^= 1;
    both[backupHeaderAt + 60] ^= 1;
    EXPECT_FALSE(scan(both, 512));

    auto dosEntry = disk;
    dosEntry[446 + 4] = 0x83;  // the protective entry made a DOS one
    EXPECT_FALSE(scan(dosEntry, 512));

    auto notAtLba1 = disk;
    notAtLba1[446 + 8] = 2;  // the protective entry starting at LBA 2
    EXPECT_FALSE(scan(notAtLba1, 512));

    auto noSignature = disk;
    // Byte 511 is the second half of the 55h AAh signature.
    noSignature[511] = 0;
    EXPECT_FALSE(scan(noSignature, 512));
}

// The edited header gets a matching CRC where its size allows one, so that the field's own check
// has to reject it. The disk has 8192 sectors, so a last usable LBA of 8192 is one too far, and an
// entry array at 8190 runs off the end.
TEST_F(SgdiskTable, ChecksTheHeaderFieldsUnderItsCrc) {
    struct Edit {
        std::string name;
        std::uint64_t at;
        std::uint64_t value;
        int bytes;
    };
    const std::vector<Edit> edits = {
        {"a header size below its fields", 512 + 12, 91, 4},
        {"a header size beyond its block", 512 + 12, 513, 4},
        {"its own LBA elsewhere", 512 + 24, 2, 8},
        {"the last usable LBA past the disk", 512 + 48, 8192, 8},
        {"the last usable LBA before the first", 512 + 48, 10, 8},
        {"an entry size of 256", 512 + 84, 256, 4},
        {"no entries", 512 + 80, 0, 4},
        {"entries past the end of the disk", 512 + 72, 8190, 8},
    };
    for (const Edit& edit : edits) {
        auto edited = disk;
        putField(edited, edit.at, edit.value, edit.bytes);
        putField(edited, 512 + 16, 0, 4);
        const std::uint32_t headerSize = edited[512 + 12] | edited[512 + 13] << 8;
        // The CRC covers as many bytes as the header says it has, so it is recomputed only for a
        // size between the 92 bytes of fields and one block. For 91 and 513 the field stays 0.
        if (headerSize >= 92 && headerSize <= 512) {
            putField(edited, 512 + 16, crc32(std::span(edited).subspan(512, headerSize)), 4);
        }
        const auto found = scan(edited, 512);
        ASSERT_TRUE(found) << edit.name;
        EXPECT_EQ(found->header, GptHeaderUsed::backup) << edit.name;
    }
}

// Entry 3 starts at LBA 6144, so an end of 6000 lies before it, and 8192 is one past the disk's
// last LBA, 8191. With both CRCs recomputed the primary stays valid: a bad entry costs only itself
// and does not send the reader to the backup.
TEST_F(SgdiskTable, SkipsAnEntryThatEndsBeforeItStartsOrPastTheDisk) {
    struct Edit {
        std::string name;
        std::uint64_t lastLba;
    };
    for (const Edit& edit : {Edit{"ends before it starts", 6000}, Edit{"ends past the disk", 8192}}) {
        auto edited = disk;
        // Entry 3 has index 2, and its last LBA is at offset 40: 1024 + 256 + 40 = byte 1320.
        putField(edited, 1024 + 128 * 2 + 40, edit.lastLba, 8);  // entry 3's last LBA
        resealGpt(edited, 512, 512);
        const auto found = scan(edited, 512);
        ASSERT_TRUE(found) << edit.name;
        EXPECT_EQ(found->header, GptHeaderUsed::primary) << edit.name;
        EXPECT_EQ(found->partitions, (Partitions{{1, 2048, 2048}})) << edit.name;
    }
}

TEST(GptPartitionsOnDisk, FindsNoGptOnADosDisk) {
    REQUIRE_TOOL("sfdisk");
    Image image(4 << 20);
    ASSERT_TRUE(image.run("printf 'label: dos\\n2048,2048,83\\n' | sfdisk -q IMG"));
    EXPECT_FALSE(scan(image.bytes(), 512));
}

TEST(GptPartitionsOnDisk, ReadsNothingFromADiskTooSmallOrUnreadable) {
    // One sector leaves no room for a header at LBA 1.
    const std::vector<std::uint8_t> tiny(512);
    EXPECT_FALSE(scan(tiny, 512));
    const SectorSource nothing = [](std::uint64_t, std::uint8_t*) { return false; };
    // The shape claims 1 MiB but no read succeeds, so a failed read must end as no table.
    EXPECT_FALSE(gptPartitionsOnDisk(nothing, GptDiskShape{512, 1 << 20}));
}

} // namespace
} // namespace vardock
