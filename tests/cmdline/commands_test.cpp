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
    for (const auto& spec : commandTable()) {
        EXPECT_EQ(spec.keyword.size(), 3u) << spec.keyword;
        EXPECT_TRUE(keywords.insert(spec.keyword).second) << spec.keyword;
        EXPECT_TRUE(commands.insert(spec.command).second) << spec.keyword;
        EXPECT_EQ(&commandSpec(spec.command), &spec) << spec.keyword;
        EXPECT_EQ(commandOfKeyword(spec.keyword), spec.command) << spec.keyword;
        std::string lower(spec.keyword);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(parseCommandLine("/" + lower + " /dsk:0").command, spec.command) << spec.keyword;
        EXPECT_NE(spec.handler, nullptr) << spec.keyword;
        EXPECT_FALSE(spec.menuLabel.empty()) << spec.keyword;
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
