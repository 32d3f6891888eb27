/*
 * Checks how a command line becomes a Request, before validation judges it. One parameterised test
 * turns the fields of the Request into plain text and compares them with the expected row, and two
 * tables feed it: one on tokens, one on sector numbers. The remaining tests cover very long input
 * and sector values that do not fit, which must end in run-time failure 6. Unknown or incomplete
 * tokens are no error at this stage; they just leave their fields unset.
 */
#include "cmdline/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "cmdline/commands.h"
#include "core/exit.h"

namespace vardock {
namespace {

// The expected fields as text. An empty string stands for a field that was not set, and sector is
// 0 when no number was given.
struct ParseCase {
    std::string text;
    std::string action;
    std::string disk;
    std::string target;
    std::string fileName;
    int sector;
    std::string attributeSpec;
};

// GoogleTest finds this by argument lookup and names a failing case by its command line.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseCommandLine : public ::testing::TestWithParam<ParseCase> {};

// The command as its keyword, "help", or "" for none.
std::string commandText(Command command) {
    // The values none and help are answered here, before commandSpec is asked for a keyword.
    if (command == Command::none) return "";
    if (command == Command::help) return "help";
    return std::string(commandSpec(command).keyword);
}

std::string sourceText(SourceKind kind) {
    if (kind == SourceKind::spareSector) return "SEC";
    if (kind == SourceKind::file) return "FIL";
    return "";
}

TEST_P(ParseCommandLine, YieldsTheRequest) {
    const ParseCase& c = GetParam();
    Request r = parseCommandLine(c.text);
    EXPECT_EQ(commandText(r.command), c.action);
    // The disk is optional, so it is tested before text() is called on it.
    EXPECT_EQ(r.disk ? r.disk->text() : "", c.disk);
    EXPECT_EQ(sourceText(r.source.kind), c.target);
    EXPECT_EQ(r.source.fileName, c.fileName);
    EXPECT_EQ(r.source.sector, c.sector);
    EXPECT_EQ(r.attributePairs, c.attributeSpec);
}

// Three letters after the slash are the keyword, one more character is skipped, and the rest is
// the value: /FILE:X gives FIL with the name ":X", and /SEC5 gives no number. A later token wins,
// yet a bare one keeps the earlier value, so /SEC:7 /SEC stays 7. The last of /SEC and /FIL sets
// the target, while the other's value remains. /DSK takes one character, so 12 becomes 1. Names
// are upper-cased beyond ASCII too: \x84 becomes \x8E.
INSTANTIATE_TEST_SUITE_P(Tokens, ParseCommandLine, ::testing::Values(
    ParseCase{"/bck /dsk:0 /sec:5", "BCK", "0", "SEC", "", 5, ""},
    ParseCase{"/SEC:5 /DSK:0 /BCK", "BCK", "0", "SEC", "", 5, ""},
    ParseCase{"   /BCK /DSK:0 /SEC:5   ", "BCK", "0", "SEC", "", 5, ""},
    ParseCase{"/BCK/DSK:0/SEC:4", "BCK", "0", "SEC", "", 4, ""},
    ParseCase{"/SEC", "", "", "SEC", "", 0, ""},
    ParseCase{"/SEC5", "", "", "SEC", "", 0, ""},
    ParseCase{"/SEC:7 /SEC", "", "", "SEC", "", 7, ""},
    ParseCase{"/SEC:7 /SEC:3", "", "", "SEC", "", 3, ""},
    ParseCase{"/FIL", "", "", "FIL", "", 0, ""},
    ParseCase{"/FIL:backup", "", "", "FIL", "BACKUP", 0, ""},
    ParseCase{"/FIL:backup   ", "", "", "FIL", "BACKUP", 0, ""},
    ParseCase{"/FILE:X", "", "", "FIL", ":X", 0, ""},
    ParseCase{"/FIL:A.B", "", "", "FIL", "A.B", 0, ""},
    ParseCase{"/FIL:A /FIL", "", "", "FIL", "A", 0, ""},
    ParseCase{"/FIL:A /SEC:3", "", "", "SEC", "A", 3, ""},
    ParseCase{"/SEC:3 /FIL:A", "", "", "FIL", "A", 3, ""},
    ParseCase{"/FIL:A/B", "", "", "FIL", "A", 0, ""},
    ParseCase{"/DSK:", "", "", "", "", 0, ""},
    ParseCase{"/BCK /DSK:   ", "BCK", "", "", "", 0, ""},
    ParseCase{"/DSK:12", "", "1", "", "", 0, ""},
    ParseCase{"/DSK:a", "", "A", "", "", 0, ""},
    ParseCase{"/DSK:0 /DSK:2", "", "2", "", "", 0, ""},
    ParseCase{"/DSK0", "", "", "", "", 0, ""},
    ParseCase{"/BCK /RST", "RST", "", "", "", 0, ""},
    ParseCase{"/? /BCK", "BCK", "", "", "", 0, ""},
    ParseCase{"/BCK /?", "help", "", "", "", 0, ""},
    ParseCase{"/?BCK", "help", "", "", "", 0, ""},
    ParseCase{"/PTM", "PTM", "", "", "", 0, ""},
    ParseCase{"/PTM:", "PTM", "", "", "", 0, ""},
    ParseCase{"/ptm:a1h2 /dsk:0", "PTM", "0", "", "", 0, "A1H2"},
    ParseCase{"/PTM:A1 /BCK", "BCK", "", "", "", 0, "A1"},
    ParseCase{"/PTM:A1 /PTM", "PTM", "", "", "", 0, "A1"},
    ParseCase{"/B", "", "", "", "", 0, ""},
    ParseCase{"/BC", "", "", "", "", 0, ""},
    ParseCase{"/", "", "", "", "", 0, ""},
    ParseCase{"BCK DSK:0", "", "", "", "", 0, ""},
    ParseCase{"", "", "", "", "", 0, ""},
    ParseCase{"     ", "", "", "", "", 0, ""},
    ParseCase{"/bck /dsk:0 /fil:\x84\x94\x81\x82\xA4\x86\x87", "BCK", "0", "FIL",
              "\x8E\x99\x9A\x90\xA5\x8F\x80", 0, ""},
    ParseCase{"/FIL:\xE1\x8E\xFF", "", "", "FIL", "\xE1\x8E\xFF", 0, ""}));

INSTANTIATE_TEST_SUITE_P(SectorValues, ParseCommandLine, ::testing::Values(
    ParseCase{"/SEC:0", "", "", "SEC", "", 0, ""},
    ParseCase{"/SEC:255", "", "", "SEC", "", 255, ""},
    ParseCase{"/SEC:255.4", "", "", "SEC", "", 255, ""},
    ParseCase{"/SEC:2.5", "", "", "SEC", "", 2, ""},
    ParseCase{"/SEC:3.5", "", "", "SEC", "", 4, ""},
    ParseCase{"/SEC:2.51", "", "", "SEC", "", 3, ""},
    ParseCase{"/SEC:-0.4", "", "", "SEC", "", 0, ""},
    ParseCase{"/SEC:-0.5", "", "", "SEC", "", 0, ""},
    ParseCase{"/SEC:&ha", "", "", "SEC", "", 10, ""},
    ParseCase{"/SEC:1e1", "", "", "SEC", "", 10, ""},
    ParseCase{"/SEC:abc", "", "", "SEC", "", 0, ""},
    ParseCase{"/SEC:7abc", "", "", "SEC", "", 7, ""}));

TEST(ParseCommandLineLong, ReadsVeryLongLines) {
    std::string name(10000, 'x');
    Request r = parseCommandLine("/BCK /FIL:" + name);
    EXPECT_EQ(r.source.fileName, std::string(10000, 'X'));

    std::string repeated;
    // 20000 repeats of 12 characters make a line of 240000. The closing /BCK replaces the action,
    // while the disk from the repeated tokens stays.
    for (int i = 0; i < 20000; ++i) repeated += "/RST /DSK:1 ";
    repeated += "/BCK";
    r = parseCommandLine(repeated);
    EXPECT_EQ(r.command, Command::backupMbr);
    EXPECT_EQ(r.disk, DiskSelector::disk(1));

    // Each slash starts a token without a keyword, so 50000 of them must pass without setting a
    // command.
    r = parseCommandLine(std::string(50000, '/'));
    EXPECT_EQ(r.command, Command::none);
}

// The range 0 to 255 applies after rounding: 255.5 becomes 256 and -0.6 becomes -1, so both fail,
// whereas 255.4 and -0.5 pass in the table above.
class SectorOverflow : public ::testing::TestWithParam<std::string> {};

TEST_P(SectorOverflow, IsRunTimeFailureSix) {
    try {
        parseCommandLine("/BCK /DSK:0 /SEC:" + GetParam());
        // Reached when the parser returns normally, so a value accepted by mistake fails the test
        // too.
        FAIL() << "no failure raised";
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SectorOverflow, ::testing::Values(
    "300", "-1", "256", "255.5", "-0.6", "&HFFFF", "1e999"));

// Four hundred digits lie beyond the range of a double, about 1.8e308, and must end in the same
// failure as 256 does.
TEST(SectorOverflowHuge, FourHundredNines) {
    try {
        parseCommandLine("/SEC:" + std::string(400, '9'));
        FAIL() << "no failure raised";
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, 6);
    }
}

} // namespace
} // namespace vardock
