#pragma once
// The console as this system gives it (app/posix, app/windows): the program's start on it, whether
// the streams are a terminal, its width, a line read without echo.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The command line's arguments as UTF-8, and the console made ready for them: on Windows the
// program is a window program and takes the console it was started from, when there is one.
std::vector<std::string> startArguments(int argc, char** argv);

// Standard error is a terminal (the progress line goes there only then).
bool errorIsTerminal();
// Standard output and standard error are the same terminal.
bool outputSharesTerminal();
// The terminal's width in columns; 80 when it does not say.
std::size_t terminalColumns(std::FILE* terminal);

// When standard input is a terminal: the prompt on standard error, then one line read there without
// echo, the echo back however the program ends. Otherwise nothing.
std::optional<std::string> readHiddenLine(const std::string& prompt);

}  // namespace app
