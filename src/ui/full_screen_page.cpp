#include "ui/full_screen_page.h"

namespace vardock {

namespace {

constexpr int ordinaryRows = 25;

} // namespace

FullScreenPage::FullScreenPage(Screen& screen, int rows, AfterPage after)
    : screen(screen), pageBefore(screen.fullScreenPage()), after(after) {
    screen.setFullScreenPage(true);
    screen.setMode(rows);
}

FullScreenPage::~FullScreenPage() {
    try {
        if (screen.rows() != ordinaryRows) screen.setMode(ordinaryRows);
        screen.setFullScreenPage(after == AfterPage::previous && pageBefore);
    } catch (...) {
        // The presentation is brought up to date again at the next flush.
    }
}

} // namespace vardock
