/*
 * Rebuilds what the program printed from the rows of its screen. OutputRecorder saves rows just
 * before they scroll off or are cleared, and its lines() appends those still showing, without
 * changing what was saved. TestRig registers the recorder with its screen and reads the output
 * back through it.
 */
#include "support/rig.h"

#include "core/exit.h"

namespace vardock::testing {

namespace {

std::string withoutTrailingBlanks(std::string row) {
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    return row;
}

} // namespace

std::vector<std::string> OutputRecorder::visibleRows(const Screen& screen) {
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.rows(); ++r) rows.push_back(withoutTrailingBlanks(screen.rowText(r)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

void OutputRecorder::aboutToScroll(const Screen& screen) {
    emitted.push_back(withoutTrailingBlanks(screen.rowText(1)));
}

void OutputRecorder::aboutToClear(const Screen& screen) {
    for (auto& row : visibleRows(screen)) emitted.push_back(row);
}

std::vector<std::string> OutputRecorder::lines(const Screen& screen) const {
    std::vector<std::string> all = emitted;
    for (auto& row : visibleRows(screen)) all.push_back(row);
    return all;
}

// Members are built in declaration order, and run comes last, so the doubles it is given already
// exist.
TestRig::TestRig(const std::string& commandTail)
    : run(Services{disks, files, screen, keyboard, clock, shell}, commandTail) {
    screen.addObserver(&output);
}

std::string TestRig::text() const {
    std::string joined;
    for (const auto& line : lines()) joined += line + "\n";
    return joined;
}

std::string TestRig::row(int r) const { return withoutTrailingBlanks(screen.rowText(r)); }

int runtimeFailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeFailure& failure) {
        // A failure numbered 0 would look like success; exceptions of other types pass through to
        // the caller.
        return failure.number;
    }
    return 0;
}

} // namespace vardock::testing
