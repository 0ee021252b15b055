#include "app/Terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <iterator>

namespace app {

namespace {

// The terminal's settings before the echo went off, for a signal that ends the program meanwhile.
termios savedSettings{};

extern "C" void restoreAndEnd(int signal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off on the terminal while it lives; the terminal's settings come back however it ends,
// Ctrl+C at the prompt included.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
        termios quiet = savedSettings;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;  // the Enter still shows, so the next output starts a fresh line
        struct sigaction restore {};
        restore.sa_handler = restoreAndEnd;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &restore, &previous_[i]);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
    struct sigaction previous_[std::size(kSignals)] {};
    bool active_ = false;
};

}  // namespace

std::vector<std::string> startArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool errorIsTerminal() { return isatty(STDERR_FILENO); }

bool outputSharesTerminal() {
    if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
    struct stat out {}, err {};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_rdev == err.st_rdev;
}

std::size_t terminalColumns(std::FILE* terminal) {
    winsize size{};
    if (ioctl(fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::optional<std::string> readHiddenLine(const std::string& prompt) {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    // Echo goes off before the prompt shows, so nothing typed after it can appear.
    EchoOff quiet;
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace app
