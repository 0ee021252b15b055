/*
 * Carries out Connect for a panel. withOptionFiles completes the typed fields from the option
 * files, and connectServerPanel stores them, logs in with no database and keeps the names from
 * "show databases" that begin with emp. Login and listing failures leave as ConnectFailure, an SQL
 * one with its error number; a bad port leaves as parsePort's own error.
 */
#include "panels/ServerPanel.h"

#include <cstdio>
#include <exception>

#include "db/Error.h"
#include "values/Error.h"
#include "values/IntegerText.h"
#include "values/Text.h"

namespace panels {

namespace {

std::vector<std::string> companyDatabases(db::Query& listQuery) {
    std::vector<std::string> names;
    // Walks the whole result from its first row; column 0 holds each database name.
    for (listQuery.first(); !listQuery.eof(); listQuery.next()) {
        std::string name = listQuery.field(0).asText();
        if (isCompanyDatabase(name)) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

// firstChars clamps, so a name shorter than three characters, such as "em", never matches.
bool isCompanyDatabase(std::string_view name) { return values::lowercase(values::firstChars(name, 3)) == "emp"; }

std::int32_t parsePort(const std::string& text) {
    // Text that is not an integer throws from parseIntegerText; "70000" parses but fails the range
    // check below.
    const std::int32_t port = values::parseIntegerText(text);
    // The client library would cut a larger number to 16 bits and reach some other port.
    if (port < 0 || port > 65535) throw values::Error(values::formatMessage("'%s' não é um número de porta válido", text));
    return port;
}

ServerFields withOptionFiles(ServerFields typed, const std::string& side, const db::OptionFileChoice& choice) {
    try {
        std::vector<std::string> ignored;
        const db::ClientOptions files =
            db::withEnvironment(db::readClientOptions(choice, db::optionGroupsFor(side), &ignored));
        for (const std::string& file : ignored) std::fprintf(stderr, "%s\n", db::ignoredFileWarning(file).c_str());
        // A typed password always wins over a stored one.
        if (typed.password.empty() && files.password) typed.password = *files.password;
        typed.tls = db::tlsSettingsOf(files);
        // "localhost" with the port left empty is the local server's socket, as the MySQL clients
        // take it; any port typed means TCP to it.
        if (typed.socket.empty()) typed.socket = db::localSocketFor(typed.host, !typed.port.empty(), files);
        // Example: host "localhost", port empty and a socket found gives port "0", so parsePort
        // later accepts it.
        if (!typed.socket.empty() && typed.port.empty()) typed.port.push_back('0');  // no port: the socket alone
    } catch (const db::OptionFileError& failure) {
        throw ConnectFailure(failure.what());
    }
    return typed;
}

ServerFields startingFields(ServerFields defaults, const std::string& side, const db::OptionFileChoice& choice) {
    db::ClientOptions given;
    try {
        given = db::withEnvironment(db::readClientOptions(choice, db::optionGroupsFor(side)));
    } catch (const db::OptionFileError&) {
        // An unusable file returns the defaults exactly as given; Connect reports the failure
        // later.
        return defaults;
    }
    if (given.host) defaults.host = *given.host;
    if (given.user) defaults.user = *given.user;
    if (given.port) defaults.port = *given.port;
    defaults.password.clear();
    return defaults;
}

std::vector<std::string> connectServerPanel(db::Connection& connection, db::Query& listQuery,
                                            const ServerFields& fields) {
    // The list of the last login goes with it.
    listQuery.close();
    connection.disconnect();
    connection.setHostName(fields.host);
    connection.setUser(fields.user);
    connection.setPassword(fields.password);
    connection.setSocket(fields.socket);
    connection.setTls(fields.tls);
    connection.setPort(parsePort(fields.port));
    connection.setDatabase("");

    try {
        connection.connect();
        listQuery.open("show databases");
        return companyDatabases(listQuery);
    } catch (const db::SqlError& failure) {
        // SqlError is caught ahead of std::exception so its error number survives; swapping the
        // two handlers would lose it.
        throw ConnectFailure(failure.what(), failure.number());
    } catch (const std::exception& failure) {
        throw ConnectFailure(failure.what());
    }
}

std::string connectFailureText(const std::string& message) {
    return "Não foi possível conectar no servidor MySQL\rMensagem: " + message;
}

}  // namespace panels
