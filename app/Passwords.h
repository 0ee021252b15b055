#pragma once
// A side's password for the console. Asked for only when the user asks (?password in the address, a
// bare "password" in the option files, as the MySQL clients' -p) or when the server refused a login
// made without one and a terminal is at hand: an account with an empty password is never asked.

#include <map>
#include <optional>
#include <string>

namespace app {

// Where the password of a side's login comes from.
struct PasswordPlan {
    std::optional<std::string> known;  // given before the login
    bool ask = false;  // the user asked for it: asked before the login
    // Neither: the login goes without one, and a refusal may ask (askAfterRefusal).
    bool none() const { return !known && !ask; }
};

// The first of: the address's own password (USER:PASSWORD@); the address's ?password (ask); the
// side's environment variable when it is set (an empty value included); the option files' password
// (MYSQL_PWD below them) or their bare "password" (ask).
PasswordPlan passwordPlan(const std::optional<std::string>& inAddress, bool addressAsks, const char* variable,
                          const std::optional<std::string>& fromFiles, bool filesAsk);

// The passwords typed on the terminal during one command. One typed for a server serves the other
// side on the same server, so the two sides of one server are asked once.
class TypedPasswords {
public:
    // "Senha de <server> (<side>): " on standard error, read without echo; what was typed for that
    // server before, without asking again; nothing without a terminal.
    std::optional<std::string> ask(const std::string& server, const std::string& side);

private:
    std::map<std::string, std::string> typed_;
};

}  // namespace app
