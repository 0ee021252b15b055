#pragma once
// How much of the machine's CPU went to work other than the benchmark's own during a run: the
// machine's busy time (/proc/stat) less the run's processes and the server's. The cores are shared
// with other developers; a run beside a build says so in its figures.

#include <sys/types.h>

namespace bench {

// CPU seconds (user and system) a process has used so far; 0 for a process not found.
double processCpuSeconds(pid_t pid);
// The machine's busy core-seconds since it started.
double machineBusySeconds();

class CpuShare {
public:
    // serverPid 0: the server's time is not known and counts as foreign.
    explicit CpuShare(pid_t serverPid) : serverPid_(serverPid) {}

    void start();
    // Busy seconds of others since start(), given the run's own CPU seconds; and the server's.
    struct Split {
        double foreign = 0;  // core-seconds
        double server = 0;
        double wall = 0;
    };
    Split stop(double ownSeconds);

private:
    double machineBusy() const;
    double serverBusy() const;
    pid_t serverPid_;
    double busyAtStart_ = 0;
    double serverAtStart_ = 0;
    double wallAtStart_ = 0;
};

}  // namespace bench
