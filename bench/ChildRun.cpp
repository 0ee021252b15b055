/*
 * Runs a program as a child in a process group of its own, optionally with its standard output
 * read through a non-blocking pipe. The loop goes on until the child has been reaped and, when
 * output is captured, until the pipe reaches end of file. It polls the pipe or sleeps briefly
 * between checks. Passing the time bound kills the whole group and stops the benchmark. Wall time,
 * peak memory and CPU time come from the clock and from wait4.
 */
#include "bench/ChildRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "bench/BenchOptions.h"

namespace bench {

using Clock = std::chrono::steady_clock;

std::string selfPath() {
    char path[4096];
    // readlink does not add a terminating NUL, so the string is built from length; one byte of the
    // buffer is left unused.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) fail("cannot find this program's path");
    return std::string(path, static_cast<std::size_t>(length));
}

ChildRun runChild(const std::vector<std::string>& args, bool captureOutput, int timeoutSeconds) {
    int pipeEnds[2] = {-1, -1};
    if (captureOutput && pipe(pipeEnds) != 0) fail("pipe failed");
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        // Both the child and the parent call setpgid, so the group exists before a kill, whichever
        // process runs first.
        setpgid(0, 0);
        if (captureOutput) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        std::vector<char*> argvCopy;
        for (const std::string& arg : args) argvCopy.push_back(const_cast<char*>(arg.c_str()));
        argvCopy.push_back(nullptr);
        // execvp searches PATH. If it fails, _exit(127) ends the child without running the
        // parent's exit handlers in the forked copy.
        execvp(argvCopy[0], argvCopy.data());
        std::perror(argvCopy[0]);
        _exit(127);
    }
    setpgid(pid, pid);
    if (captureOutput) {
        // With its own write end closed, the parent's read returns 0 once the child and everything
        // holding its end have closed it.
        close(pipeEnds[1]);
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    }
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    ChildRun run;
    bool exited = false;
    bool outputDone = !captureOutput;
    int status = 0;
    rusage usage{};
    while (!exited || !outputDone) {
        if (!outputDone) {
            pollfd readable{pipeEnds[0], POLLIN, 0};
            // Waits up to 5 ms, then reads until the pipe is empty (-1) or reaches end of file
            // (0).
            poll(&readable, 1, 5);
            char buffer[4096];
            for (;;) {
                const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
                if (got > 0) {
                    run.output.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                if (got == 0) outputDone = true;
                break;
            }
        } else {
            usleep(2000);
        }
        if (!exited) {
            // WNOHANG lets the loop keep draining the pipe while the child runs.
            const pid_t done = wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) {
                exited = true;
                run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        if (!exited && Clock::now() > deadline) {
            // The negative pid sends the signal to the whole group, so the program's own children
            // are killed too.
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            fail("'" + args[0] + " ...' took longer than " + std::to_string(timeoutSeconds) +
                 " s and was killed (raise --timeout or lower --rows)");
        }
    }
    if (captureOutput) close(pipeEnds[0]);
    // A child ended by a signal gets -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

}  // namespace bench
