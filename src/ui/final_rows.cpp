#include "ui/final_rows.h"

#include <algorithm>
#include <utility>

namespace vardock {

namespace {

bool isBlankCell(char c) { return c == ' ' || c == '\0'; }

} // namespace

std::string rowWithoutTrailingBlanks(const Screen& screen, int row) {
    std::string text = screen.rowText(row);
    const auto lastText = std::find_if_not(text.rbegin(), text.rend(), isBlankCell);
    text.erase(lastText.base(), text.end());
    return text;
}

int lastNonBlankRow(const Screen& screen) {
    for (int row = screen.rows(); row >= 1; --row) {
        if (!rowWithoutTrailingBlanks(screen, row).empty()) return row;
    }
    return 0;
}

FinalRowsPresenter::FinalRowsPresenter(RowSink rowSink) : sink(std::move(rowSink)) {}

void FinalRowsPresenter::handOnBlankRows() {
    for (; blankRowsHeld > 0; --blankRowsHeld) sink("");
}

// A blank row waits until a row with text follows it.
void FinalRowsPresenter::handOnRow(const Screen& screen, int row) {
    const std::string text = rowWithoutTrailingBlanks(screen, row);
    if (text.empty()) {
        ++blankRowsHeld;
        return;
    }
    handOnBlankRows();
    sink(text);
}

void FinalRowsPresenter::lineEnded(const Screen& screen) {
    if (finished || screen.fullScreenPage()) return;
    for (; handedOn < screen.cursorRow(); ++handedOn) handOnRow(screen, handedOn + 1);
}

void FinalRowsPresenter::aboutToScroll(const Screen& screen) {
    if (finished) return;
    if (handedOn == 0) {
        sink(rowWithoutTrailingBlanks(screen, 1));
        return;
    }
    // A row that scrolls off is final, blank or not.
    if (blankRowsHeld == handedOn) {
        sink("");
        --blankRowsHeld;
    }
    --handedOn;
}

void FinalRowsPresenter::aboutToClear(const Screen& screen) {
    if (finished) return;
    emitScreen(screen);
}

void FinalRowsPresenter::finish(const Screen& screen) {
    if (finished) return;
    emitScreen(screen);
    finished = true;
}

// What the screen holds now: rows already handed on by scrolling are no longer on it, and
// those that line output handed on are not handed on twice.
void FinalRowsPresenter::emitScreen(const Screen& screen) {
    const int last = lastNonBlankRow(screen);
    if (last > handedOn) handOnBlankRows();
    for (int row = handedOn + 1; row <= last; ++row) sink(rowWithoutTrailingBlanks(screen, row));
    handedOn = 0;
    blankRowsHeld = 0;
}

} // namespace vardock
