/*
 * Runs the built program as a child for the console tests and gathers what it writes. runConversor
 * gives it /dev/null or a pseudo-terminal as input, a non-blocking pipe as output and a temporary
 * file or the terminal for errors. It then polls in 20 ms steps until the child ends or the
 * deadline passes, typing the answer once the prompt appears and acting once the awaited text
 * shows.
 */
#include "tests/app/ConsoleProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace consoletest {

namespace {

// A temporary file that removes itself.
class TempFile {
public:
    TempFile() {
        char pattern[] = "/tmp/conversor-console-XXXXXX";
        fd_ = mkstemp(pattern);
        if (fd_ < 0) throw std::runtime_error("cannot make a temporary file");
        // mkstemp has replaced the X's in pattern, so the path is taken only now.
        path_ = pattern;
    }
    ~TempFile() {
        close(fd_);
        unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int fd() const { return fd_; }
    // Rereads the whole file by path on each call, so errors a running child has written so far
    // are seen.
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    int fd_ = -1;
    std::string path_;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Drops the display variables, the password variables, MYSQL_HOST and MYSQL_TCP_PORT, plus any
// inherited name that added also gives, then appends added. Example: added MYSQL_PWD=x yields a
// single MYSQL_PWD entry, with x.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& added) {
    static const char* const removed[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                          "CONVERSOR_SOURCE_PASSWORD", "CONVERSOR_DESTINATION_PASSWORD",
                                          "MYSQL_PWD", "MYSQL_HOST", "MYSQL_TCP_PORT"};
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool drop = added.count(name) > 0;
        for (const char* r : removed) drop = drop || name == r;
        if (!drop) entries.push_back(text);
    }
    for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
    return entries;
}

// Whatever the terminal has to show now, without waiting.
void drain(int master, std::string& shown) {
    // Stops when read returns 0 at end of file or fails, which on a non-blocking descriptor
    // includes nothing ready yet, and also a descriptor of -1.
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

ConsoleOutcome runConversor(const ConsoleCall& call) {
    TempFile err;
    Fd master, slave, nothing(open("/dev/null", O_RDONLY));
    int outPipe[2];
    if (pipe(outPipe) != 0) throw std::runtime_error("no pipe");
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
    // With outputClosed no reading end stays open, so the child's writes to its output find no
    // reader.
    if (call.outputClosed) outRead.reset();
    if (call.terminal) {
        // O_NOCTTY keeps the test process from taking the terminal as its controlling one.
        master.reset(posix_openpt(O_RDWR | O_NOCTTY));
        if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave.reset(open(ptsname(master.get()), O_RDWR | O_NOCTTY));
        fcntl(master.get(), F_SETFL, O_NONBLOCK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, call.terminal ? slave.get() : nothing.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, call.terminal ? slave.get() : err.fd(), 2);

    // The char pointers below point into arguments and environment, which must outlive
    // posix_spawn.
    std::vector<std::string> arguments{CONVERSOR_BINARY};
    arguments.insert(arguments.end(), call.arguments.begin(), call.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment(call.environment);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    // An ignored signal stays ignored across exec: the test process's client library ignores
    // SIGPIPE, a shell does not.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, CONVERSOR_BINARY, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(spawned));
    // Only the child keeps the terminal's slave side and the pipe's write end now.
    slave.reset();
    outWrite.reset();

    ConsoleOutcome outcome;
    // Nothing to type or to await counts as already done.
    bool typed = call.typed.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(call.timeoutSeconds);
    int status = 0;
    bool shown = call.awaited.empty();
    for (;;) {
        // poll skips a descriptor of -1, and without a terminal only the first entry is passed;
        // its result is unused, as the drains below check anyway.
        pollfd watch[2] = {{outRead.get(), POLLIN, 0}, {master.get(), POLLIN, 0}};  // -1: not watched
        poll(watch, call.terminal ? 2 : 1, 20);
        drain(outRead.get(), outcome.out);
        if (!shown && (call.awaitedOnError ? err.contents() : outcome.out).find(call.awaited) != std::string::npos) {
            shown = true;
            // waitpid with WNOHANG returns 0 while the child runs; if it has ended it is reaped
            // here, so the loop must break instead of waiting for it again.
            outcome.shownWhileRunning = waitpid(child, &status, WNOHANG) == 0;
            if (call.whenShown) call.whenShown();
            if (call.signalWhenShown != 0 && outcome.shownWhileRunning) kill(child, call.signalWhenShown);
            if (!outcome.shownWhileRunning) break;
        }
        if (call.terminal) {
            drain(master.get(), outcome.terminal);
            // Types the whole answer in one write, once only; a short write throws.
            if (!typed && outcome.terminal.find(call.prompt) != std::string::npos) {
                if (write(master.get(), call.typed.data(), call.typed.size()) !=
                    static_cast<ssize_t>(call.typed.size()))
                    throw std::runtime_error("cannot type on the terminal");
                typed = true;
            }
        }
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // After SIGKILL a blocking wait reaps the child, so the outcome reports exit status -1
            // and the SIGKILL signal.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
    }
    drain(outRead.get(), outcome.out);
    if (call.terminal) drain(master.get(), outcome.terminal);
    // Exit status is -1 after death by a signal; signal is 0 after a normal exit.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.err = err.contents();
    return outcome;
}

// Splits on newlines: a final piece without a newline becomes a line, a trailing newline adds no
// empty line, and "a\n\nb" gives a, an empty line, b.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace consoletest
