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

// Owns the Linux services: disks, files, the screen with its presenter, the keyboard and
// the terminal, which it restores on every way out.
class LinuxSystem {
public:
    LinuxSystem(const std::array<DiskBinding, 4>& bindings, bool readOnly, WriteSettings settings = {});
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
