// An action of several sector writes announces them all before the first: when the disk
// refuses one of them (a GPT, a partition in use), it writes none, reports each of them as the
// write-protected failure its command specifies, and ends with that command's level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/program.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::storedForm;
using testing::TestRig;

struct RefusalCase {
    const char* command;
    int guardedSector;    // the one sector the disk keeps back
    int failureLines;     // the lines that report a refused write
    const char* failure;  // the start of each of them
    int exitCode;
};

const RefusalCase refusalCases[] = {
    {"/WT0 /DSK:0", 9, 17, "Error wiping sector ", 3},
    {"/CT0 /DSK:0", 2, 16, "Error wiping sector ", 3},
    {"/RT0 /DSK:0 /FIL:TRACK0", 17, 17, "Error restoring sector ", 3},
    {"/CLR /DSK:0", 9, 2, "-! Could not read/write selected disk (RC=3)", 2},
};

// A track of 17 sectors with backups in sectors 5 and 9 and a track image beside it.
void prepare(TestRig& rig) {
    rig.disks.addDisk(0, 8, 4, 17);
    rig.disks.setSector(0, 1, testing::patternedMbr());
    rig.disks.setSector(0, 5, storedForm(testing::patternedMbr()));
    rig.disks.setSector(0, 9, storedForm(testing::patternedMbr()));
    rig.files.files["TRACK0.128"] = std::string(17 * 512, '\x5A');
}

TEST(RefusedPlan, AMultiSectorActionWritesNoneOfItsSectors) {
    for (const RefusalCase& c : refusalCases) {
        TestRig rig(c.command);
        prepare(rig);
        rig.disks.guardSector(0, c.guardedSector);
        Services platform = rig.platform();
        const int code = runProgram(platform, c.command);
        EXPECT_EQ(code, c.exitCode) << c.command << "\n" << rig.text();
        EXPECT_TRUE(rig.disks.writes().empty()) << c.command;
        ASSERT_EQ(rig.disks.plans().size(), 1u) << c.command;
        EXPECT_EQ(rig.disks.plans()[0].status, 0x03) << c.command;
        const auto lines = rig.lines();
        const auto failures = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(c.failure, 0) == 0;
        });
        EXPECT_EQ(failures, c.failureLines) << c.command << "\n" << rig.text();
    }
}

TEST(RefusedPlan, AnAcceptedPlanIsWrittenAsAnnounced) {
    for (const RefusalCase& c : refusalCases) {
        TestRig rig(c.command);
        prepare(rig);
        Services platform = rig.platform();
        EXPECT_EQ(runProgram(platform, c.command), 0) << c.command << "\n" << rig.text();
        ASSERT_EQ(rig.disks.plans().size(), 1u) << c.command;
        std::vector<std::int64_t> written;
        for (const auto& w : rig.disks.writes()) written.push_back(w.lba);
        EXPECT_EQ(written, rig.disks.plans()[0].lbas) << c.command;
    }
}

} // namespace
} // namespace vardock
