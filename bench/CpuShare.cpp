/*
 * Samples CPU time from /proc to split a run's busy core-seconds into the server's and everyone
 * else's. start records the machine's busy total, the server process's CPU time and the steady
 * wall clock; stop reads them again and subtracts.
 */
#include "bench/CpuShare.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

namespace {

double ticks() { return static_cast<double>(sysconf(_SC_CLK_TCK)); }

double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double machineBusySeconds() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // The first line of /proc/stat is the all-cores total in clock ticks; idle and iowait are read
    // past but not counted as busy.
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return (user + nice + system + irq + softirq + steal) / ticks();  // steal: the host's other guests
}

double processCpuSeconds(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const auto close = text.rfind(')');
    // rfind takes the last parenthesis because the command name may hold its own; skipping it and
    // the following space makes the first field read field 3.
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stod(field);
        if (index == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / ticks();
}

double CpuShare::machineBusy() const { return machineBusySeconds(); }

double CpuShare::serverBusy() const { return processCpuSeconds(serverPid_); }

void CpuShare::start() {
    busyAtStart_ = machineBusy();
    serverAtStart_ = serverBusy();
    wallAtStart_ = wallNow();
}

CpuShare::Split CpuShare::stop(double ownSeconds) {
    Split split;
    split.server = serverBusy() - serverAtStart_;
    split.wall = wallNow() - wallAtStart_;
    // Machine busy time less the server's and the caller's own is what others used; a negative
    // difference is reported as 0.
    const double foreign = machineBusy() - busyAtStart_ - split.server - ownSeconds;
    split.foreign = foreign > 0 ? foreign : 0;
    return split;
}

}  // namespace bench
