/*
 * Fills a simulated screen with the letter o, clears the lower table and checks both the cleared
 * area and its borders.
 */
#include "editor/editor_screen.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace vardock {
namespace {

TEST(ClearLowerTable, BlanksRows15To24AndHomesToRow15) {
    testing::TestRig rig;
    for (int r = 1; r <= 25; ++r) {
        rig.screen.locate(r, 1);
        rig.screen.print(std::string(80, 'o'));
    }
    clearLowerTable(rig.screen);
    EXPECT_EQ(rig.screen.rowText(14), std::string(80, 'o'));
    // Column 80 keeps its o: 79 columns are blanked, not the full row.
    for (int r = 15; r <= 24; ++r) EXPECT_EQ(rig.screen.rowText(r), std::string(79, ' ') + "o") << r;
    EXPECT_EQ(rig.screen.rowText(25), std::string(80, 'o'));
    EXPECT_EQ(rig.screen.cursorRow(), 15);
    EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

} // namespace
} // namespace vardock
