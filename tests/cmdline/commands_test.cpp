#include "cmdline/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cmdline/parser.h"

namespace vardock {
namespace {

// Each row's keyword is what the command line takes for its command, in either case, and no
// two rows share a keyword or a command.
TEST(CommandTable, EveryKeywordParsesToItsOwnCommand) {
    std::set<std::string_view> keywords;
    std::set<Command> commands;
    for (const auto& row : commandTable()) {
        EXPECT_EQ(row.keyword.size(), 3u) << row.keyword;
        EXPECT_TRUE(keywords.insert(row.keyword).second) << row.keyword;
        EXPECT_TRUE(commands.insert(row.command).second) << row.keyword;
        EXPECT_EQ(&commandSpec(row.command), &row) << row.keyword;
        EXPECT_EQ(commandOfKeyword(row.keyword), row.command) << row.keyword;
        std::string lower(row.keyword);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(parseCommandLine("/" + lower + " /dsk:0").command, row.command) << row.keyword;
        EXPECT_NE(row.handler, nullptr) << row.keyword;
        EXPECT_FALSE(row.menuLabel.empty()) << row.keyword;
    }
    EXPECT_EQ(commands.size(), 24u);
    EXPECT_EQ(commands.count(Command::none) + commands.count(Command::help), 0u);
}

TEST(CommandTable, OtherTextIsNoCommand) {
    for (std::string_view text : {"", "B", "BC ", "bck", "DSK", "SEC", "FIL", "?"}) {
        EXPECT_EQ(commandOfKeyword(text), Command::none) << text;
    }
}

} // namespace
} // namespace vardock
