#pragma once
// Report paths the system reserves for its devices (app/posix, app/windows).

#include <string>

namespace app {

// Throws ReportPathRefused when the path names one of the system's devices by a reserved name
// (Windows: NUL, CON, PRN, AUX, COM1-9, LPT1-9, in any folder, with any extension). On Linux a device
// is a file like any other and the file-type check finds it.
void refuseDeviceName(const std::string& path);

}  // namespace app
