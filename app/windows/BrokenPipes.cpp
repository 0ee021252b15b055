#include "app/BrokenPipes.h"

namespace app {

// A write to a closed socket or pipe fails with an error here; no signal ends the program.
void ignoreBrokenPipes() {}

}  // namespace app
