#pragma once
// A run on minimal in-memory services for the command-line tests: no disks, a current
// directory that holds the named files, a keyboard with queued keys, and the screen model.
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame/run.h"

namespace vardock::cmdline_test {

class NoDisks : public Disks {
public:
    std::uint8_t readSector(std::uint16_t, std::uint16_t, std::uint8_t*) override { return statusNoSuchDrive; }
    std::uint8_t writeSector(std::uint16_t, std::uint16_t, const std::uint8_t*) override {
        return statusNoSuchDrive;
    }
    DriveParameters driveParameters(std::uint8_t) override { return {}; }
};

// Knows which normal files exist and remembers every name it was asked about; everything
// else fails.
class NamedFiles : public Files {
public:
    std::set<std::string> existing;
    std::vector<std::string> asked;

    bool isNormalFile(const std::string& name) override {
        asked.push_back(name);
        return existing.count(name) > 0;
    }
    int removeFile(const std::string&) override { return failureFileNotFound; }
    int fileLength(const std::string&, std::uint64_t&) override { return failureFileNotFound; }
    int readFile(const std::string&, std::string&) override { return failureFileNotFound; }
    int appendFile(const std::string&, const std::string&) override { return failurePermissionDenied; }
    int stageFile(const std::string&, const std::string&, StagedFile&) override {
        return failurePermissionDenied;
    }
    int readStaged(const StagedFile&, std::string&) override { return failureFileNotFound; }
    int commitStaged(const StagedFile&) override { return failurePermissionDenied; }
    void discardStaged(const StagedFile&) override {}
};

// Hands out the queued keys, then Esc; calls onKey just before each key is taken.
class QueuedKeyboard : public Keyboard {
public:
    std::deque<Key> keys;
    int taken = 0;
    std::function<void()> onKey;

    Key nextKey() override {
        if (onKey) onKey();
        ++taken;
        if (keys.empty()) return Key(1, keyEsc);
        Key key = keys.front();
        keys.pop_front();
        return key;
    }
};

class FixedClock : public Clock {
public:
    Date today() override { return {}; }
};

class NoShell : public Shell {
public:
    int run(const std::string&) override { return 0; }
};

// An empty tail is menu mode; any other text is command-line mode.
struct Bench {
    explicit Bench(std::string tail = "") : run(Platform{disks, files, screen, keyboard, clock, shell}, std::move(tail)) {}

    NoDisks disks;
    NamedFiles files;
    Screen screen;
    QueuedKeyboard keyboard;
    FixedClock clock;
    NoShell shell;
    Run run;

    // The rows printed so far, without trailing blanks, up to the cursor's row.
    std::vector<std::string> printedLines() const {
        std::vector<std::string> lines;
        int last = screen.cursorColumn() == 1 ? screen.cursorRow() - 1 : screen.cursorRow();
        for (int row = 1; row <= last; ++row) lines.push_back(trimmedRow(row));
        return lines;
    }

    std::string trimmedRow(int row) const {
        std::string text = screen.rowText(row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    std::uint8_t attributeAt(int row, int column) const { return screen.cell(row, column).attribute; }
};

} // namespace vardock::cmdline_test
