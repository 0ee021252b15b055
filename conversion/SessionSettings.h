#pragma once
// Session variables a run changes for a while: their own values read once, then set, then put back
// on every path, in the reverse order they were set. A failure while putting them back leaves only
// from restore(); the destructor swallows it, so that the failure that ended the run is the one told.

#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace conversion {

struct SessionVariable {
    std::string name;     // "sql_mode", "time_zone", "foreign_key_checks" ...
    bool number = false;  // sent as a number; otherwise as a quoted text
};

class SessionSettings {
public:
    // Reads the own values of `variables` on `connection`, in one question; nothing is changed yet.
    SessionSettings(db::Connection& connection, std::vector<SessionVariable> variables);
    ~SessionSettings();
    SessionSettings(const SessionSettings&) = delete;
    SessionSettings& operator=(const SessionSettings&) = delete;

    // The session's own value of a variable read in the constructor; nullopt for NULL.
    const std::optional<std::string>& own(const std::string& name) const;
    // Sets a variable read in the constructor; from then on it is put back.
    void set(const std::string& name, const std::string& value);
    // Puts back what was set; every one is tried (while the link lasts), then the first failure leaves.
    void restore();

private:
    struct Setting {
        SessionVariable variable;
        std::optional<std::string> own;
        bool changed = false;
    };
    Setting& find(const std::string& name);
    const Setting& find(const std::string& name) const;
    std::string literal(const Setting& setting, const std::optional<std::string>& value) const;
    void putBack(const Setting& setting);

    db::Connection& connection_;
    std::vector<Setting> settings_;
    std::vector<Setting*> setOrder_;  // put back from the last
};

}  // namespace conversion
