#pragma once
// A full-screen page (the help page, the MBR display, the editor) for the length of a scope.
// The page ends however the scope is left, a run-time failure included, so that the error
// trap reports on the ordinary screen and not on a page about to vanish.
#include "ui/screen.h"

namespace vardock {

// Where the presentation goes when the page ends.
enum class AfterPage {
    previous,    // back to what it was before: a page opened from a menu page stays a page
    lineOutput,  // line output, also from the menus, whose next page takes the screen back
};

class FullScreenPage {
public:
    // Puts the page on show and switches to the mode of the given rows (which clears the
    // screen).
    explicit FullScreenPage(Screen& screen, int rows = 25, AfterPage after = AfterPage::previous);
    // Switches back to 80x25 when the page had another mode, then ends the page.
    ~FullScreenPage();
    FullScreenPage(const FullScreenPage&) = delete;
    FullScreenPage& operator=(const FullScreenPage&) = delete;

private:
    Screen& screen;
    bool pageBefore;
    AfterPage after;
};

} // namespace vardock
