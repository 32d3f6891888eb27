#include "actions/mbr/boot_code.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace vardock {
namespace {

constexpr std::size_t kRunAddress = 0x600;  // the program runs at 0000:0600

// The zero-terminated text whose address has low byte `low`, read from the image.
std::string textAt(const std::string& image, unsigned char low) {
  // The texts sit behind the code, so their offset is at least 256: the address
  // is 0x700 + low, the offset 0x100 + low.
  const std::size_t offset = 0x700 + low - kRunAddress;
  const std::size_t end = image.find('\0', offset);
  if (offset >= kBootCodeSize - 3 || end == std::string::npos || end >= kBootCodeSize - 3) {
    return "<outside the image>";
  }
  return image.substr(offset, end - offset);
}

TEST(BootCode, IsExactly440Bytes) {
  EXPECT_EQ(buildBootCodeImage().size(), 440u);
}

TEST(BootCode, EveryCallGivesTheSameImage) {
  EXPECT_EQ(buildBootCodeImage(), buildBootCodeImage());
}

TEST(BootCode, LastThreeBytesPointAtTheTexts) {
  const std::string image = buildBootCodeImage();
  ASSERT_EQ(image.size(), kBootCodeSize);
  EXPECT_EQ(textAt(image, static_cast<unsigned char>(image[437])), "Invalid partition table");
  EXPECT_EQ(textAt(image, static_cast<unsigned char>(image[438])), "Error loading operating system");
  EXPECT_EQ(textAt(image, static_cast<unsigned char>(image[439])), "Missing operating system");
}

}  // namespace
}  // namespace vardock
