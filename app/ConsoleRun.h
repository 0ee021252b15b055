#pragma once
// The program's face without a window: the same run as the Convert button's, for a server reached
// over SSH with no display. Exit status 0 after a whole run (or plan), 1 after a failure (a refused
// login and an unknown database included), 2 for arguments it cannot use.

#include <optional>
#include <string>
#include <vector>

namespace app {

// The arguments without the program's name. Needs no application object and no display.
int runConsole(const std::vector<std::string>& arguments);

// Without arguments the program opens its window. With nowhere to show it (no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM), this says so on standard error, pointing at the command
// line, and gives the exit status (2); with a display it gives nothing.
std::optional<int> refuseWindowWithoutDisplay();

}  // namespace app
