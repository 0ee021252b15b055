#pragma once
// A program run in a process group of its own, killed with its children after a time bound.

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int exitStatus = -1;  // exit code, or -1 after a signal
    double wallSeconds = 0;
    long maxRssKb = 0;   // ru_maxrss of that child alone (wait4)
    double cpuSeconds = 0;  // user and system time of the child and the children it waited for
    std::string output;  // its standard output, when captured
};

// Runs args; past timeoutSeconds the whole group is killed and the benchmark stops with a message.
ChildRun runChild(const std::vector<std::string>& args, bool captureOutput, int timeoutSeconds);

// This program's own path, to run it again as a child.
std::string selfPath();

}  // namespace bench
