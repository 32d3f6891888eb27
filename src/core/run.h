#pragma once
// One program run: the services the logic talks to and the run-wide state.
#include <cstdint>
#include <string>

#include "core/present_disks.h"
#include "core/request.h"
#include "core/services.h"
#include "ui/screen.h"
#include "vardock_version.h"

namespace vardock {

inline constexpr const char* programNotice = "(c) 2002-2026 the Vardock developers";

// "Vardock, version " + version + ". " + notice: the banner of a command, the help page and the
// menus.
inline std::string bannerText() { return std::string("Vardock, version ") + programVersion + ". " + programNotice; }

struct RunState {
    std::uint8_t exitLevel = 0;
    PresentDisks presentDisks;
};

// One program run: its services, its state and its command tail.
struct Run : Services {
    Run(Services services, std::string tail) : Services(services), commandTail(std::move(tail)) {}

    RunState state;
    // The command tail with leading blanks removed; empty in menu mode.
    std::string commandTail;
};

} // namespace vardock
