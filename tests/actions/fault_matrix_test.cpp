// Every disk call and every file operation of every action, failed one at a time: the run never
// crashes, ends with a level its action names for that kind of failure, and writes nothing after
// a failed read where the disk must stay untouched.
#include <gtest/gtest.h>

#include <set>

#include "app/program.h"
#include "core/exit.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::storedForm;
using testing::TestRig;
using Operation = testing::FakeFiles::Operation;

// An MBR with a boot code filler, a disk signature and one visible FAT partition in entry 1.
std::string fatEntryMbr() {
    std::string mbr(512, '\0');
    for (int i = 0; i < 440; ++i) mbr[static_cast<std::size_t>(i)] = static_cast<char>(0x90 + i % 7);
    mbr.replace(440, 4, "\x12\x34\x56\x78");
    mbr.replace(446, 16, std::string("\x00\x01\x01\x00\x06\x0F\x3F\x81\x3F\x00\x00\x00\xB0\xFF\x01\x00", 16));
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

// A track of 17 sectors, a backup in sector 5, the backup file and a track image beside it.
void prepare(TestRig& rig) {
    rig.disks.addDisk(0, 8, 4, 17);
    rig.disks.setSector(0, 1, fatEntryMbr());
    rig.disks.setSector(0, 5, storedForm(fatEntryMbr()));
    TestRig maker("/X");
    maker.disks.addDisk(0, 8, 4, 17);
    maker.disks.setSector(0, 1, fatEntryMbr());
    Services platform = maker.platform();
    runProgram(platform, "/BCK /DSK:0 /FIL");
    rig.files.files = maker.files.files;
    rig.files.files["TRACK0.128"] = std::string(17 * 512, '\x5A');
}

struct ActionCase {
    const char* command;
    std::set<int> levelsAfterFailedRead;
    std::set<int> levelsAfterFailedWrite;
    // A failed read leaves the disk unwritten.
    bool untouchedAfterFailedRead;
};

const ActionCase actionCases[] = {
    {"/BCK /DSK:0 /SEC", {0, 2}, {2}, false},  // the look for a GUID partition table header may fail silently
    {"/BCK /DSK:0 /SEC:6", {2}, {2}, true},
    {"/BCK /DSK:0 /FIL", {2}, {}, true},
    {"/RST /DSK:0 /SEC:5", {3}, {3}, true},
    {"/RST /DSK:0 /FIL:MBR_BACK", {}, {3}, true},
    {"/VFY /DSK:0 /SEC:5", {3}, {}, true},
    {"/VFY /DSK:0 /FIL:MBR_BACK", {3}, {}, true},
    {"/CHK /DSK:0", {0, 2}, {}, true},
    {"/LST /DSK:0", {2}, {}, true},
    {"/CLR /DSK:0", {0, 2}, {2}, false},  // unreadable sectors after the first are passed over
    {"/DSP /DSK:0", {2}, {}, true},
    {"/DSP /DSK:0 /SEC:5", {2}, {}, true},
    {"/DMP /DSK:0", {2}, {}, true},
    {"/WPE /DSK:0", {3}, {3}, true},
    {"/BPT /DSK:0 /SEC:5", {2}, {2}, true},
    {"/WBC /DSK:0", {3}, {3}, true},
    {"/RBC /DSK:0", {3}, {3}, true},
    {"/ZVB /DSK:0 /SEC:5", {2}, {2}, true},
    {"/RVB /DSK:0 /SEC:5", {3}, {3}, true},
    {"/RVB /DSK:0 /FIL:MBR_BACK", {3}, {3}, true},
    {"/SIG /DSK:0", {3}, {3}, true},
    {"/PTM:A1 /DSK:0", {3}, {3}, true},
    {"/PTM:H1 /DSK:0 /SEC:5", {2}, {2}, true},
    {"/ST0 /DSK:0 /FIL:TRACK0", {2}, {}, true},
    // After the writes, the look for a backup GPT left at the disk's end may fail silently.
    {"/RT0 /DSK:0 /FIL:TRACK0", {0}, {3}, true},
    {"/VT0 /DSK:0 /FIL:TRACK0", {0, 3}, {}, true},  // later sectors: marks, no level
    // The look for a GPT before the wipe may fail silently: the wipe needs no read and goes on.
    {"/WT0 /DSK:0", {0}, {3}, false},
    {"/CT0 /DSK:0", {0}, {3}, false},
    {"/DT0 /DSK:0", {0, 2}, {}, true},  // later sectors are dumped as read
    {"/EPT /DSK:0", {3}, {3}, true},    // an unreadable MBR or a failed write, as for the MBR edits
};

// BIOS status bytes of every class: no drive, write protected, sector not found, read error,
// time-out, undefined, write fault.
const std::uint8_t statuses[] = {0x01, 0x03, 0x04, 0x10, 0x80, 0xBB, 0xCC};

constexpr int startUpCalls = 4;  // the presence probe reads the MBR of drives 128 to 131

TEST(FaultMatrix, EveryDiskCallOfEveryActionFailing) {
    for (const auto& action : actionCases) {
        TestRig clean(action.command);
        prepare(clean);
        clean.keyboard.type("S");  // the editor saves
        Services cleanPlatform = clean.platform();
        ASSERT_EQ(runProgram(cleanPlatform, action.command), 0) << action.command << "\n" << clean.text();
        const int calls = clean.disks.callCount();

        for (int call = startUpCalls + 1; call <= calls; ++call) {
            const bool failedWrite = clean.disks.log()[static_cast<std::size_t>(call - 1)].write;
            for (std::uint8_t status : statuses) {
                TestRig rig(action.command);
                prepare(rig);
                rig.keyboard.type("S");
                rig.disks.failCall(call, status);
                Services platform = rig.platform();
                const int code = runProgram(platform, action.command);
                const auto& expected = failedWrite ? action.levelsAfterFailedWrite : action.levelsAfterFailedRead;
                EXPECT_TRUE(expected.count(code)) << action.command << ": call " << call << " ("
                                                  << (failedWrite ? "write" : "read") << ") status " << int(status)
                                                  << " ended with " << code << "\n" << rig.text();
                EXPECT_EQ(rig.lines().back(), code == 0 ? "End" : "- Exit errorlevel is " + std::to_string(code))
                    << action.command << ": call " << call;
                if (!failedWrite && action.untouchedAfterFailedRead) {
                    for (std::size_t later = static_cast<std::size_t>(call); later < rig.disks.log().size(); ++later) {
                        EXPECT_FALSE(rig.disks.log()[later].write)
                            << action.command << ": written after the failed read of call " << call;
                    }
                }
            }
        }
    }
}

struct FileCase {
    const char* command;
    const char* file;  // the file the action replaces or appends to; its old content must stay
};

const FileCase fileCases[] = {
    {"/BCK /DSK:0 /FIL", "MBR_BACK.128"},
    {"/NEW /DSK:0 /FIL:MBR_BACK", "MBR_BACK.128"},
    {"/RST /DSK:0 /FIL:MBR_BACK", nullptr},
    {"/VFY /DSK:0 /FIL:MBR_BACK", nullptr},
    {"/DSP /DSK:0 /FIL:MBR_BACK", nullptr},
    {"/WPE /DSK:0 /FIL:MBR_BACK", "MBR_BACK.128"},
    {"/PTM:Z1 /DSK:0 /FIL:MBR_BACK", "MBR_BACK.128"},
    {"/RVB /DSK:0 /FIL:MBR_BACK", nullptr},
    {"/DMP /DSK:0", "vardock.dmp"},
    {"/ST0 /DSK:0 /FIL:TRACK0", "TRACK0.128"},
    {"/RT0 /DSK:0 /FIL:TRACK0", nullptr},
    {"/VT0 /DSK:0 /FIL:TRACK0", nullptr},
    {"/DT0 /DSK:0 /FIL:TRACK0", "vardock.dmp"},
    {"/EPT /DSK:0 /FIL:MBR_BACK", "MBR_BACK.128"},
};

const Operation operations[] = {Operation::remove, Operation::length,     Operation::read,  Operation::append,
                                Operation::stage,  Operation::readStaged, Operation::commit};

// The exit code the error trap gives each file failure in command-line mode.
int trapExitCode(FileError failure) {
    switch (failure) {
    case FileError::notFound:
    case FileError::badName:
    case FileError::pathNotFound:
    case FileError::inputPastEnd:
        return 1;
    case FileError::permissionDenied:
        return 2;
    default:
        return 4;
    }
}

TEST(FaultMatrix, EveryFileOperationOfEveryActionFailing) {
    const FileError failures[] = {FileError::notFound,     FileError::badName,  FileError::pathNotFound,
                                  FileError::permissionDenied, FileError::inputPastEnd, FileError::diskFull,
                                  FileError::ioError,          FileError::other};
    for (const auto& action : fileCases) {
        for (Operation op : operations) {
            for (FileError failure : failures) {
                TestRig rig(action.command);
                prepare(rig);
                rig.files.files["vardock.dmp"] = "earlier dump\r\n";
                if (op == operations[0] && failure == failures[0]) {
                    TestRig clean(action.command);
                    prepare(clean);
                    clean.keyboard.type("S");
                    Services cleanPlatform = clean.platform();
                    ASSERT_EQ(runProgram(cleanPlatform, action.command), 0) << action.command << "\n" << clean.text();
                }
                rig.keyboard.type("S");
                const auto before = rig.files.files;
                rig.files.failNext(op, failure);
                Services platform = rig.platform();
                const int code = runProgram(platform, action.command);
                if (rig.files.failurePending(op)) continue;  // the action does not use it
                EXPECT_EQ(code, trapExitCode(failure))
                    << action.command << ": operation " << int(op) << " failure " << failureNumber(failure) << "\n" << rig.text();
                if (action.file != nullptr) {
                    EXPECT_EQ(rig.files.files.at(action.file), before.at(action.file))
                        << action.command << ": operation " << int(op) << " failure " << failureNumber(failure);
                }
                EXPECT_TRUE(rig.files.staged.empty()) << action.command << ": a temporary file stayed";
            }
        }
    }
}

} // namespace
} // namespace vardock
