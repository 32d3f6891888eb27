#pragma once
// The Linux binding of the platform services.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/disk_setup.h"
#include "core/services.h"

namespace vardock {

// --color: colours on a terminal unless NO_COLOR is set (automatic), always, or never.
enum class ColorChoice { automatic, always, never };

// Where the screen goes: to standard output (a terminal or lines), or nowhere, when standard
// output carries something else in its place (--json).
enum class ScreenOutput { shown, hidden };

// Whether a terminal of this TERM can have its cursor placed; one that cannot (dumb, or no
// TERM at all) is written to as a pipe is.
bool terminalAddressesCursor(const char* term);
// Colours for the choice, given the value of NO_COLOR (null when unset).
bool colorsWanted(ColorChoice choice, const char* noColor);

// Owns the Linux services: disks, files, the screen with its presenter, the keyboard and
// the terminal, which it restores on every way out.
class LinuxSystem {
public:
    // The disks and files are the run's set-up's; the screen, keyboard, clock and shell are
    // the system's own.
    LinuxSystem(DiskSetup& setup, ColorChoice color, ScreenOutput output = ScreenOutput::shown);
    ~LinuxSystem();
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    Services platform();
    // Brings the output up to date and gives the terminal back.
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace vardock
