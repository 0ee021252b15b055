#include "panels/ServerPanel.h"

#include <exception>

#include "db/IntegerText.h"
#include "db/Text.h"

namespace panels {

namespace {

std::vector<std::string> companyDatabases(db::Query& listQuery) {
    std::vector<std::string> names;
    for (listQuery.first(); !listQuery.eof(); listQuery.next()) {
        std::string name = listQuery.field(0).asText();
        if (isCompanyDatabase(name)) names.push_back(std::move(name));
    }
    return names;
}

void reportConnectFailure(app::WindowOps& window, const std::string& message) {
    window.plainBox("Não foi possível conectar no servidor MySQL\rMensagem: " + message);
}

}  // namespace

bool isCompanyDatabase(std::string_view name) { return db::lowercase(db::firstChars(name, 3)) == "emp"; }

std::optional<std::vector<std::string>> connectServerPanel(db::Connection& connection, db::Query& listQuery,
                                                           const ServerFields& fields, app::WindowOps& window) {
    connection.disconnect();
    connection.setHostName(fields.host);
    connection.setUser(fields.user);
    connection.setPassword(fields.password);
    connection.setPort(db::parseIntegerText(fields.port));
    connection.setDatabase("");

    try {
        connection.connect();
        listQuery.close();
        listQuery.clearSql();
        listQuery.addSql("show databases");
        listQuery.open();
        return companyDatabases(listQuery);
    } catch (const std::exception& failure) {
        reportConnectFailure(window, failure.what());
    } catch (...) {
        reportConnectFailure(window, "");
    }
    return std::nullopt;
}

}  // namespace panels
