#pragma once
// A fixed disk as the BIOS disk services name it: by its drive number.
#include <cstdint>
#include <string>

namespace vardock {

// The BIOS drive number of disk 0.
inline constexpr int firstBiosDrive = 128;

// A BIOS drive number, kept as it was given: 128 to 131 (80h to 83h) for disks 0 to 3, as the
// program names them. The disk services force bit 7 on, so 0 to 3 name the same disks; disk()
// gives the disk number either way. bios() is what messages print and backup files store.
class Drive {
public:
    constexpr explicit Drive(std::uint8_t bios) : bios_(bios) {}
    // The drive of disk 0 to 3: BIOS drive 128 + number.
    static constexpr Drive ofDisk(int number) { return Drive(static_cast<std::uint8_t>(firstBiosDrive + number)); }

    // The BIOS drive number as given.
    constexpr std::uint8_t bios() const { return bios_; }
    // The disk number that the Disks services take: the drive number without bit 7.
    constexpr int disk() const { return bios_ & 0x7F; }
    bool operator==(const Drive&) const = default;

private:
    std::uint8_t bios_;
};

// "128 (0)": a disk named by its BIOS drive number and its disk number.
inline std::string diskName(Drive drive) {
    return std::to_string(drive.bios()) + " (" + std::to_string(drive.bios() - firstBiosDrive) + ")";
}

} // namespace vardock
