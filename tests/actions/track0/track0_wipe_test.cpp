/*
 * Runs wipeTrack0 and cleanTrack0 through the same tests, with a table entry holding what differs
 * between them. Each case works on disk 1, printed as 129, in a fresh rig, so the recorded writes
 * and the exit level do not carry over. A failed sector is reported, the remaining ones are still
 * written, the finished line follows, and the level becomes 3.
 */
#include <gtest/gtest.h>

#include "actions/track0/track0_actions.h"
#include "actions/track0/track0_fixture.h"

namespace vardock::track0test {
namespace {

const std::string zeros(512, '\0');

struct ZeroAction {
    const char* name;
    void (*action)(Run&, DiskSelector);
    // Number of the first sector the action zeroes: wipe starts at 1, while clean starts at 2 and
    // so keeps the MBR in sector 1.
    int first;
    const char* finished;
    const char* geometryLine;
};

const ZeroAction wipe{"WT0", wipeTrack0, 1, "Wipe track 0 for disk 129 (1) finished",
                      "- Error retrieving disk geometry for disk 129, track 0 not wiped"};
const ZeroAction clean{"CT0", cleanTrack0, 2, "Clean track 0 for disk 129 (1) finished",
                       "- Error retrieving disk geometry for disk 129, track 0 not cleaned"};

struct WipeTrack0 : Track0Test {};

TEST_F(WipeTrack0, ZeroesTheTrackFromItsFirstSectorAndPrintsOnlyTheFinishedLine) {
    for (const ZeroAction& a : {wipe, clean}) {
        for (int sectors : {1, 2, 17, 63}) {
            testing::TestRig fresh;
            fresh.disks.addDisk(1, 4, 16, sectors);
            for (int k = 1; k <= sectors + 1; ++k) fresh.disks.setSector(1, k, patternSector(k));
            a.action(fresh.run, DiskSelector::disk(1));
            EXPECT_EQ(fresh.lines(), std::vector<std::string>{a.finished}) << a.name << " " << sectors;
            for (int k = 1; k <= sectors; ++k) {
                EXPECT_EQ(fresh.disks.sector(1, k), k < a.first ? patternSector(k) : zeros) << a.name << " " << k;
            }
            EXPECT_EQ(fresh.disks.sector(1, sectors + 1), patternSector(sectors + 1)) << a.name;
            // For clean on a track of one sector this is 1 - 2 + 1 = 0, so no write may happen. On
            // 63 sectors it is 63 for wipe and 62 for clean, one write per sector.
            const int written = sectors - a.first + 1;
            EXPECT_EQ(fresh.disks.writes().size(), static_cast<std::size_t>(written < 0 ? 0 : written));
            EXPECT_EQ(fresh.run.state.exitLevel, 0);
        }
    }
}

TEST_F(WipeTrack0, AFailedSectorIsReportedAndTheOthersAreStillWritten) {
    for (const ZeroAction& a : {wipe, clean}) {
        for (int failing : {1, 2, 10, 63}) {
            // Clean does not write sector 1, so a write failure set there would not be met and no
            // error line would appear.
            if (failing < a.first) continue;
            testing::TestRig fresh;
            fresh.disks.addDisk(1, 4, 16, 63);
            for (int k = 1; k <= 63; ++k) fresh.disks.setSector(1, k, patternSector(k));
            fresh.disks.failWrite(1, failing, statusWriteFault);
            a.action(fresh.run, DiskSelector::disk(1));
            const std::vector<std::string> expected = {
                "Error wiping sector " + std::to_string(failing) + " on disk 129 (1)",
                a.finished,
            };
            EXPECT_EQ(fresh.lines(), expected) << a.name;
            EXPECT_EQ(fresh.run.state.exitLevel, 3);
            for (int k = 1; k <= 63; ++k) {
                // The failing sector keeps its old pattern, just like the sectors before the first
                // one.
                const bool kept = k < a.first || k == failing;
                EXPECT_EQ(fresh.disks.sector(1, k), kept ? patternSector(k) : zeros) << a.name << " " << k;
            }
        }
    }
}

TEST_F(WipeTrack0, AFailedGeometryQueryWritesNothing) {
    for (const ZeroAction& a : {wipe, clean}) {
        testing::TestRig fresh;
        fresh.disks.addDisk(1).geometryFails = true;
        a.action(fresh.run, DiskSelector::disk(1));
        EXPECT_EQ(fresh.lines(), std::vector<std::string>{a.geometryLine});
        EXPECT_EQ(fresh.run.state.exitLevel, 3);
        EXPECT_TRUE(fresh.disks.writes().empty());
    }
}

} // namespace
} // namespace vardock::track0test
