#pragma once

#include <cstddef>
#include <string>

namespace vardock {

// Size of Vardock's master boot program: MBR bytes 0-439, everything before the
// disk signature and the partition table.
inline constexpr std::size_t kBootCodeSize = 440;

// Vardock's master boot program (assembled from boot_code.S), kBootCodeSize bytes.
// It loads the boot sector of the single active partition and jumps to it with
// DL = boot drive and DS:SI = the partition entry. Bytes 437, 438 and 439 hold the
// low bytes of the addresses (the program runs at 0000:0600) of its texts
// "Invalid partition table", "Error loading operating system" and
// "Missing operating system". Built anew on every call.
std::string buildBootCodeImage();

}  // namespace vardock
