/*
 * Checks how the words of a command line turn into a ProgramOptions value, or into one line of
 * complaint when they cannot. A fixture builds a private directory with a small disk image, hands
 * word lists to parseProgramOptions, and compares the returned text and the filled-in fields. An
 * empty return means the words were accepted. Several tests parse repeatedly into the same object,
 * so they also rely on a parse not keeping values from the one before. Accepted forms have tests
 * of their own, while a large table of refusals is matched by fragments of the message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"

namespace vardock {
namespace {

namespace fs = std::filesystem;

// Real files are needed because binding a disk looks at what its path leads to: a missing file, a
// directory and a second name for the same file are all expected to be refused.
class ProgramOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test name does
        // the same within one process, so TearDown does not delete a directory another test still
        // uses.
        dir = fs::temp_directory_path() / ("vardock-options-" + std::to_string(getpid()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        image = (dir / "disk.img").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so its 512 bytes are written before a parse looks at it.
        std::ofstream(image) << std::string(512, '\0');
        // Serves twice in the refusal table: as a path that is no disk image, and as a step in the
        // roundabout path subdir/../disk.img.
        fs::create_directories(dir / "subdir");
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the links made by the
    // refusal test simply go with the directory.
    void TearDown() override { fs::remove_all(dir); }

    // Returns the complaint, or an empty string when the words are accepted, and leaves the result
    // in options for the test to inspect.
    std::string parse(std::vector<std::string> args) { return parseProgramOptions(args, options); }

    fs::path dir;
    std::string image;
    // One object for all parses of a test. A later call gets it as the earlier one left it, so a
    // field that is expected at its default must have been set back by the parse.
    ProgramOptions options;
};

TEST_F(ProgramOptionsTest, NoWordsIsMenuModeWithDefaultDisks) {
    EXPECT_EQ(parse({}), "");
    // Run with an empty command tail is what stands for the menus; there is no request value of
    // its own for them here.
    EXPECT_EQ(options.request, ProgramOptions::Request::run);
    EXPECT_FALSE(options.anyDiskBound);
    EXPECT_FALSE(options.readOnly);
    EXPECT_EQ(options.commandTail, "");
}

TEST_F(ProgramOptionsTest, DisksGeometryReadOnlyAndTail) {
    const std::string other = (dir / "other.img").string();
    std::ofstream(other) << std::string(512, '\0');
    // Both spellings of a value are mixed on purpose. In --disk=3=PATH the first = ends the
    // option's name and the second ends the disk number.
    EXPECT_EQ(parse({"--disk", "0=" + image, "--disk=3=" + other, "--geometry", "3=1024/255/63", "--read-only",
                     "/bck", "/dsk:0", "--disks", "/sec"}),
              "");
    EXPECT_TRUE(options.anyDiskBound);
    EXPECT_EQ(options.diskPaths[0], image);
    // A skipped number keeps an empty path: binding 0 and 3 does not move disk 3 into the free
    // place.
    EXPECT_EQ(options.diskPaths[1], "");
    EXPECT_EQ(options.diskPaths[3], other);
    // ASSERT ends the test here if the geometry is absent, because the next lines dereference the
    // optional.
    ASSERT_TRUE(options.geometry[3].has_value());
    EXPECT_EQ(options.geometry[3]->cylinders, 1024);
    EXPECT_EQ(options.geometry[3]->heads, 255);
    EXPECT_EQ(options.geometry[3]->sectors, 63);
    EXPECT_FALSE(options.geometry[0].has_value());
    EXPECT_TRUE(options.readOnly);
    // Once the command has started, words beginning with -- that name no option belong to it.
    EXPECT_EQ(options.commandTail, "/bck /dsk:0 --disks /sec");
}

TEST_F(ProgramOptionsTest, ForceLongAndShort) {
    for (const char* word : {"--force", "-f"}) {
        EXPECT_EQ(parse({word, "--disk", "0=" + image, "/wt0", "/dsk:0"}), "") << word;
        EXPECT_TRUE(options.force) << word;
        EXPECT_EQ(options.commandTail, "/wt0 /dsk:0") << word;
    }
    // After the command it is no option, and no text to ignore either.
    EXPECT_EQ(parse({"--disk", "0=" + image, "/wt0", "/dsk:0", "-f"}), "vardock: -f: options come before the command");
    // Only the refusal is checked, not its wording: --force takes no value.
    EXPECT_NE(parse({"--force=yes", "--disk", "0=" + image}), "");
}

TEST_F(ProgramOptionsTest, DoubleDashEndsTheOptions) {
    // The -- itself does not reach the tail, and the --help behind it becomes the command's first
    // word, so the request stays run.
    EXPECT_EQ(parse({"--read-only", "--", "--help", "/dsp"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::run);
    EXPECT_EQ(options.commandTail, "--help /dsp");
}

TEST_F(ProgramOptionsTest, HelpAndVersion) {
    EXPECT_EQ(parse({"--version"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::version);
    EXPECT_EQ(parse({"--help"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::help);
    // Compares the whole first line including its line break. Without a break, find would give
    // npos, npos + 1 would wrap to 0, and the empty substring would fail the comparison.
    EXPECT_EQ(versionText().substr(0, versionText().find('\n') + 1), "vardock 2.2.100\n");
    EXPECT_NE(versionText().find("License GPL-2.0-or-later"), std::string::npos);
    EXPECT_NE(usageText().find("vardock /?"), std::string::npos);
    EXPECT_NE(usageText().find("--disk N=PATH"), std::string::npos);
}

TEST_F(ProgramOptionsTest, TwoImagesAndTheirGeometriesAreAccepted) {
    const std::string other = (dir / "other.img").string();
    std::ofstream(other) << std::string(512, '\0');
    // The geometry of disk 1 comes before the --disk that binds it, so whether a geometry's disk
    // is bound can be judged only once all options have been read.
    EXPECT_EQ(parse({"--geometry", "1=1/1/1", "--disk", "0=" + image, "--disk", "1=" + other}), "");
    EXPECT_EQ(options.diskPaths[1], other);
    EXPECT_TRUE(options.geometry[1].has_value());
}

TEST_F(ProgramOptionsTest, ListWithOrWithoutDisks) {
    // Listing needs no bound disk, and asking for the list must not count as binding one.
    EXPECT_EQ(parse({"--list"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::list);
    EXPECT_FALSE(options.anyDiskBound);
    EXPECT_EQ(parse({"--disk", "2=" + image, "--read-only", "--list"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::list);
    EXPECT_EQ(options.diskPaths[2], image);
    EXPECT_NE(usageText().find("--list"), std::string::npos);
}

TEST_F(ProgramOptionsTest, RepairGptNamesOneDisk) {
    // The word after --repair-gpt is its disk number, not the start of a command. Since a --disk
    // is given, the number has to be one that is bound.
    EXPECT_EQ(parse({"--disk", "2=" + image, "-n", "--repair-gpt", "2"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::repairGpt);
    EXPECT_EQ(options.repairDisk, 2);
    EXPECT_TRUE(options.noAct);
    // With no --disk at all, 3 is accepted although nothing is bound to it; only the range 0 to 3
    // limits it then.
    EXPECT_EQ(parse({"--repair-gpt=3"}), "");
    EXPECT_EQ(options.repairDisk, 3);
}

TEST_F(ProgramOptionsTest, GeometryLimitsAreAccepted) {
    // The two ends of each range: 1 for all three numbers, then 1024, 255 and 63. The refusal
    // table holds the values one step outside: 0 on the low side, and 1025, 256 and 64 on the high
    // side.
    EXPECT_EQ(parse({"--geometry", "0=1/1/1", "--geometry", "1=1024/255/63"}), "");
    EXPECT_EQ(options.geometry[0]->cylinders, 1);
    EXPECT_EQ(options.geometry[1]->sectors, 63);
}

TEST_F(ProgramOptionsTest, ShortFormsMeanWhatTheLongFormsMean) {
    EXPECT_EQ(parse({"-h"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::help);
    EXPECT_EQ(parse({"-V"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::version);
    // A value may be the word after its letter, as with -d, or be attached to it, as in
    // -g0=100/16/63. Letters that take no value can share one dash: -rn sets both readOnly and
    // noAct.
    EXPECT_EQ(parse({"-d", "0=" + image, "-g0=100/16/63", "-rn", "/wpe", "/dsk:0"}), "");
    EXPECT_EQ(options.diskPaths[0], image);
    ASSERT_TRUE(options.geometry[0].has_value());
    EXPECT_EQ(options.geometry[0]->heads, 16);
    EXPECT_TRUE(options.readOnly);
    EXPECT_TRUE(options.noAct);
    EXPECT_EQ(options.commandTail, "/wpe /dsk:0");
    EXPECT_EQ(parse({"-d0=" + image, "-lJ"}), "");
    EXPECT_EQ(options.request, ProgramOptions::Request::list);
    EXPECT_TRUE(options.json);
    EXPECT_EQ(parse({"--disk", "0=" + image, "--list", "--json"}), "");
    EXPECT_TRUE(options.json);
    EXPECT_EQ(parse({"--disk", "0=" + image, "-J", "/dsp", "/dsk:0"}), "");
    EXPECT_TRUE(options.json);
    // The parse before this one left the request at list, and no word here selects run, so the
    // value has to come from the defaults.
    EXPECT_EQ(options.request, ProgramOptions::Request::run);
}

TEST_F(ProgramOptionsTest, ColorChoices) {
    // Leaving the option out and giving a bare --color both mean automatic, just like
    // --color=auto. A value other than the three words is refused in the table further down.
    const std::vector<std::pair<std::vector<std::string>, ColorChoice>> cases = {
        {{}, ColorChoice::automatic},
        {{"--color"}, ColorChoice::automatic},
        {{"--color=auto"}, ColorChoice::automatic},
        {{"--color=always"}, ColorChoice::always},
        {{"--color=never"}, ColorChoice::never},
    };
    for (const auto& [args, choice] : cases) {
        EXPECT_EQ(parse(args), "");
        EXPECT_EQ(options.color, choice);
    }
}

// A refused command line and two fragments its message must contain. Fragments that would run into
// a temporary path stop at the =, as in "--disk 4=", which leaves the varying directory name out
// of the comparison.
struct BadCase {
    std::vector<std::string> args;
    std::string mustName;     // the option, as the line names it
    std::string mustExplain;  // a word of the problem
};

TEST_F(ProgramOptionsTest, PinsGoWithTheirDisksIntoTheBindings) {
    EXPECT_EQ(parse({"--disk", "0=" + image, "--expect", "0=size:512", "--expect=0=disk-id:0x00000000", "-r", "/dsp"}), "");
    // Values stay the text that was typed: 0x00000000 keeps its prefix and zeros, and 512 is not
    // turned into a number. The order is kept as well, which matters because the first failing pin
    // is the one reported.
    const std::vector<DiskPin> pins{{0, PinField::size, "512"}, {0, PinField::diskId, "0x00000000"}};
    EXPECT_EQ(options.pins, pins);
    // Each binding receives just the pins that name its disk, so disk 0 gets both and disk 1 none.
    EXPECT_EQ(diskBindingsOf(options)[0].pins, pins);
    EXPECT_TRUE(diskBindingsOf(options)[1].pins.empty());
    // Without --disk, a pin may name any of the machine's disks; it is checked once they are open.
    EXPECT_EQ(parse({"--expect", "2=serial:S3Z9NX0K", "--undo-list"}), "");
    // The outer parentheses stop the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(options.pins, (std::vector<DiskPin>{{2, PinField::serial, "S3Z9NX0K"}}));
}

TEST_F(ProgramOptionsTest, BadOptionsGiveOneLineNamingOptionAndProblem) {
    const std::string missing = (dir / "missing.img").string();
    const std::string directory = (dir / "subdir").string();
    // Another spelling of the image's path, which resolves only because subdir exists.
    const std::string dotted = (dir / "subdir" / ".." / "disk.img").string();
    const std::string link = (dir / "link.img").string();
    fs::create_symlink(image, link);
    const std::string hardLink = (dir / "hard.img").string();
    // A hard link is a second name for the same file with no link to resolve. Comparing paths,
    // even resolved ones, would take the two for different files.
    fs::create_hard_link(image, hardLink);
    // Geometry rows break one number at a time, so the expected word shows which of the three was
    // refused. Typed short, -J and -l are reported as --json and --list, while -d and -g keep
    // their short names. In -rx only the unknown letter is named, as -x. An earlier --help does
    // not end the parse: the --bogus behind it is still refused.
    const std::vector<BadCase> cases = {
        {{"--frobnicate"}, "--frobnicate", "unknown"},
        {{"--disk"}, "--disk", "N=PATH"},
        {{"--disk", "4=" + image}, "--disk 4=", "0, 1, 2 or 3"},
        {{"--disk", "-1=" + image}, "--disk -1=", "0, 1, 2 or 3"},
        {{"--disk", "x=" + image}, "--disk x=", "0, 1, 2 or 3"},
        {{"--disk", image}, "--disk", "N="},
        {{"--disk", "0="}, "--disk 0=", "empty"},
        {{"--disk", "0=" + missing}, "--disk 0=", "no such file"},
        {{"--disk", "0=" + directory}, "--disk 0=", "not a disk image file or block device"},
        {{"--disk", "0=/dev/null"}, "--disk 0=/dev/null", "not a disk image file or block device"},
        {{"--disk", "1=" + image, "--disk", "1=" + image}, "--disk 1=", "twice"},
        {{"--geometry", "0=0/16/63"}, "--geometry 0=0/16/63", "cylinders"},
        {{"--geometry", "0=1025/16/63"}, "--geometry 0=1025/16/63", "cylinders"},
        {{"--geometry", "0=100/0/63"}, "--geometry 0=100/0/63", "heads"},
        {{"--geometry", "0=100/256/63"}, "--geometry 0=100/256/63", "heads"},
        {{"--geometry", "0=100/16/0"}, "--geometry 0=100/16/0", "sectors"},
        {{"--geometry", "0=100/16/64"}, "--geometry 0=100/16/64", "sectors"},
        {{"--geometry", "0=100/16"}, "--geometry 0=100/16", "C/H/S"},
        {{"--geometry", "0=100/16/63/1"}, "--geometry 0=100/16/63/1", "C/H/S"},
        {{"--geometry", "0=a/16/63"}, "--geometry 0=a/16/63", "cylinders"},
        {{"--geometry", "0=+5/16/63"}, "--geometry 0=+5/16/63", "cylinders"},
        {{"--geometry", "5=100/16/63"}, "--geometry 5=100/16/63", "0, 1, 2 or 3"},
        {{"--geometry", "0=1/1/1", "--geometry", "0=2/2/2"}, "--geometry 0=2/2/2", "two geometries"},
        {{"--geometry"}, "--geometry", "N=C/H/S"},
        {{"--read-only=yes"}, "--read-only=yes", "no value"},
        {{"--help", "--bogus"}, "--bogus", "unknown"},
        // One file or device under two disk numbers, by any path that reaches it.
        {{"--disk", "0=" + image, "--disk", "2=" + image}, "--disk 2=", "same file or device as disk 0"},
        {{"--disk", "1=" + image, "--disk", "3=" + dotted}, "--disk 3=", "same file or device as disk 1"},
        {{"--disk", "0=" + link, "--disk", "1=" + image}, "--disk 1=", "same file or device as disk 0"},
        {{"--disk", "0=" + image, "--disk", "1=" + hardLink}, "--disk 1=", "same file or device as disk 0"},
        // Once disks are bound, a geometry names one of them.
        {{"--disk", "0=" + image, "--geometry", "1=100/16/63"}, "--geometry 1=100/16/63", "not bound"},
        {{"--geometry", "2=100/16/63", "--disk", "0=" + image}, "--geometry 2=100/16/63", "not bound"},
        {{"--list=all"}, "--list=all", "no value"},
        {{"--list", "/dsp", "/dsk:0"}, "--list", "no command"},
        // A first word that begins with - is an option, never a command.
        {{"-x"}, "-x", "unknown"},
        {{"-"}, "-", "unknown"},
        {{"-rx", "/dsp"}, "-x", "unknown"},
        {{"-H"}, "-H", "unknown"},
        {{"-d"}, "-d", "N=PATH"},
        {{"-g"}, "-g", "N=C/H/S"},
        {{"-d", "7=" + image}, "-d 7=", "0, 1, 2 or 3"},
        {{"--color=sometimes"}, "--color=sometimes", "auto, always or never"},
        {{"--json"}, "--json", "not with the menus"},
        {{"-J", "/ept", "/dsk:0"}, "--json", "editor"},
        {{"--json", "--undo"}, "--json", "--list or a command"},
        {{"--json", "--repair-gpt", "0"}, "--json", "--list or a command"},
        {{"--repair-gpt", "4"}, "--repair-gpt 4", "0, 1, 2 or 3"},
        {{"--repair-gpt", "x"}, "--repair-gpt x", "0, 1, 2 or 3"},
        {{"--repair-gpt"}, "--repair-gpt", "expected N"},
        {{"--disk", "0=" + image, "--repair-gpt", "1"}, "--repair-gpt 1", "not bound"},
        {{"--disk", "0=" + image, "--repair-gpt", "0", "/dsp"}, "--repair-gpt", "no command"},
        {{"--disk", "0=" + image, "--repair-gpt", "0", "--undo"}, "--repair-gpt", "--undo"},
        // A pin names a disk, a field it knows and a value the field can hold.
        {{"--expect"}, "--expect", "N=FIELD:VALUE"},
        {{"--expect", "0=colour:blue"}, "--expect 0=colour:blue", "unknown field 'colour'"},
        {{"--expect", "4=size:512"}, "--expect 4=size:512", "0, 1, 2 or 3"},
        {{"--expect", "size:512"}, "--expect size:512", "N="},
        {{"--expect", "0=512"}, "--expect 0=512", "FIELD:VALUE"},
        {{"--expect", "0=size:1e6"}, "--expect 0=size:1e6", "decimal"},
        {{"--expect=0=disk-id:abc"}, "--expect 0=disk-id:abc", "8 hex digits"},
        {{"--expect", "0=gpt-guid:nope"}, "--expect 0=gpt-guid:nope", "XXXXXXXX-XXXX"},
        {{"--expect", "0=serial:"}, "--expect 0=serial:", "empty"},
        {{"--disk", "0=" + image, "--expect", "1=size:512"}, "--expect 1=size:512", "not bound"},
        {{"--expect", "3=serial:X", "--disk", "0=" + image, "/dsp"}, "--expect 3=serial:X", "not bound"},
        // An option typed after the command would be text the command ignores: a dry run
        // that writes.
        {{"--disk", "0=" + image, "/wpe", "/dsk:0", "-n"}, "-n", "options come before the command"},
        {{"--disk", "0=" + image, "/wpe", "/dsk:0", "--read-only"}, "--read-only", "options come before the command"},
        {{"--disk", "0=" + image, "/bck", "-rn", "/dsk:0"}, "-rn", "options come before the command"},
        {{"/dsp", "--disk=0=" + image}, "--disk=0=", "options come before the command"},
        // One mode a run: a second one, or the same twice, would be left undone.
        {{"--disk", "0=" + image, "--list", "--undo"}, "--list", "--undo do not go together"},
        {{"--disk", "0=" + image, "--undo-list", "-l"}, "--list", "--undo-list do not go together"},
        {{"--disk", "0=" + image, "--repair-gpt", "0", "--repair-gpt", "0"}, "--repair-gpt", "twice"},
        {{"--disk", "0=" + image, "--list", "--list"}, "--list", "twice"},
    };
    for (const auto& c : cases) {
        const std::string line = parse(c.args);
        // An accepted command line gives an empty string, which contains neither fragment, so a
        // row that is no longer refused fails both of these checks.
        EXPECT_NE(line.find(c.mustName), std::string::npos) << line;
        EXPECT_NE(line.find(c.mustExplain), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

} // namespace
} // namespace vardock

namespace vardock {
namespace {

// A word after --undo, or the text after its =, names the journal. Without either the journal
// stays empty, which is accepted.
TEST_F(ProgramOptionsTest, UndoOptions) {
    const struct {
        std::vector<std::string> words;
        ProgramOptions::Request request;
        std::string journal;
        bool force;
        bool noUndo;
    } cases[] = {
        {{"--undo"}, ProgramOptions::Request::undo, "", false, false},
        {{"--undo", "j.undo"}, ProgramOptions::Request::undo, "j.undo", false, false},
        {{"--undo=/x/j.undo", "--force"}, ProgramOptions::Request::undo, "/x/j.undo", true, false},
        {{"-f", "--undo", "/x/j.undo"}, ProgramOptions::Request::undo, "/x/j.undo", true, false},
        {{"--undo-list"}, ProgramOptions::Request::undoList, "", false, false},
        {{"--no-undo", "/WPE"}, ProgramOptions::Request::run, "", false, true},
    };
    for (const auto& c : cases) {
        // The disk binding goes in front because a case may end with a command, as --no-undo /WPE
        // does, and options are refused after one.
        std::vector<std::string> words = {"--disk", "0=" + image};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ASSERT_EQ(parse(words), "");
        EXPECT_EQ(options.request, c.request);
        EXPECT_EQ(options.undoJournal, c.journal);
        // Cases that set force are followed by cases that do not, so a value left over from an
        // earlier parse would show up here.
        EXPECT_EQ(options.force, c.force);
        EXPECT_EQ(options.noUndo, c.noUndo);
        // The journal's name must be taken out of the words and not also remain in the tail, where
        // it would look like a command.
        if (c.request == ProgramOptions::Request::undo) {
            EXPECT_EQ(options.commandTail, "");
        }
    }
    // These lines are compared whole. Without =, both words are candidates for the one journal, so
    // a and b are listed; with =a the journal is settled and only b is in excess.
    EXPECT_EQ(parse({"--undo", "a", "b"}), "vardock: --undo: takes one journal, not: a b");
    EXPECT_EQ(parse({"--undo=a", "b"}), "vardock: --undo: takes one journal, not: b");
    // An = with nothing behind it is refused, unlike a bare --undo.
    EXPECT_EQ(parse({"--undo="}), "vardock: --undo=: expected the journal after =");
    EXPECT_EQ(parse({"--undo-list", "--undo"}), "vardock: --undo: and --undo-list do not go together");
}

} // namespace
} // namespace vardock
