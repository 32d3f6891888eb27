// Every run that writes a disk keeps a journal of the old sectors, and --undo takes the run
// back: byte for byte, refusing a different disk and sectors written since.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace vardock::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t imageSectors = 2048;

// An MBR with boot code bytes, one FAT32 partition (entry 1) and 55h AAh.
std::string mbrWithPartition() {
    std::string mbr = fillerMbr('\x5A');
    const unsigned char entry[16] = {0x80, 1, 1, 0, 0x0C, 254, 63, 0, 63, 0, 0, 0, 0xC1, 7, 0, 0};
    mbr.replace(446, 16, reinterpret_cast<const char*>(entry), 16);
    return mbr;
}

// Every sector of track 0 past the spare sectors (2-10) and beyond holds bytes of its own.
void fillImage(Workspace& ws, const std::string& name) {
    ws.makeImage(name, imageSectors, mbrWithPartition());
    for (std::uint64_t s = 10; s < 80; ++s) ws.writeSector(name, s, std::string(512, static_cast<char>('A' + s % 50)));
}

// The journals of the directory, oldest first (not the file made ahead for the next run).
std::vector<fs::path> journalsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".undo") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Undo : public ::testing::Test {
protected:
    Undo() { fillImage(ws, "disk.img"); }
    Outcome vardock(std::vector<std::string> words, const std::string& input = {}) {
        words.insert(words.begin(), {"--disk", "0=disk.img"});
        return ws.run(words, input);
    }
    std::string image() const { return ws.readFile("disk.img"); }
    Workspace ws;
};

struct Case {
    const char* name;
    std::vector<std::string> prepare;  // a command run first, if any
    std::vector<std::string> command;
    std::string keys;
    std::uint64_t scribbled = 0;  // sectors from the MBR on that the restore has to change
};

TEST_F(Undo, EveryKindOfWriteIsTakenBackByteForByte) {
    const Case cases[] = {
        {"WPE", {}, {"/WPE", "/DSK:0"}, ""},
        {"RST", {"/BCK", "/DSK:0", "/SEC:10"}, {"/RST", "/DSK:0", "/SEC:10"}, "", 1},
        {"RT0", {"/ST0", "/DSK:0", "/FIL:TRACK0"}, {"/RT0", "/DSK:0", "/FIL:TRACK0"}, "", 63},
        {"WT0", {}, {"/WT0", "/DSK:0"}, ""},
        {"PTM", {}, {"/PTM:H1", "/DSK:0"}, ""},
        {"EPT S", {}, {"/EPT", "/DSK:0"}, "BS"},
        {"menu item 1", {}, {}, "1\r\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillImage(ws, "disk.img");
        if (!c.prepare.empty()) {
            ASSERT_EQ(vardock(c.prepare).exitCode, 0);
            // What the restore has to change: sectors that are not the saved ones.
            for (std::uint64_t s = 0; s < c.scribbled; ++s) ws.writeSector("disk.img", s, std::string(512, static_cast<char>(s + 1)));
        }
        const std::string before = image();
        const Outcome run = vardock(c.command, c.keys);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_NE(image(), before) << "the command changed nothing to take back";
        const Outcome undo = vardock({"--undo"});
        EXPECT_EQ(undo.exitCode, 0) << undo.err;
        EXPECT_EQ(image(), before);
        EXPECT_NE(undo.out.find("Took back "), std::string::npos) << undo.out;
    }
}

TEST_F(Undo, ASectorWrittenSinceRefusesTheUndoUnlessForced) {
    for (const char* force : {"--force", "-f"}) {
        SCOPED_TRACE(force);
        fillImage(ws, "disk.img");
        const std::string before = image();
        ASSERT_EQ(vardock({"/WT0", "/DSK:0"}).exitCode, 0);
        ws.writeSector("disk.img", 30, std::string(512, 'X'));
        const std::string changed = image();
        const Outcome refused = vardock({"--undo"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("written since the run: disk 0 (disk.img) sector 30;"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos);
        EXPECT_EQ(image(), changed) << "a refused undo writes nothing";
        const Outcome forced = vardock({force, "--undo"});
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
        EXPECT_EQ(image(), before);
    }
}

TEST_F(Undo, ADifferentDiskIsRefused) {
    ws.writeFile("other.img", ws.readFile("disk.img"));
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    const std::string other = ws.readFile("other.img");
    const std::string journal = journalsIn(ws.undoDir()).back().string();
    for (const auto& words : {std::vector<std::string>{"--disk", "0=other.img", "--undo"},
                              std::vector<std::string>{"--disk", "0=other.img", "--undo", journal}}) {
        const Outcome o = ws.run(words);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.err.find("disk 0 (other.img) is not the disk that the run wrote, disk.img: a different file"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(ws.readFile("other.img"), other);
    }
    // The journal finds its disk under any number and path.
    const Outcome moved = ws.run({"--disk", "2=./disk.img", "--disk", "0=other.img", "--undo", journal});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
}

// A command whose writes change no byte writes nothing: no journal, no lock, no warning.
TEST_F(Undo, AWriteThatChangesNoByteKeepsNoJournal) {
    const std::string before = image();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"/SIG", "/DSK:0"}, std::vector<std::string>{"/PTM:A1", "/DSK:0"}}) {
        const Outcome o = vardock(command);
        EXPECT_EQ(o.err, "") << command[0];
    }
    EXPECT_EQ(image(), before);
    EXPECT_TRUE(journalsIn(ws.undoDir()).empty()) << journalsIn(ws.undoDir()).front();
}

TEST_F(Undo, NoJournalNoWrite) {
    ws.writeFile("a-file", "");
    const std::string before = image();
    ws.environment["VARDOCK_UNDO_DIR"] = ws.path("a-file").string() + "/undo";
    const Outcome o = vardock({"/WPE", "/DSK:0"});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_NE(o.out.find("-! Could not read/write selected disk (RC=3)"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("no undo journal, so the disk is not written: cannot make the directory"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("--no-undo"), std::string::npos);
    EXPECT_NE(o.err.find("VARDOCK_UNDO_DIR"), std::string::npos);
    EXPECT_EQ(image(), before);

    ws.environment["VARDOCK_UNDO_DIR"] = std::nullopt;
    ws.environment["XDG_STATE_HOME"] = std::nullopt;
    ws.environment["HOME"] = std::nullopt;
    const Outcome homeless = vardock({"/WT0", "/DSK:0"});
    EXPECT_EQ(homeless.exitCode, 3);
    EXPECT_NE(homeless.err.find("no home directory"), std::string::npos) << homeless.err;
    EXPECT_EQ(image(), before);

    // Without a journal the disk is written, and nothing is kept.
    const Outcome unjournalled = vardock({"--no-undo", "/WPE", "/DSK:0"});
    EXPECT_EQ(unjournalled.exitCode, 0) << unjournalled.err;
    EXPECT_NE(image(), before);
}

TEST_F(Undo, TheJournalsPlaceModesAndKeeping) {
    const fs::path state = ws.path("state");
    ws.environment["VARDOCK_UNDO_DIR"] = std::nullopt;
    ws.environment["XDG_STATE_HOME"] = state.string();
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    const fs::path dir = state / "vardock" / "undo";
    ASSERT_EQ(journalsIn(dir).size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(journalsIn(dir)[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Runs that write nothing make no journal: a display, read-only, or without a journal.
    ws.environment["XDG_STATE_HOME"] = std::nullopt;
    ws.environment["HOME"] = ws.path("home").string();
    EXPECT_EQ(vardock({"/DSP", "/DSK:0"}).exitCode, 0);
    EXPECT_EQ(ws.run({"--read-only", "--disk", "0=disk.img", "/WPE", "/DSK:0"}).exitCode, 3);
    EXPECT_EQ(vardock({"--no-undo", "/SIG", "/DSK:0"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(ws.path("home")));

    // The newest 100 are kept: of the first journal, 105 older ones (written three hours ago)
    // and the new one, the 7 oldest go.
    ws.environment["VARDOCK_UNDO_DIR"] = dir.string();
    const auto threeHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(3);
    for (int i = 0; i < 105; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "vardock-20000101-000000.%06d-0000001.undo", i);
        ws.writeFile(fs::relative(dir / name, ws.dir()).string(), "old");
        fs::last_write_time(dir / name, threeHoursAgo + std::chrono::seconds(i));
    }
    ASSERT_EQ(vardock({"/WT0", "/DSK:0"}).exitCode, 0);
    const auto kept = journalsIn(dir);
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front().filename(), "vardock-20000101-000000.000007-0000001.undo");

    // A clock set back: 100 journals named after now, written two hours ago. The runs keep each
    // other's journals, and the oldest by time go.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 100; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "vardock-20991231-000000.%06d-0000001.undo", i);
        ws.writeFile(fs::relative(dir / name, ws.dir()).string(), "later");
        fs::last_write_time(dir / name, threeHoursAgo + std::chrono::seconds(i));
    }
    // Both runs change the wiped MBR (a write that changes no byte keeps no journal).
    ASSERT_EQ(vardock({"/SIG", "/DSK:0"}).exitCode, 0);
    const fs::path first = journalsIn(dir).front();
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    const auto afterClockBack = journalsIn(dir);
    ASSERT_EQ(afterClockBack.size(), 100u);
    EXPECT_TRUE(fs::exists(first)) << "the run before was pruned";
    EXPECT_EQ(afterClockBack[2].filename(), "vardock-20991231-000000.000002-0000001.undo");
}

TEST_F(Undo, ADamagedOrNewerJournalIsRefusedWithAClearLine) {
    const std::string before = image();
    ASSERT_EQ(vardock({"/WT0", "/DSK:0"}).exitCode, 0);
    const fs::path journal = journalsIn(ws.undoDir()).back();
    const std::string good = ws.readFile(fs::relative(journal, ws.dir()).string());
    const std::string after = image();

    // The one batch damaged, the end of the run after it: nothing is left to take back.
    std::string damaged = good;
    damaged[2000] = static_cast<char>(damaged[2000] ^ 1);
    ws.writeFile(fs::relative(journal, ws.dir()).string(), damaged);
    for (const char* force : {"--no-undo", "--force"}) {
        const Outcome o = vardock({force, "--undo", journal.string()});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.err.find(journal.string() + ": no disk record was committed, so it applies to no disk"), std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("; nothing was written"), std::string::npos) << o.err;
        EXPECT_EQ(image(), after);
    }
    // Unnamed, the damaged journal is passed over, said so, and an older one is not taken.
    const Outcome unnamed = vardock({"--undo"});
    EXPECT_EQ(unnamed.exitCode, 1);
    EXPECT_NE(unnamed.err.find("skipped " + journal.string() + ": a damaged record"), std::string::npos) << unnamed.err;
    const Outcome listed = vardock({"--undo-list"});
    EXPECT_NE(listed.out.find("  0 sectors  applies to no disk, run interrupted, damaged after byte "), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(", 0 batches usable  disks   vardock"), std::string::npos) << listed.out;

    std::string newer = good;
    newer[8] = 9;  // the major version; the minor stays this program's
    newer[10] = 0;
    ws.writeFile(fs::relative(journal, ws.dir()).string(), newer);
    const Outcome n = vardock({"--undo", journal.filename().string()});
    EXPECT_EQ(n.exitCode, 1);
    EXPECT_NE(n.err.find("journal format 9.0 is newer than this Vardock reads (1.x)"), std::string::npos) << n.err;
    EXPECT_NE(vardock({"--undo-list"}).out.find("unreadable: journal format 9.0"), std::string::npos);

    ws.writeFile(fs::relative(journal, ws.dir()).string(), good);
    EXPECT_EQ(vardock({"--undo", journal.filename().string()}).exitCode, 0);
    EXPECT_EQ(image(), before);
}

// Where each record of a journal starts, and its type, past the header.
std::vector<std::pair<std::size_t, int>> recordsOf(const std::string& journal) {
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(journal[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::vector<std::pair<std::size_t, int>> records;
    for (std::size_t at = u32(12); at + 9 <= journal.size(); at += 9 + u32(at)) {
        records.emplace_back(at, static_cast<std::uint8_t>(journal[at + 4]));
    }
    return records;
}

// A journal proves which disks it is for, and a batch that does not read back costs no more
// than itself: a crash that tore the last batch leaves the batches before it to take back; a
// batch damaged before later ones is taken back only with --force.
TEST_F(Undo, TheVerifiedBatchesOfADamagedJournalAreTakenBack) {
    ws.makeImage("disk.img", imageSectors, mbrWithPartition());
    const std::string blank = image();
    // Three backups into spare sectors from the menu: one batch each.
    ASSERT_EQ(vardock({}, "1\r\r1\r\r1\r\r").exitCode, 0);
    const std::string backedUp = image();
    const fs::path journal = journalsIn(ws.undoDir()).back();
    const std::string name = fs::relative(journal, ws.dir()).string();
    const std::string good = ws.readFile(name);
    std::vector<std::size_t> sectors;   // the sector records, one per batch
    std::vector<std::uint64_t> written;  // the spare sector that each batch wrote
    for (const auto& [at, type] : recordsOf(good)) {
        if (type != 2) continue;
        sectors.push_back(at);
        written.push_back(static_cast<std::uint8_t>(good[at + 6]));
    }
    ASSERT_EQ(sectors.size(), 3u);
    for (std::uint64_t s : written) ASSERT_NE(blank.substr(s * 512, 512), backedUp.substr(s * 512, 512));
    const std::size_t lastCommitEnd = good.size() - 13;  // before the end of the run

    // Torn: a page of the last batch never reached the disk, nor did the end of the run.
    std::string torn = good.substr(0, lastCommitEnd);
    std::fill_n(torn.begin() + static_cast<std::ptrdiff_t>(sectors[2]), 300, '\0');
    ws.writeFile(name, torn);
    const Outcome list = vardock({"--undo-list"});
    EXPECT_NE(list.out.find("  2 sectors  applies, run interrupted, damaged after byte " + std::to_string(sectors[2]) +
                            ", 2 batches usable  disks 0=disk.img"),
              std::string::npos)
        << list.out;
    const Outcome tornUndo = vardock({"--undo"});
    EXPECT_EQ(tornUndo.exitCode, 0) << tornUndo.err;
    EXPECT_NE(tornUndo.err.find(journal.string() + ": a damaged record at byte " + std::to_string(sectors[2])),
              std::string::npos)
        << tornUndo.err;
    EXPECT_NE(tornUndo.err.find("2 batches usable): its last batch was cut short and is passed over"), std::string::npos)
        << tornUndo.err;
    EXPECT_NE(tornUndo.out.find("2 sectors put back"), std::string::npos) << tornUndo.out;
    for (std::uint64_t s : written) {
        EXPECT_EQ(ws.readSector("disk.img", s), (s == written[2] ? backedUp : blank).substr(s * 512, 512)) << "sector " << s;
    }

    // Holed: the middle batch damaged, the last one and the end of the run after it.
    ws.writeFile("disk.img", backedUp);
    std::string holed = good;
    std::fill_n(holed.begin() + static_cast<std::ptrdiff_t>(sectors[1]), 300, '\0');
    ws.writeFile(name, holed);
    const Outcome refused = vardock({"--undo", journal.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("and later records follow it (damaged after byte " + std::to_string(sectors[1]) +
                               ", 1 batch usable); nothing was written (--force"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(image(), backedUp);
    const Outcome forced = vardock({"--force", "--undo", journal.string()});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(forced.err.find("1 batch usable): the batches before the damage are taken back, as --force asks"),
              std::string::npos)
        << forced.err;
    for (std::uint64_t s : written) {
        EXPECT_EQ(ws.readSector("disk.img", s), (s == written[0] ? blank : backedUp).substr(s * 512, 512)) << "sector " << s;
    }
}

// A journal cut after its header holds no disk: it is nobody's newest journal.
TEST_F(Undo, AJournalWithoutACommittedDiskAppliesToNoDisk) {
    const std::string before = image();
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    const std::string wiped = ws.readFile(fs::relative(journalsIn(ws.undoDir()).back(), ws.dir()).string());
    const std::size_t headerLength = static_cast<std::uint8_t>(wiped[12]) | static_cast<std::uint8_t>(wiped[13]) << 8;
    const fs::path empty = ws.undoDir() / "vardock-20991231-000000.000000-0000001.undo";
    ws.writeFile(fs::relative(empty, ws.dir()).string(), wiped.substr(0, headerLength));

    const Outcome named = vardock({"--undo", empty.string()});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_NE(named.err.find("no disk record was committed, so it applies to no disk; nothing was written"), std::string::npos)
        << named.err;
    EXPECT_NE(vardock({"--undo-list"}).out.find("  0 sectors  applies to no disk, run interrupted  disks "),
              std::string::npos);
    const Outcome newest = vardock({"--undo"});
    EXPECT_EQ(newest.exitCode, 0) << newest.err;
    EXPECT_NE(newest.out.find("1 sector put back"), std::string::npos) << newest.out;
    EXPECT_EQ(image(), before);
}

TEST_F(Undo, TheListShowsEachRunNewestFirstAndWhetherItApplies) {
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    ASSERT_EQ(vardock({"/SIG", "/DSK:0"}).exitCode, 0);
    Outcome list = vardock({"--undo-list"});
    EXPECT_EQ(list.exitCode, 0);
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 2u) << list.out;
    EXPECT_NE(lines[0].find("  1 sector  applies  disks 0=disk.img  vardock --disk 0=disk.img /SIG /DSK:0"), std::string::npos)
        << lines[0];
    // The signature changed the wiped MBR: the wipe no longer applies.
    EXPECT_NE(lines[1].find("  1 sector  changed since  disks 0=disk.img  vardock --disk 0=disk.img /WPE /DSK:0"),
              std::string::npos)
        << lines[1];
    ASSERT_EQ(vardock({"--undo"}).exitCode, 0);
    lines = vardock({"--undo-list"}).lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("  applies  disks 0=disk.img  vardock --disk 0=disk.img --undo"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("  taken back  "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("  applies  "), std::string::npos) << lines[2];
    // An undo is a run like any other: taking it back writes the signature again.
    ASSERT_EQ(vardock({"--undo"}).exitCode, 0);
    EXPECT_EQ(ws.readSector("disk.img", 0).substr(510), "\x55\xAA");
    EXPECT_EQ(ws.readSector("disk.img", 0).substr(0, 510), std::string(510, '\0'));
}

TEST_F(Undo, BadOptions) {
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--undo", "a", "b"}, "vardock: --undo: takes one journal, not: a b\n"},
        {{"--undo", "--undo-list"}, "vardock: --undo: and --undo-list do not go together\n"},
        {{"--undo-list", "/WPE"}, "vardock: --undo-list: takes no command: /WPE\n"},
        {{"--no-undo=1", "/WPE"}, "vardock: --no-undo=1: this option takes no value\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = vardock(c.words);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, c.error);
    }
    const Outcome none = vardock({"--undo", "no-such.undo"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("cannot read"), std::string::npos) << none.err;
}

} // namespace
} // namespace vardock::e2e

namespace vardock::e2e {
namespace {

// A journal is written into a file made ahead by an earlier run and then renamed; after a
// crash it may still bear the name it was made under, and it is found there.
TEST_F(Undo, AJournalUnderTheNameOfAFileMadeAheadIsFound) {
    const std::string before = image();
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    ASSERT_EQ(vardock({"/SIG", "/DSK:0"}).exitCode, 0);
    std::vector<fs::path> spares;
    for (const auto& entry : fs::directory_iterator(ws.undoDir())) {
        if (entry.path().extension() == ".spare") spares.push_back(entry.path());
    }
    ASSERT_EQ(spares.size(), 1u) << "one file is made ahead for the next run";
    EXPECT_EQ(fs::file_size(spares[0]), 65536u);
    const fs::path newest = journalsIn(ws.undoDir()).back();
    fs::rename(newest, newest.parent_path() / (newest.stem().string() + ".spare"));
    const Outcome list = vardock({"--undo-list"});
    EXPECT_NE(list.out.find(newest.stem().string() + ".spare  1 sector  applies"), std::string::npos) << list.out;
    ASSERT_EQ(vardock({"--undo"}).exitCode, 0);
    ASSERT_EQ(vardock({"--undo", journalsIn(ws.undoDir()).front().string()}).exitCode, 0);
    EXPECT_EQ(image(), before);
}

} // namespace
} // namespace vardock::e2e

namespace vardock::e2e {
namespace {

// A file named like a journal is read as a stream: 3 GiB of holes, after a journal's records or
// alone, is refused from its size and its first bytes, and the journals beside it are listed
// and taken back as ever.
TEST_F(Undo, AHugeSparseFileNamedLikeAJournalIsRefusedUnread) {
    const std::string before = image();
    ASSERT_EQ(vardock({"/WPE", "/DSK:0"}).exitCode, 0);
    const fs::path real = journalsIn(ws.undoDir()).back();
    const std::string records = ws.readFile(fs::relative(real, ws.dir()).string());
    const std::uintmax_t threeGiB = 3ULL << 30;
    const fs::path behind = ws.undoDir() / "vardock-20991231-000000.000000-0000001.undo";
    const fs::path holes = ws.undoDir() / "vardock-20991231-000000.000000-0000002.undo";
    ws.writeFile(fs::relative(behind, ws.dir()).string(), records);
    fs::resize_file(behind, threeGiB);
    ws.writeFile(fs::relative(holes, ws.dir()).string(), "");
    fs::resize_file(holes, threeGiB);

    const Outcome list = vardock({"--undo-list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    const auto lines = list.lines();
    ASSERT_EQ(lines.size(), 3u) << list.out;
    EXPECT_EQ(lines[0], holes.filename().string() + "  unreadable: not a Vardock undo journal");
    EXPECT_EQ(lines[1], behind.filename().string() + "  unreadable: longer than its records: " +
                            std::to_string(threeGiB - records.size()) + " bytes after byte " + std::to_string(records.size()));
    EXPECT_NE(lines[2].find(real.filename().string() + "  1 sector  applies"), std::string::npos) << lines[2];

    const Outcome undo = vardock({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_NE(undo.err.find("skipped " + behind.string() + ": longer than its records"), std::string::npos) << undo.err;
    EXPECT_EQ(image(), before);
}

} // namespace
} // namespace vardock::e2e
