#pragma once
#include "core/run.h"

namespace vardock {

// The main menu; returns when the user leaves it with Esc.
void mainMenu(Run& run);
// The submenus of main-menu items 4, 5 and 6; each returns on Esc at its selection.
void mbrActionsMenu(Run& run);
void track0ActionsMenu(Run& run);
void otherActionsMenu(Run& run);

} // namespace vardock
