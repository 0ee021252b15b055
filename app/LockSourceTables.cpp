#include "app/LockSourceTables.h"

#include <exception>

#include "values/Text.h"

namespace app {

std::optional<bool> parseLockSourceTables(const std::string& text) {
    const std::string value = values::lowercase(text);
    if (value == "1" || value == "on" || value == "true" || value == "yes") return true;
    if (value == "0" || value == "off" || value == "false" || value == "no") return false;
    return std::nullopt;
}

bool optionFilesLockSourceTables(const db::OptionFileChoice& choice) {
    try {
        const db::ClientOptions files = db::readClientOptions(choice, db::optionGroupsFor("source"));
        return files.lockSourceTables && parseLockSourceTables(*files.lockSourceTables).value_or(false);
    } catch (const std::exception&) {
        return false;  // as the panels do: the file's other settings are not the run's to refuse
    }
}

}  // namespace app
