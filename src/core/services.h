#pragma once
// The services one run of the program talks to, handed over as one bundle: the platform
// interfaces and the screen model.
#include "platform/clock.h"
#include "platform/disks.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/shell.h"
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
};

} // namespace vardock
