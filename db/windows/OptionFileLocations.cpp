#include <windows.h>

#include <cstdlib>

#include "db/OptionFileLocations.h"
#include "db/OptionFiles.h"

namespace db {

namespace {

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// The folder the program file is in, with its trailing backslash.
std::string programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return utf8(path.substr(0, path.find_last_of(L"\\/") + 1));
}

}  // namespace

// Where the MySQL clients look on Windows, in their order: the Windows folder, the root of C:, the
// program's own folder.
std::vector<std::string> standardOptionFiles() {
    std::vector<std::string> files;
    if (const char* windows = std::getenv("WINDIR"); windows && *windows) {
        files.push_back(std::string(windows) + "\\my.ini");
        files.push_back(std::string(windows) + "\\my.cnf");
    }
    files.push_back("C:\\my.ini");
    files.push_back("C:\\my.cnf");
    if (const std::string folder = programFolder(); !folder.empty()) {
        files.push_back(folder + "my.ini");
        files.push_back(folder + "my.cnf");
    }
    return files;
}

bool writableByAnyone(const std::string&) { return false; }

const char* standardOptionFilesShown() {
    return "%WINDIR%\\my.ini, %WINDIR%\\my.cnf,\n"
           "                 C:\\my.ini, C:\\my.cnf, my.ini e my.cnf na pasta do programa";
}

// Windows has no user's own file to come before: the extra one is read last.
const char* extraOptionFilePlaceShown() { return "depois dos outros"; }

}  // namespace db
