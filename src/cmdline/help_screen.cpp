#include "cmdline/help_screen.h"

// Not built yet.
namespace vardock {

void showHelpScreen(Run&) {}

} // namespace vardock
