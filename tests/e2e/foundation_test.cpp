// The program's own options, the command line's rejections and the way runs end, on the
// built binary.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"

namespace vardock::e2e {
namespace {

// These tests pin down how a run ends when it is refused early, and that the image keeps its
// bytes. Bad program options give exit code 1, one line on standard error and nothing on standard
// output, whereas a rejected slash command prints its error block on standard output. Each test
// makes its own Workspace and a 64-sector image, and passes --disk in its runs, since
// Workspace::run starts nothing without it, not even for --version or --help.
TEST(ProgramOptions, BadOptionsEndWithOneLineOnStandardErrorAndCodeOne) {
    Workspace ws;
    ws.makeImage("disk.img", 64, fillerMbr());
    // The link gives the image a second path, so a case below can name one file in two ways that
    // differ as text.
    std::filesystem::create_symlink("disk.img", ws.path("link.img"));
    const std::string before = ws.readFile("disk.img");
    // The three out-of-range geometries each differ from the 10/16/63 of the last case in one
    // number, so a rejection points to that number.
    const std::vector<std::vector<std::string>> cases = {
        {"--disk", "0=missing.img", "/LST", "/DSK:0"},
        {"--disk", "4=disk.img", "/LST", "/DSK:0"},
        {"--disk", "0=.", "/LST", "/DSK:0"},
        {"--disk", "0", "/LST", "/DSK:0"},
        {"--disk", "0=disk.img", "--geometry", "0=0/16/63", "/LST", "/DSK:0"},
        {"--disk", "0=disk.img", "--geometry", "0=10/256/63", "/LST", "/DSK:0"},
        {"--disk", "0=disk.img", "--geometry", "0=10/16/64", "/LST", "/DSK:0"},
        {"--disk", "0=disk.img", "--geometry", "0=10x16", "/LST", "/DSK:0"},
        {"--disk", "0=disk.img", "--frobnicate", "/LST", "/DSK:0"},
        // One image under two numbers, or a geometry for a disk that is not there.
        {"--disk", "0=disk.img", "--disk", "1=./disk.img", "/WPE", "/DSK:0"},
        {"--disk", "0=link.img", "--disk", "3=disk.img", "/WPE", "/DSK:0"},
        {"--disk", "0=disk.img", "--geometry", "1=10/16/63", "/WPE", "/DSK:0"},
    };
    for (const auto& args : cases) {
        Outcome o = ws.run(args);
        // The message shows the first --disk value, which does not tell all cases apart.
        EXPECT_EQ(o.exitCode, 1) << args[1];
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // Three of the cases ask for /WPE, so an option error noticed too late could show up as a
    // changed image.
    EXPECT_EQ(ws.readFile("disk.img"), before);
}

TEST(ProgramOptions, VersionAndHelp) {
    Workspace ws;
    ws.makeImage("disk.img", 64, fillerMbr());
    Outcome version = ws.run({"--disk", "0=disk.img", "--version"});
    EXPECT_EQ(version.exitCode, 0);
    // If there were no newline, find would give npos, adding 1 would wrap to 0, and the comparison
    // with an empty string would fail.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "vardock 2.2.100\n");
    EXPECT_NE(version.out.find("GPL-2.0-or-later"), std::string::npos);
    Outcome help = ws.run({"--disk", "0=disk.img", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--disk"), std::string::npos);
    EXPECT_NE(help.out.find("/?"), std::string::npos);
}

TEST(CommandLine, ARejectedCommandPrintsItsBlockAndEndsWithCodeOne) {
    Workspace ws;
    ws.makeImage("disk.img", 64, fillerMbr());
    Outcome o = ws.run({"--disk", "0=disk.img", "/bck", "/dsk:0"});
    EXPECT_EQ(o.exitCode, 1);
    const std::vector<std::string> expected = {
        "! Error",
        "  Incorrect parameter, /SEC or /FIL needed for requested action",
        "  Type 'Vardock.exe /?' for help",
        "",
        "  abort",
        "- Exit errorlevel is 1",
    };
    std::vector<std::string> lines = o.lines();
    // This guards the two indexes below and the begin() + 2 that skips the opening lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("Vardock, version 2.2.100. ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "no escape sequences through a pipe";
}

TEST(CommandLine, SectorOverflowEndsWithTheUnrecoverableBlock) {
    Workspace ws;
    ws.makeImage("disk.img", 64, fillerMbr());
    Outcome o = ws.run({"--disk", "0=disk.img", "/BCK", "/DSK:0", "/SEC:300"});
    EXPECT_EQ(o.exitCode, 4);
    // The newline in the pattern keeps a longer code such as 62 from matching.
    EXPECT_NE(o.out.find("Errorcode  : 6\n"), std::string::npos);
    EXPECT_EQ(o.out.find("End"), std::string::npos);
}

TEST(CommandLine, NothingTouchesTheDiskBeforeValidationPasses) {
    Workspace ws;
    ws.makeImage("disk.img", 64, fillerMbr());
    std::string before = ws.readFile("disk.img");
    // This command names no disk number. Both outcomes are dropped, because the test is about the
    // image alone.
    ws.run({"--disk", "0=disk.img", "/WPE"});
    ws.run({"--disk", "0=disk.img", "/PTM:A5", "/DSK:0"});
    EXPECT_EQ(ws.readFile("disk.img"), before);
}

} // namespace
} // namespace vardock::e2e
