#include "menu/menus.h"

// Not built yet: the menu returns at once, as if Esc had been pressed.
namespace vardock {

void mainMenu(Run&) {}

} // namespace vardock
