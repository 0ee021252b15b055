#include "conversion/FaultPoint.h"

#include <cstdlib>
#include <cstring>

namespace conversion {

void faultPoint(const char* name) {
    static const char* const chosen = std::getenv("CONVERSOR_FAULT_POINT");
    // The exit status a shell gives a program killed by SIGKILL; nothing is flushed or closed in
    // order, as after a kill.
    if (chosen && std::strcmp(chosen, name) == 0) std::_Exit(137);
}

}  // namespace conversion
