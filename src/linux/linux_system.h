#pragma once
// The Linux binding of the platform services.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/linux_disks.h"
#include "core/services.h"

namespace vardock {

// --color: colours on a terminal unless NO_COLOR is set (automatic), always, or never.
enum class ColorChoice { automatic, always, never };

// How the run is to treat its disks and its terminal.
struct SystemChoices {
    bool readOnly = false;
    ColorChoice color = ColorChoice::automatic;
    // --no-act: no sector and no file is written; standard error tells each write instead.
    bool noAct = false;
    // --force: writes may change what the write guard protects.
    bool force = false;
};

// Whether a terminal of this TERM can have its cursor placed; one that cannot (dumb, or no
// TERM at all) is written to as a pipe is.
bool terminalAddressesCursor(const char* term);
// Colours for the choice, given the value of NO_COLOR (null when unset).
bool colorsWanted(ColorChoice choice, const char* noColor);

// Owns the Linux services: disks, files, the screen with its presenter, the keyboard and
// the terminal, which it restores on every way out.
class LinuxSystem {
public:
    LinuxSystem(const std::array<DiskBinding, 4>& bindings, const SystemChoices& choices);
    ~LinuxSystem();
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    Services platform();
    // Every sector write from now on is recorded in the journal first.
    void keepUndoJournal(UndoJournalFile* journal);
    // Brings the output up to date and gives the terminal back.
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace vardock
