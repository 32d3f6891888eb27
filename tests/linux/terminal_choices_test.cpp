/*
 * Checks two decisions about terminal output, whether to use colours and whether the terminal can
 * be drawn on, as plain functions of the values passed in, so no real terminal or environment is
 * needed.
 */
#include <gtest/gtest.h>

#include "linux/linux_system.h"

namespace vardock {
namespace {

TEST(TerminalChoices, ColoursFollowTheChoiceAndNoColor) {
    struct Case {
        ColorChoice choice;
        const char* noColor;
        bool colors;
    };
    // An empty value counts as unset, while any other text, even "0", turns automatic colours off.
    // An explicit choice wins over the variable.
    const Case cases[] = {
        {ColorChoice::automatic, nullptr, true}, {ColorChoice::automatic, "", true},
        {ColorChoice::automatic, "1", false},    {ColorChoice::automatic, "0", false},
        {ColorChoice::always, "1", true},        {ColorChoice::never, nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorsWanted(c.choice, c.noColor), c.colors)
            << static_cast<int>(c.choice) << " " << (c.noColor ? c.noColor : "(unset)");
    }
}

TEST(TerminalChoices, OnlyATerminalThatPlacesItsCursorIsDrawnOn) {
    EXPECT_TRUE(terminalAddressesCursor("xterm-256color"));
    EXPECT_TRUE(terminalAddressesCursor("screen"));
    EXPECT_TRUE(terminalAddressesCursor("linux"));
    EXPECT_FALSE(terminalAddressesCursor("dumb"));
    EXPECT_FALSE(terminalAddressesCursor("unknown"));
    EXPECT_FALSE(terminalAddressesCursor(""));
    // A null pointer stands for a terminal type that is not set.
    EXPECT_FALSE(terminalAddressesCursor(nullptr));
}

} // namespace
} // namespace vardock
