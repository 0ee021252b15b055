#pragma once
// The conversor program run as a child process, the way a script or a person over SSH runs it:
// no display in its environment, its output captured, every signal at the disposition a shell
// gives it (SIGPIPE at its default, whatever the test process does with it).

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace consoletest {

struct ConsoleCall {
    std::vector<std::string> arguments;
    // Added to the test's own environment, from which the display, the Qt platform and both
    // password variables are always removed.
    std::map<std::string, std::string> environment;
    // Standard input and standard error on a pseudo-terminal (standard output stays a file); once
    // the terminal shows `prompt`, `typed` is typed there.
    bool terminal = false;
    std::string prompt;
    std::string typed;
    // Once standard output (a pipe), or standard error with awaitedOnError, shows `awaited` while
    // the program still runs, whenShown runs.
    std::string awaited;
    bool awaitedOnError = false;
    std::function<void()> whenShown;
    int signalWhenShown = 0;  // sent to the program once whenShown has run (0: none)
    int timeoutSeconds = 120;  // then the program is killed and the outcome says so
    // Standard output a pipe whose reader has gone before the program starts (a `| head` that
    // ended): out stays empty.
    bool outputClosed = false;
};

struct ConsoleOutcome {
    int exitStatus = -1;       // -1: ended by a signal, or killed for taking too long
    int signal = 0;  // the signal that ended it (SIGKILL when it took too long); 0: none
    std::string out;           // standard output
    std::string err;           // standard error, when not on the terminal
    std::string terminal;      // everything the terminal showed
    bool shownWhileRunning = false;  // `awaited` came out before the program ended
};

ConsoleOutcome runConversor(const ConsoleCall& call);

// Lines of a text, each ended by "\n" (the last one too); anything after the last "\n" is one more line.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace consoletest
