#pragma once
// A side's password for the console: never on the command line, where other users of the machine
// could read it.

#include <optional>
#include <string>

namespace app {

// The environment variable's value when it is set (an empty value included); else the option
// files' password when they give one; else, when standard input is a terminal, asked there
// without echo, the prompt on standard error; else empty.
std::string consolePassword(const char* variable, const std::optional<std::string>& fromFiles,
                            const std::string& prompt);

}  // namespace app
