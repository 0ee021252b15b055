#include "app/DeviceNames.h"

#include <algorithm>
#include <cctype>

#include "app/JsonReport.h"

namespace app {

namespace {

// Example: "com3.txt" loses ".txt" and becomes "COM3", size 4 with digit 3, so it is reserved;
// "COM0" and "COM10" are not.
bool reservedName(std::string name) {
    // "nul.json", "COM1 " and "con:" name the device all the same.
    name.erase(std::min(name.find_first_of(".:"), name.size()));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name == "NUL" || name == "CON" || name == "PRN" || name == "AUX" || name == "CONIN$" || name == "CONOUT$")
        return true;
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9';
}

}  // namespace

void refuseDeviceName(const std::string& path) {
    // With no slash or backslash, the whole path is the last component.
    const std::size_t slash = path.find_last_of("\\/");
    const bool devicePath = path.starts_with("\\\\.\\") || path.starts_with("//./");
    if (devicePath || reservedName(path.substr(slash == std::string::npos ? 0 : slash + 1)))
        throw ReportPathRefused("o relatório '" + path + "' não é um arquivo comum: é um dispositivo de caracteres");
}

}  // namespace app
