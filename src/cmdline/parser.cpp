#include "cmdline/parser.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "cmdline/commands.h"
#include "core/exit.h"
#include "core/numeric_value.h"
#include "core/text.h"
#include "ui/cp437.h"

namespace vardock {

namespace {

// The text in upper case, without leading and trailing spaces.
std::string normalizedLine(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(' ');
    std::string line(text.substr(first, last - first + 1));
    for (char& c : line) c = upperCase437(c);
    return line;
}

// The value of a token: from index at up to the first "/" or space. The line ends in two
// spaces, so the value always ends inside it.
std::string tokenValue(std::string_view line, std::size_t at) {
    if (at >= line.size()) return {};
    std::size_t end = line.find_first_of("/ ", at);
    if (end == std::string_view::npos) end = line.size();
    return std::string(line.substr(at, end - at));
}

// Rounds to the nearest whole number, a half to the even neighbour.
double roundHalfEven(double value) {
    double lower = std::floor(value);
    double fraction = value - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// The option names of the disk, the file and the sector, after the "/".
constexpr std::string_view diskOption = "DSK:";
constexpr std::string_view fileOption = "FIL";
constexpr std::string_view sectorOption = "SEC";

} // namespace

std::uint8_t sectorNumber(std::string_view value) {
    double number = roundHalfEven(numericValue(value));
    if (!(number >= 0.0 && number <= 255.0)) raiseRuntimeFailure(failureOverflow);
    return static_cast<std::uint8_t>(number);
}

Request parseCommandLine(std::string_view text) {
    Request request;
    std::string line = normalizedLine(text);
    if (line.empty()) return request;
    const std::size_t length = line.size();
    line += "  ";
    const std::string_view s = line;
    const std::string attributeToken = std::string(commandSpec(Command::changeAttributes).keyword) + ":";

    // Index i holds the "/"; a token's value starts four characters after its keyword.
    for (std::size_t i = 0; i < length; ++i) {
        if (s[i] != '/') continue;
        const std::size_t valueStart = i + 5;
        if (charactersAt(s, i + 1, 1) == "?") {
            request.command = Command::help;
        } else if (charactersAt(s, i + 1, 4) == diskOption) {
            request.disk = DiskSelector::fromText(charactersAt(s, i + 5, 1));
        } else if (charactersAt(s, i + 1, 3) == fileOption) {
            request.source.kind = SourceKind::file;
            std::string value = tokenValue(s, valueStart);
            if (!value.empty()) request.source.fileName = value;
        } else if (charactersAt(s, i + 1, 3) == sectorOption) {
            request.source.kind = SourceKind::spareSector;
            std::string value = tokenValue(s, valueStart);
            if (!value.empty()) request.source.sector = sectorNumber(value);
        } else if (charactersAt(s, i + 1, 4) == attributeToken) {
            request.command = Command::changeAttributes;
            std::string value = tokenValue(s, valueStart);
            if (!value.empty()) request.attributePairs = value;
        } else {
            request.command = commandOfKeyword(charactersAt(s, i + 1, 3));
        }
    }
    return request;
}

} // namespace vardock
