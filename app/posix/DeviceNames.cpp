#include "app/DeviceNames.h"

namespace app {

void refuseDeviceName(const std::string&) {}

}  // namespace app
