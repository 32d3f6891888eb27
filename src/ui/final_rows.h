#pragma once
// Presents the screen as plain lines: each row is handed on once it is final: in line output
// as soon as the cursor has left it, so that a log holds what was done even if the run is
// killed; on a full-screen page when it scrolls off the top, when the screen is cleared or its
// mode switched, and at the end of the run.
#include <functional>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace vardock {

// The row's characters without trailing blanks (20h and 00h).
std::string rowWithoutTrailingBlanks(const Screen& screen, int row);
// The last row that holds anything but blanks; 0 when the screen is blank.
int lastNonBlankRow(const Screen& screen);

class FinalRowsPresenter : public ScreenObserver {
public:
    // The sink receives each final row as code page 437 bytes, without a line end.
    using RowSink = std::function<void(std::string_view)>;
    explicit FinalRowsPresenter(RowSink sink);

    void lineEnded(const Screen& screen) override;
    void aboutToScroll(const Screen& screen) override;
    void aboutToClear(const Screen& screen) override;
    void finish(const Screen& screen) override;

private:
    void emitScreen(const Screen& screen);

    RowSink sink;
    void handOnRow(const Screen& screen, int row);
    void handOnBlankRows();

    // Rows 1 to this one have been handed on already by line output; the last ones of them
    // may be blank rows held back, since blank rows at the end are left out.
    int handedOn = 0;
    int blankRowsHeld = 0;
    bool finished = false;
};

} // namespace vardock
