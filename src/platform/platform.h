#pragma once
// The platform services one run of the program talks to, handed over as one bundle.
#include "platform/clock.h"
#include "platform/disks.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/shell.h"

namespace vardock {

// The screen model lives above the platform; the bundle only refers to it.
class Screen;

struct Platform {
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
