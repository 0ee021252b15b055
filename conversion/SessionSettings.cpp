#include "conversion/SessionSettings.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "db/Error.h"

namespace conversion {

SessionSettings::SessionSettings(db::Connection& connection, std::vector<SessionVariable> variables)
    : connection_(connection) {
    std::string ask;
    for (SessionVariable& variable : variables) {
        ask += (ask.empty() ? "select " : ", ") + std::string("@@session.") + variable.name;
        settings_.push_back({std::move(variable), std::nullopt, false});
    }
    if (settings_.empty()) return;
    const auto rows = connection_.textRows(ask);
    for (std::size_t i = 0; i < settings_.size() && !rows.empty() && i < rows.front().size(); ++i)
        settings_[i].own = rows.front()[i];
}

SessionSettings::~SessionSettings() {
    try {
        restore();
    } catch (...) {
        // never throw from a destructor; the run's own failure, if any, is the one that leaves
    }
}

const std::optional<std::string>& SessionSettings::own(const std::string& name) const { return find(name).own; }

void SessionSettings::set(const std::string& name, const std::string& value) {
    Setting& setting = find(name);
    // Put back even if the statement fails: the server may have taken it before the link broke.
    if (!setting.changed) setOrder_.push_back(&setting);
    setting.changed = true;
    connection_.executeStatement("set session " + setting.variable.name + " = " + literal(setting, value));
}

void SessionSettings::restore() {
    std::exception_ptr first;
    while (!setOrder_.empty()) {
        Setting& setting = *setOrder_.back();
        setOrder_.pop_back();
        setting.changed = false;
        try {
            putBack(setting);
        } catch (const db::BrokenConnection&) {
            // the session and its settings went with the link: nothing more to put back
            setOrder_.clear();
            if (!first) first = std::current_exception();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void SessionSettings::putBack(const Setting& setting) {
    const std::string statement = "set session " + setting.variable.name + " = " + literal(setting, setting.own);
    // A stop interrupts the link's statements every little while (StatementInterrupt): a setting put
    // back as the run ends may meet one, and is sent again.
    for (int attempt = 0;; ++attempt) {
        try {
            connection_.executeStatement(statement);
            return;
        } catch (const db::BrokenConnection&) {
            throw;
        } catch (const db::SqlError& failure) {
            if (failure.number() != db::kQueryInterrupted || attempt == 2) throw;
        }
    }
}

std::string SessionSettings::literal(const Setting& setting, const std::optional<std::string>& value) const {
    if (!value) return "default";
    if (setting.variable.number) return std::to_string(std::stoll(*value));
    return "'" + connection_.escape(*value) + "'";
}

SessionSettings::Setting& SessionSettings::find(const std::string& name) {
    for (Setting& setting : settings_)
        if (setting.variable.name == name) return setting;
    throw std::logic_error("session variable not read: " + name);
}

const SessionSettings::Setting& SessionSettings::find(const std::string& name) const {
    return const_cast<SessionSettings*>(this)->find(name);
}

}  // namespace conversion
