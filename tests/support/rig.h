#pragma once
// A whole program run on the doubles: the services, a screen, and the lines it printed.
#include <functional>
#include <string>
#include <vector>

#include "core/run.h"
#include "support/doubles.h"
#include "ui/screen.h"

namespace vardock::testing {

// Collects screen rows once they are final (scrolled off or cleared), like the output to a
// pipe; lines() adds the rows still on the screen.
class OutputRecorder : public ScreenObserver {
public:
    std::vector<std::string> emitted;
    void aboutToScroll(const Screen& screen) override;
    void aboutToClear(const Screen& screen) override;
    std::vector<std::string> lines(const Screen& screen) const;

private:
    static std::vector<std::string> visibleRows(const Screen& screen);
};

struct TestRig {
    // A non-empty command tail means command-line mode; "" means menu mode.
    explicit TestRig(const std::string& commandTail = "/TEST");

    FakeDisks disks;
    FakeFiles files;
    Screen screen;
    ScriptedKeyboard keyboard;
    FixedClock clock;
    RecordingShell shell;
    OutputRecorder output;
    Run run;

    // Every line printed so far, trailing blanks removed.
    std::vector<std::string> lines() const { return output.lines(screen); }
    // The printed text as one string, lines joined by "\n".
    std::string text() const;
    // Screen row r as it stands now, trailing blanks removed.
    std::string row(int r) const;
    Services platform() { return Services{disks, files, screen, keyboard, clock, shell}; }
};

// Runs the action and returns the number of the run-time failure it raised, or 0.
int runtimeFailureOf(const std::function<void()>& action);

} // namespace vardock::testing
