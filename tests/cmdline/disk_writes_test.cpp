// Which commands hold their disks for writing, and that nothing stays held once a command ends.
#include "cmdline/commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/program.h"
#include "menu/menus.h"
#include "support/holding_disks.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::HoldingDisks;
using testing::TestRig;

struct WriteCase {
    const char* commandLine;
    std::vector<int> held;  // the disks held before the command's first access, in order
};

// Disks 0 and 1, each with an MBR, a backup in sector 5 and in MBR_BACK.12x, and a track 0
// image TRACK.12x.
void prepare(HoldingDisks& disks, TestRig& rig) {
    for (int disk = 0; disk < 2; ++disk) {
        // Disk 0 is drive 128 and disk 1 is drive 129. The drive number is also the extension of
        // the disk's files, so /FIL:TRACK on disk 0 finds TRACK.128.
        const auto drive = static_cast<std::uint8_t>(128 + disk);
        disks.addDisk(disk);
        disks.setSector(disk, 1, testing::sampleImage());
        testing::putBackupSector(disks, disk, 5, testing::sampleImage());
        testing::putBackupFile(rig.files, "MBR_BACK." + std::to_string(drive), Drive{drive}, testing::sampleImage());
        rig.files.files["TRACK." + std::to_string(drive)] = std::string(63 * 512, '\0');
    }
}

// The shell is a separate argument so that a test can pass its own in place of the rig's;
// everything else but the disks comes from the rig.
Services servicesOf(HoldingDisks& disks, TestRig& rig, Shell& shell) {
    return Services{disks, rig.files, rig.screen, rig.keyboard, rig.clock, shell};
}

TEST(DiskWrites, ACommandThatRewritesItsDiskHoldsItBeforeItsFirstRead) {
    const WriteCase cases[] = {
        {"/WPE /DSK:0", {0}},
        {"/PTM:A1 /DSK:1", {1}},
        {"/BPT /DSK:0 /SEC:5", {0}},
        {"/RST /DSK:0 /FIL:MBR_BACK", {0}},
        {"/RVB /DSK:1 /SEC:5", {1}},
        {"/SIG /DSK:0", {0}},
        {"/BCK /DSK:1 /SEC:7", {1}},
        {"/CLR /DSK:A", {0, 1}},
        {"/RT0 /DSK:0 /FIL:TRACK", {0}},
        {"/WT0 /DSK:1", {1}},
        {"/CT0 /DSK:0", {0}},
    };
    for (const WriteCase& c : cases) {
        TestRig rig;
        HoldingDisks disks;
        prepare(disks, rig);
        Services platform = servicesOf(disks, rig, rig.shell);
        runProgram(platform, c.commandLine);
        // The vectors must match exactly: a disk begun twice, a disk too many or the order 1, 0
        // for /DSK:A would fail.
        EXPECT_EQ(disks.writingBegun, c.held) << c.commandLine;
        // Without a write the row would prove nothing about a command that rewrites its disk.
        EXPECT_FALSE(disks.writes().empty()) << c.commandLine;
        // After the start-up probe of disks 0 to 3, every access is to a held disk.
        const auto& log = disks.log();
        // heldAtCall runs parallel to the log, one entry for each access. The probe takes the
        // first diskCount entries, one for each disk, and is made before anything is held, so the
        // check starts behind it.
        for (std::size_t k = diskCount; k < log.size(); ++k) {
            EXPECT_TRUE(disks.heldAtCall[k]) << c.commandLine << ": disk " << log[k].disk << " LBA " << log[k].lba;
        }
        EXPECT_TRUE(disks.held.empty()) << c.commandLine;
        EXPECT_EQ(disks.commandsEnded, 1) << c.commandLine;
    }
}

TEST(DiskWrites, ACommandThatOnlyReadsHoldsNothing) {
    // Besides plain readers, the rows hold writing commands that are sent to a file by /FIL, /WPE
    // without a disk, and the editor with no key typed for it. None of them may hold or write a
    // disk.
    for (const char* commandLine :
         {"/DSP /DSK:0", "/DMP /DSK:0", "/VFY /DSK:0 /SEC:5", "/CHK /DSK:A", "/LST /DSK:A", "/VT0 /DSK:0 /FIL:TRACK",
          "/DT0 /DSK:0", "/ST0 /DSK:A /FIL:SAVED", "/NEW /DSK:0 /FIL:BLANK", "/BCK /DSK:0 /FIL",
          "/WPE /DSK:0 /FIL", "/PTM:A1 /DSK:1 /FIL", "/EPT /DSK:0", "/WPE", "/?"}) {
        TestRig rig;
        HoldingDisks disks;
        prepare(disks, rig);
        Services platform = servicesOf(disks, rig, rig.shell);
        runProgram(platform, commandLine);
        EXPECT_TRUE(disks.writingBegun.empty()) << commandLine;
        EXPECT_TRUE(disks.writes().empty()) << commandLine;
        // Here the start-up probe is included, since no access at all may find its disk held.
        for (bool held : disks.heldAtCall) EXPECT_FALSE(held) << commandLine;
        EXPECT_EQ(disks.commandsEnded, 1) << commandLine;
    }
}

TEST(DiskWrites, TheEditorWritesOnlyAfterSaveAndGivesTheDiskBackAtTheEnd) {
    TestRig rig("/EPT /DSK:0");
    HoldingDisks disks;
    prepare(disks, rig);
    rig.keyboard.type("S");
    bool heldWhileEditing = false;
    // Called before a key is taken. The || keeps a true once it is set, so a disk held at one key
    // and given back by the next is still noticed.
    rig.keyboard.beforeKey = [&] { heldWhileEditing = heldWhileEditing || !disks.held.empty(); };
    Services platform = servicesOf(disks, rig, rig.shell);
    runProgram(platform, "/EPT /DSK:0");
    EXPECT_FALSE(heldWhileEditing);
    // The save is not entered in writingBegun, unlike the commands that hold their disk from the
    // start. That the disk was held for it shows in heldAtCall, whose last entry belongs to the
    // last access.
    EXPECT_TRUE(disks.writingBegun.empty());
    ASSERT_EQ(disks.writes().size(), 1u);
    EXPECT_TRUE(disks.heldAtCall.back());
    EXPECT_TRUE(disks.held.empty());
    EXPECT_EQ(disks.commandsEnded, 1);
}

// A shell that notes whether a disk was held while the command ran.
class WatchingShell : public Shell {
public:
    // Keeps a reference, so the disks must outlive the shell; the test below declares them first.
    explicit WatchingShell(const HoldingDisks& disks) : disks(disks) {}
    int run(const std::string&) override {
        ++commands;
        heldWhileRunning = heldWhileRunning || !disks.held.empty();
        return 0;
    }
    int commands = 0;
    bool heldWhileRunning = false;

private:
    const HoldingDisks& disks;
};

TEST(DiskWrites, NothingIsHeldWhileTheMenusWaitForAKeyOrAnotherProgramRuns) {
    TestRig rig("");
    HoldingDisks disks;
    prepare(disks, rig);
    WatchingShell shell(disks);
    // A writing command typed at the menu, its return key, a >command, its return key, Esc.
    rig.keyboard.type("/wpe /dsk:0\r \r>true\r \r");
    int keysWhileHeld = 0;
    rig.keyboard.beforeKey = [&] { keysWhileHeld += disks.held.empty() ? 0 : 1; };
    Services platform = servicesOf(disks, rig, shell);
    runProgram(platform, "");
    // The command typed at the menu began writing on disk 0 once, and neither the menus nor the >
    // command began it again.
    EXPECT_EQ(disks.writingBegun, std::vector<int>{0});
    EXPECT_FALSE(disks.writes().empty());
    EXPECT_EQ(keysWhileHeld, 0);
    // Shows that the shell was really called; otherwise heldWhileRunning would be false for want
    // of a run.
    EXPECT_EQ(shell.commands, 1);
    EXPECT_FALSE(shell.heldWhileRunning);
}

} // namespace
} // namespace vardock
