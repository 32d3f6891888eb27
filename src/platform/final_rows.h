#pragma once
// Presents the screen as plain lines: each row is handed on once it is final, when it scrolls
// off the top, when the screen is cleared or its mode switched, and at the end of the run.
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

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

    void aboutToScroll(const Screen& screen) override;
    void aboutToClear(const Screen& screen) override;
    void finish(const Screen& screen) override;

private:
    void emitScreen(const Screen& screen);

    RowSink sink;
    bool finished = false;
};

} // namespace vardock
