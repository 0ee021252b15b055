/*
 * Picks a side's password source by fixed precedence, and caches passwords typed on the terminal
 * by server.
 */
#include "app/Passwords.h"

#include <cstdlib>

#include "app/Terminal.h"

namespace app {

PasswordPlan passwordPlan(const std::optional<std::string>& inAddress, bool addressAsks, const char* variable,
                          const std::optional<std::string>& fromFiles, bool filesAsk) {
    if (inAddress) return {inAddress, false};
    if (addressAsks) return {std::nullopt, true};
    // A set but empty variable still wins: it gives an empty password and no asking.
    if (const char* value = std::getenv(variable)) return {std::string(value), false};
    if (fromFiles) return {fromFiles, false};
    return {std::nullopt, filesAsk};
}

std::optional<std::string> TypedPasswords::ask(const std::string& server, const std::string& side) {
    if (const auto typed = typed_.find(server); typed != typed_.end()) return typed->second;
    std::optional<std::string> typed = readHiddenLine("Senha de " + server + " (" + side + "): ");
    // Nothing is cached when reading gave nothing, so the next call asks again.
    if (typed) typed_[server] = *typed;
    return typed;
}

}  // namespace app
