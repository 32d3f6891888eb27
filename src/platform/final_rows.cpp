/*
 * Hands screen rows to a sink as trimmed text, just before scrolling or clearing would lose them
 * and once more at the finish. After that the finished flag silences every later call.
 */
#include "platform/final_rows.h"

#include <utility>

namespace vardock {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\0'; }

} // namespace

std::string rowWithoutTrailingBlanks(const Screen& screen, int row) {
    std::string text = screen.rowText(row);
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    return text;
}

int lastNonBlankRow(const Screen& screen) {
    // Searching from the bottom keeps blank rows between filled ones: with text in rows 1 and 4
    // only, the result is 4.
    for (int row = screen.rows(); row >= 1; --row) {
        if (!rowWithoutTrailingBlanks(screen, row).empty()) return row;
    }
    return 0;
}

FinalRowsPresenter::FinalRowsPresenter(RowSink rowSink) : sink(std::move(rowSink)) {}

void FinalRowsPresenter::aboutToScroll(const Screen& screen) {
    if (finished) return;
    sink(rowWithoutTrailingBlanks(screen, 1));
}

void FinalRowsPresenter::aboutToClear(const Screen& screen) {
    if (finished) return;
    emitScreen(screen);
}

void FinalRowsPresenter::finish(const Screen& screen) {
    if (finished) return;
    emitScreen(screen);
    // Set after the last rows are out, so a second finish does not repeat them.
    finished = true;
}

// What the screen holds now: rows already handed on by scrolling are no longer on it.
void FinalRowsPresenter::emitScreen(const Screen& screen) {
    const int last = lastNonBlankRow(screen);
    // A blank screen gives last = 0 and sends nothing; a blank row above the last filled one is
    // sent as empty text.
    for (int row = 1; row <= last; ++row) sink(rowWithoutTrailingBlanks(screen, row));
}

} // namespace vardock
