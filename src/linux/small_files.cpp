/*
 * Loads a whole file into a string, from which the first line or a leading number is taken, and
 * cuts a text into lines.
 */
#include "linux/small_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace vardock {

std::string fileText(const std::string& path) {
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); while (fd < 0 && errno == EINTR);
    if (fd < 0) return {};
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // A read error ends the loop as the end of the file does; the text read so far is
        // returned.
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::string firstLineOf(const std::string& path) {
    const std::string text = fileText(path);
    return text.substr(0, text.find('\n'));
}

std::optional<std::uint64_t> numberIn(const std::string& path) {
    const std::string text = fileText(path);
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // Parsing stops at the first character that is no digit, so "512\n" gives 512; a leading sign
    // or a value too large for 64 bits gives nullopt.
    if (std::from_chars(text.data() + first, end, value).ec != std::errc{}) return std::nullopt;
    return value;
}

// The views point into the caller's text, which must outlive them. "a\nb\n" gives a and b, with no
// empty line after the last line end.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace vardock
