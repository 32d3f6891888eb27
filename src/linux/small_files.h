#pragma once
// The small text files of /proc and /sys: read whole with one open and a few reads, so that
// reading them costs no stream and locale set-up on the way to a write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardock {

// The file's bytes; an empty text when it cannot be opened or read.
std::string fileText(const std::string& path);
// The first line of the file, without its line end; empty when there is none.
std::string firstLineOf(const std::string& path);
// The decimal number at the start of the file, after any blanks; nullopt when there is none.
std::optional<std::uint64_t> numberIn(const std::string& path);
// The lines of a text, without their line ends; a last line without one is still a line.
std::vector<std::string_view> linesOf(std::string_view text);

} // namespace vardock
