/*
 * Checks the pins that tie a disk number to a property of the disk expected there. The three tests
 * follow a pin's path: its text is parsed into a field and a value, the same field is read from a
 * disk, and the two are compared. The disks are images in memory, read through sector sources, so
 * that a missing signature, a lost header or a failing read can be set up exactly. A property the
 * disk does not have comes back as nullopt, and in the comparison cases a pin on it does not hold.
 */
#include "disk/disk_pins.h"

#include <gtest/gtest.h>

#include <string>

#include "support/gpt_builder.h"

namespace vardock {
namespace {

// The text splits at its first colon, so serial:S3Z9NX0K:B is a serial with a colon in it. A size
// must fit 64 bits: 18446744073709551615 is the largest accepted, and one more is refused with the
// same message as a non-number. Field names are matched with their case.
TEST(DiskPins, WhatAPinMayHold) {
    const struct {
        std::string text;
        std::string problem;  // empty: accepted
        // Compared for accepted texts only; in the rejected rows its value plays no part.
        PinField field;
    } cases[] = {
        {"size:8388608", "", PinField::size},
        {"size:18446744073709551615", "", PinField::size},
        {"size:18446744073709551616", "size is a number of bytes in decimal", PinField::size},
        {"size:8M", "size is a number of bytes in decimal", PinField::size},
        {"size:", "size is a number of bytes in decimal", PinField::size},
        {"serial:S3Z9NX0K:B", "", PinField::serial},
        {"serial:", "serial is empty", PinField::serial},
        {"wwid:naa.5000c500a1b2c3d4", "", PinField::wwid},
        {"model:Samsung SSD 870", "", PinField::model},
        {"disk-id:0x1234abcd", "", PinField::diskId},
        {"disk-id:1234ABCD", "", PinField::diskId},
        {"disk-id:0X0000abcd", "", PinField::diskId},
        {"disk-id:0x1234abc", "disk-id is 8 hex digits, with or without 0x (as 0x1234abcd)", PinField::diskId},
        {"disk-id:0x1234abcde", "disk-id is 8 hex digits, with or without 0x (as 0x1234abcd)", PinField::diskId},
        {"disk-id:1234abcg", "disk-id is 8 hex digits, with or without 0x (as 0x1234abcd)", PinField::diskId},
        {"gpt-guid:38393a3b-3c3d-3e3f-4041-424344454647", "", PinField::gptGuid},
        {"gpt-guid:{38393A3B-3C3D-3E3F-4041-424344454647}",
         "gpt-guid is a GUID as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", PinField::gptGuid},
        {"gpt-guid:38393A3B3C3D3E3F4041424344454647", "gpt-guid is a GUID as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX",
         PinField::gptGuid},
        {"label:boot", "unknown field 'label' (size, serial, wwid, model, disk-id or gpt-guid)", PinField::size},
        {"Serial:X", "unknown field 'Serial' (size, serial, wwid, model, disk-id or gpt-guid)", PinField::size},
        {"8388608", "expected N=FIELD:VALUE, for example 0=serial:S3Z9NX0K", PinField::size},
    };
    for (const auto& c : cases) {
        DiskPin pin;
        // parsePinValue gets the text after the equals sign, so the disk number is set here, and
        // pinText puts it in front again.
        pin.disk = 2;
        EXPECT_EQ(parsePinValue(c.text, pin), c.problem) << c.text;
        if (!c.problem.empty()) continue;
        EXPECT_EQ(pin.field, c.field) << c.text;
        // Written back as it was given.
        EXPECT_EQ(pinText(pin), "2=" + c.text);
    }
}

// A disk of 1 MiB whose MBR (with 55h AAh) holds the identifier bytes 78 56 34 12 and whose
// GPT, when it has one, has the builder's disk GUID (bytes 56-71 of the header, 0x38 to 0x47).
GptImage pinnedImage(bool gpt, unsigned logical = 512) {
    // The plain image starts with no sector contents; the MBR bytes are poked in below for both
    // kinds.
    GptImage image = gpt ? gptDisk(MiB, logical, {{34, 100}}) : GptImage{MiB / 512, {}};
    image.poke(440, {0x78, 0x56, 0x34, 0x12});
    image.poke(510, {0x55, 0xAA});
    return image;
}

TEST(DiskPins, TheDisksValues) {
    const GptImage dos = pinnedImage(false);
    const GptImage gpt = pinnedImage(true);
    const GptImage gpt4k = pinnedImage(true, 4096);
    GptImage backupOnly = pinnedImage(true);
    // The sector contents are keyed by sector number, so this drops LBA 1 and leaves the backup
    // header at the end of the disk.
    backupOnly.bytes.erase(1);  // the primary header gone
    GptImage unsigned_ = pinnedImage(false);
    // The identifier bytes stay in place, so a missing value can only be due to the signature.
    unsigned_.poke(510, {0x00, 0x00});
    GptImage noId = pinnedImage(false);
    noId.poke(440, {0, 0, 0, 0});
    const SectorSource dosRead = dos.source();
    const SectorSource gptRead = gpt.source();
    const SectorSource gpt4kRead = gpt4k.source();
    const SectorSource backupRead = backupOnly.source();
    const SectorSource unsignedRead = unsigned_.source();
    const SectorSource noIdRead = noId.source();
    // Fails each read, as a disk with I/O errors would.
    const SectorSource unreadable = [](std::uint64_t, std::uint8_t*) { return false; };
    const DiskLabels labels{"S3Z9NX0K", "naa.5000c500a1b2c3d4", "Samsung SSD 870"};
    // The first three groups of a GUID are stored little-endian: bytes 38 39 3A 3B print as
    // 3b3a3938, then 3C 3D as 3d3c and 3E 3F as 3f3e. The last two groups print in stored order.
    const std::string guid = "3b3a3938-3d3c-3f3e-4041-424344454647";
    const struct {
        const char* what;
        // Size in bytes, labels, sector source and logical block size, where 0 leaves the block
        // size to be found. A given size is not second-guessed: with 512 for the 4096-byte image,
        // the header is looked for at byte 512 and not found. The size also limits reading, so a
        // 511-byte disk has no identifier even though its source would deliver sector 0.
        PinnedDisk disk;
        PinField field;
        // The form a pin is compared with: disk-id with 0x and lower-case digits, the GUID in
        // lower case without braces, the size in plain decimal.
        std::optional<std::string> value;
    } cases[] = {
        {"size", PinnedDisk{MiB + 7, {}, dosRead, 512}, PinField::size, "1048583"},
        {"serial", PinnedDisk{MiB, labels, dosRead, 512}, PinField::serial, "S3Z9NX0K"},
        {"wwid", PinnedDisk{MiB, labels, dosRead, 512}, PinField::wwid, "naa.5000c500a1b2c3d4"},
        {"model", PinnedDisk{MiB, labels, dosRead, 512}, PinField::model, "Samsung SSD 870"},
        {"no serial", PinnedDisk{MiB, {}, dosRead, 512}, PinField::serial, std::nullopt},
        {"no model", PinnedDisk{MiB, {}, dosRead, 512}, PinField::model, std::nullopt},
        {"disk-id, little-endian", PinnedDisk{MiB, {}, dosRead, 512}, PinField::diskId, "0x12345678"},
        {"disk-id of a GPT disk", PinnedDisk{MiB, {}, gptRead, 512}, PinField::diskId, "0x12345678"},
        {"disk-id unreadable", PinnedDisk{MiB, {}, unreadable, 512}, PinField::diskId, std::nullopt},
        {"disk-id of a short file", PinnedDisk{511, {}, dosRead, 512}, PinField::diskId, std::nullopt},
        {"disk-id without 55h AAh", PinnedDisk{MiB, {}, unsignedRead, 512}, PinField::diskId, std::nullopt},
        {"disk-id 0 is none", PinnedDisk{MiB, {}, noIdRead, 512}, PinField::diskId, std::nullopt},
        {"GUID, primary", PinnedDisk{MiB, {}, gptRead, 512}, PinField::gptGuid, guid},
        {"GUID, layout found", PinnedDisk{MiB, {}, gpt4kRead, 0}, PinField::gptGuid, guid},
        {"GUID, wrong block size", PinnedDisk{MiB, {}, gpt4kRead, 512}, PinField::gptGuid, std::nullopt},
        {"GUID, backup", PinnedDisk{MiB, {}, backupRead, 512}, PinField::gptGuid, guid},
        {"GUID, no GPT", PinnedDisk{MiB, {}, dosRead, 512}, PinField::gptGuid, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pinnedValueOn(c.field, c.disk), c.value) << c.what;
}

// Sizes compare as numbers, so a leading zero does not matter. For disk-id the case and the 0x are
// free, and for a GUID the case is. Serial and model must match exactly and in full: Samsung SSD
// does not hold for Samsung SSD 870.
TEST(DiskPins, APinHoldsInAnyOfItsSpellings) {
    const struct {
        PinField field;
        std::string pinned;
        // With nullopt the pin fails, even though its own value is well formed.
        std::optional<std::string> found;
        bool holds;
    } cases[] = {
        {PinField::size, "1048576", "1048576", true},
        {PinField::size, "01048576", "1048576", true},
        {PinField::size, "1048577", "1048576", false},
        {PinField::diskId, "0x12345678", "0x12345678", true},
        {PinField::diskId, "12345678", "0x12345678", true},
        {PinField::diskId, "0X00ABCDEF", "0x00abcdef", true},
        // The bytes in the order they stand on the disk are another identifier.
        {PinField::diskId, "78563412", "0x12345678", false},
        {PinField::gptGuid, "3B3A3938-3D3C-3F3E-4041-424344454647", "3b3a3938-3d3c-3f3e-4041-424344454647", true},
        {PinField::gptGuid, "38393A3B-3C3D-3E3F-4041-424344454647", "3b3a3938-3d3c-3f3e-4041-424344454647", false},
        {PinField::serial, "S3Z9NX0K", "S3Z9NX0K", true},
        {PinField::serial, "s3z9nx0k", "S3Z9NX0K", false},
        {PinField::serial, "S3Z9NX0K", std::nullopt, false},
        {PinField::model, "Samsung SSD", "Samsung SSD 870", false},
        {PinField::gptGuid, "3b3a3938-3d3c-3f3e-4041-424344454647", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pinHolds(DiskPin{0, c.field, c.pinned}, c.found), c.holds) << c.pinned << " / " << c.found.value_or("none");
    }
}

} // namespace
} // namespace vardock
