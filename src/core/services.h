#pragma once
// The services one run of the program talks to, handed over as one bundle: the platform
// interfaces and the screen model.
#include "core/command_report.h"
#include "platform/clock.h"
#include "platform/disks.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/shell.h"
#include "platform/signature_probe.h"
#include "ui/screen.h"

namespace vardock {

struct Services {
    Disks& disks;
    Files& files;
    Screen& screen;
    Keyboard& keyboard;
    Clock& clock;
    Shell& shell;
    // Optional: where the system's cause of a failure that ends the run goes.
    FailureReport* failureReport = nullptr;
    // Optional: where a command tells what it found and did, as values (--json).
    CommandReport* commandReport = nullptr;
    // Optional: the system's probe of the signatures on a disk; without it the magic probe of
    // disk/signatures.h alone tells what a disk holds.
    SignatureProbe* signatureProbe = nullptr;
};

// The run's command report, or one that listens to nothing.
inline CommandReport& commandReportOf(const Services& services) {
    static CommandReport nobody;
    return services.commandReport != nullptr ? *services.commandReport : nobody;
}

} // namespace vardock
