#include "app/Passwords.h"

#include <cstdlib>

#include "app/Terminal.h"

namespace app {

std::string consolePassword(const char* variable, const std::optional<std::string>& fromFiles,
                            const std::string& prompt) {
    if (const char* value = std::getenv(variable)) return value;
    if (fromFiles) return *fromFiles;
    return readHiddenLine(prompt).value_or(std::string());
}

}  // namespace app
