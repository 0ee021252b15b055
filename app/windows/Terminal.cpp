#include "app/Terminal.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

std::string utf8(const wchar_t* wide, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

HANDLE handleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

bool isConsole(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

// A window program starts without standard streams when run from a console: it takes the console
// of the program that started it. Streams already given (a redirection, a parent's pipes) stay.
void takeParentConsole() {
    const bool in = usable(GetStdHandle(STD_INPUT_HANDLE));
    const bool out = usable(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool err = usable(GetStdHandle(STD_ERROR_HANDLE));
    if ((!in || !out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) std::freopen("CONOUT$", "w", stdout);
        if (!err) std::freopen("CONOUT$", "w", stderr);
        if (!in) std::freopen("CONIN$", "r", stdin);
    }
    // The log and the report are UTF-8 with bare line feeds, as on Linux; the console is told so,
    // and to take the progress line's erase sequence.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    for (std::FILE* stream : {stdout, stderr}) {
        DWORD mode = 0;
        if (GetConsoleMode(handleOf(stream), &mode))
            SetConsoleMode(handleOf(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

// The client library's plugins (caching_sha2_password) sit in the program's folder, not where the
// library was built.
void pointToPlugins() {
    if (std::getenv("MARIADB_PLUGIN_DIR")) return;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    _wputenv_s(L"MARIADB_PLUGIN_DIR", (folder + L"plugin").c_str());
}

// The console's input mode before the echo went off, for a Ctrl+C that ends the program meanwhile.
HANDLE echoInput = nullptr;
DWORD savedMode = 0;

BOOL WINAPI restoreEcho(DWORD) {
    SetConsoleMode(echoInput, savedMode);
    return FALSE;  // the program's own handler goes on with the event
}

}  // namespace

std::vector<std::string> startArguments(int, char**) {
    // The arguments as typed, whatever the system's code page.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i) arguments.push_back(utf8(wide[i], static_cast<int>(wcslen(wide[i]))));
    LocalFree(wide);
    if (!arguments.empty()) takeParentConsole();
    pointToPlugins();
    return arguments;
}

bool errorIsTerminal() { return isConsole(stderr); }

bool outputSharesTerminal() { return isConsole(stdout) && isConsole(stderr); }

std::size_t terminalColumns(std::FILE* terminal) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(terminal), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return static_cast<std::size_t>(columns);
    }
    return 80;
}

std::optional<std::string> readHiddenLine(const std::string& prompt) {
    const HANDLE input = handleOf(stdin);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) return std::nullopt;
    // Echo goes off before the prompt shows, so nothing typed after it can appear.
    echoInput = input;
    savedMode = mode;
    SetConsoleCtrlHandler(restoreEcho, TRUE);
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::wstring line;
    wchar_t buffer[256];
    DWORD read = 0;
    while (line.find(L'\n') == std::wstring::npos && ReadConsoleW(input, buffer, 256, &read, nullptr) && read > 0)
        line.append(buffer, read);
    SetConsoleMode(input, mode);
    SetConsoleCtrlHandler(restoreEcho, FALSE);
    // The Enter did not show: the next output starts a fresh line.
    std::fputs("\n", stderr);
    std::fflush(stderr);
    line.erase(std::min(line.find_first_of(L"\r\n"), line.size()));
    return utf8(line.data(), static_cast<int>(line.size()));
}

}  // namespace app
