/*
 * Pins the exact text that disk listings show, both as lines for a reader and as JSON. The tests
 * fill in ListedDisk values, sector buffers and strings by hand and compare what the formatting
 * functions return, so no disk is opened. An optional field that is unset, set but empty, or
 * filled gives three different outputs, and several cases differ only in that.
 */
#include "core/json.h"
#include "disk/listed_disk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vardock {
namespace {

TEST(ReadableSize, LargestUnitWithOneDecimal) {
    // Units step by 1024, so 1023 stays in bytes and 1024 becomes 1.0 KiB. 16008609792 / 2^30 is
    // 14.909, shown as 14.9. PiB is the last unit: 2^64 - 1 bytes is about 2^14 PiB, hence
    // 16384.0.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 bytes"},          {1023, "1023 bytes"},       {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},       {8u << 20, "8.0 MiB"},      {16008609792ull, "14.9 GiB"},
        {1ull << 40, "1.0 TiB"}, {~0ull, "16384.0 PiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(readableSize(bytes), text) << bytes;
}

TEST(ListingLine, NumberDrivePathSizeSectorsAndFlags) {
    ListedDisk device;
    device.number = 1;
    device.path = "/dev/sdb";
    device.blockDevice = true;
    device.bytes = 16008609792ull;
    device.logicalSectorSize = 4096;
    device.readOnly = true;
    device.removable = true;
    device.inUse = true;
    device.tableType = "gpt";
    // A list that is set but empty gives "gpt ok". The dos image below leaves it unset, and its
    // line says nothing about GPT.
    device.gptProblems = std::vector<std::string>{};
    device.mounts = {{"/dev/sdb1", "/media/stick"}, {"/dev/sdb2", "/home"}};
    device.model = "Cruzer Blade";
    ListedDisk image;
    image.number = 0;
    image.path = "win98.img";
    image.bytes = 8u << 20;
    image.tableType = "dos";
    ListedDisk loop;
    loop.number = 2;
    loop.path = "/dev/loop3";
    loop.blockDevice = true;
    loop.bytes = 1u << 20;
    loop.tableType = "none";
    loop.backingFile = "/tmp/disk.img";
    ListedDisk damagedGpt = image;
    damagedGpt.tableType = "gpt";
    damagedGpt.gptProblems = std::vector<std::string>{"backup-damaged", "protective-size"};
    ListedDisk unopened;
    unopened.number = 2;
    unopened.path = "/dev/sdc";
    // With a problem the line ends after "absent" and the reason in brackets; no size or sector
    // size follows.
    unopened.problem = "Permission denied";
    ListedDisk absent;
    absent.number = 3;
    ListedDisk unboundLoop;
    unboundLoop.number = 0;
    unboundLoop.path = "/dev/loop7";
    unboundLoop.blockDevice = true;
    // The text "no backing file" takes the place of the size, which stays unset here.
    unboundLoop.unboundLoop = true;
    ListedDisk strangePath;
    strangePath.number = 1;
    // Control bytes come out as \x and two hex digits, so a path cannot send escape sequences to
    // the terminal; printable characters such as "[2J" stay.
    strangePath.path = "disk\x1b[2J\r.img";
    strangePath.bytes = 512;
    // The drive number is the disk number plus 128, so disk 1 is drive 129. A part that does not
    // apply is left out together with its comma.
    const std::vector<std::pair<ListedDisk, std::string>> cases = {
        {device, "disk 1 (drive 129): /dev/sdb, 14.9 GiB, logical sectors of 4096 bytes, table gpt, gpt ok, "
                 "read-only, removable, in use, /dev/sdb1 mounted on /media/stick, /dev/sdb2 mounted on /home, model Cruzer Blade"},
        {image, "disk 0 (drive 128): win98.img, 8.0 MiB, image file, logical sectors of 512 bytes, table dos"},
        {damagedGpt, "disk 0 (drive 128): win98.img, 8.0 MiB, image file, logical sectors of 512 bytes, table gpt, "
                     "gpt backup-damaged protective-size"},
        {loop, "disk 2 (drive 130): /dev/loop3, 1.0 MiB, logical sectors of 512 bytes, table none, backing file "
               "/tmp/disk.img"},
        {unopened, "disk 2 (drive 130): /dev/sdc, absent (Permission denied)"},
        {absent, "disk 3 (drive 131): absent"},
        {unboundLoop, "disk 0 (drive 128): /dev/loop7, no backing file, logical sectors of 512 bytes"},
        {strangePath, "disk 1 (drive 129): disk\\x1b[2J\\x0d.img, 512 bytes, image file, logical sectors of 512 bytes"},
    };
    for (const auto& [disk, line] : cases) EXPECT_EQ(listingLine(disk), line);
}

TEST(TableType, GptDosOrNone) {
    std::uint8_t first[512] = {};
    std::uint8_t header[512] = {};
    EXPECT_EQ(tableTypeOf(first, header), "none");
    first[510] = 0x55;
    first[511] = 0xAA;
    EXPECT_EQ(tableTypeOf(first, header), "dos");
    std::memcpy(header, "EFI PART", 8);
    EXPECT_EQ(tableTypeOf(first, header), "gpt");
    // The GPT signature decides alone: with the 55 AA ending broken, the answer is still gpt and
    // not none.
    first[510] = 0;
    EXPECT_EQ(tableTypeOf(first, header), "gpt");
}

TEST(JsonString, EscapesWhatJsonCannotHoldAsItIs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.img", "\"plain.img\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnl\ncr\r\x01\x1f\x7f", "\"tab\\u0009nl\\u000Acr\\u000D\\u0001\\u001F\\u007F\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"gr\xc3\xbc\xc3\x9f" "e \xe2\x96\xba \xf0\x9f\x92\xbe", "\"gr\xc3\xbc\xc3\x9f" "e \xe2\x96\xba \xf0\x9f\x92\xbe\""},
        {"bad\xff\xfe", "\"bad\\uDCFF\\uDCFE\""},
        {"cut\xc3", "\"cut\\uDCC3\""},
        {"overlong\xc0\xaf", "\"overlong\\uDCC0\\uDCAF\""},
        {"surrogate\xed\xa0\x80", "\"surrogate\\uDCED\\uDCA0\\uDC80\""},
        {"too high\xf4\x90\x80\x80", "\"too high\\uDCF4\\uDC90\\uDC80\\uDC80\""},
        // The text \xFF itself stays four characters, told apart from the byte.
        {"\\xFF", "\"\\\\xFF\""},
    };
    for (const auto& [bytes, json] : cases) EXPECT_EQ(jsonString(bytes), json) << bytes;
}

TEST(DiskListingJson, OneObjectPerDiskWithTheSameKeys) {
    ListedDisk image;
    image.number = 0;
    image.path = "a\"b.img";
    image.bytes = 1024;
    image.tableType = "dos";
    ListedDisk absent;
    absent.number = 1;
    ListedDisk gpt = image;
    gpt.number = 2;
    gpt.gptProblems = std::vector<std::string>{"primary-damaged", "copies-differ"};
    ListedDisk healthy = image;
    healthy.number = 3;
    healthy.gptProblems = std::vector<std::string>{};
    const std::string json = diskListingJson({image, absent, gpt, healthy});
    EXPECT_NE(json.find("\"gpt-problems\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"gpt-problems\": [\"primary-damaged\", \"copies-differ\"]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"gpt-problems\": []"), std::string::npos) << json;
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(json.rfind("{\n   \"schema-version\": 1,\n   \"disks\": [\n", 0), 0u) << json;
    EXPECT_NE(json.find("\"path\": \"a\\\"b.img\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"pttype\": \"dos\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"type\": \"file\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"path\": null"), std::string::npos) << json;
    for (const char* key : {"\"number\"", "\"drive\"", "\"present\"", "\"size\"", "\"log-sec\"", "\"ro\"",
                            "\"rm\"", "\"in-use\"", "\"mounts\"", "\"model\"", "\"back-file\"", "\"gpt-problems\""}) {
        const std::size_t first = json.find(key);
        // Stops here on a missing key, because npos + 1 would wrap to 0 and search from the start.
        ASSERT_NE(first, std::string::npos) << key;
        // Searches on past the first hit, so a key written for only one of the four disks fails.
        EXPECT_NE(json.find(key, first + 1), std::string::npos) << key << " in every object";
    }
}

} // namespace
} // namespace vardock
