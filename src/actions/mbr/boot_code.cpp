#include "actions/mbr/boot_code.h"

namespace vardock {

namespace {

// Generated at build time from boot_code.S by bootcode.cmake.
constexpr unsigned char kBootCodeBytes[] = {
#include "boot_code_image.inc"
};

static_assert(sizeof(kBootCodeBytes) == kBootCodeSize, "the master boot program must be 440 bytes");

}  // namespace

std::string buildBootCodeImage() {
  std::string image;
  image.reserve(sizeof(kBootCodeBytes));
  for (const unsigned char byte : kBootCodeBytes) {
    image.push_back(static_cast<char>(byte));
  }
  return image;
}

}  // namespace vardock
