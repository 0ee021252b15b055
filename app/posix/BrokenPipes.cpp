/*
 * SIGPIPE is ignored: a write to a closed pipe or socket returns an error instead.
 */
#include "app/BrokenPipes.h"

#include <signal.h>

namespace app {

void ignoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace app
