#include "app/ConsoleSide.h"

#include <exception>

#include "db/Error.h"
#include "panels/ServerPanel.h"

namespace app {

ConsoleSide resolveConsoleSide(const ServerAddress& typed, const db::ClientOptions& files) {
    ConsoleSide side;
    side.address = typed;
    ServerAddress& address = side.address;
    if (address.port.empty() && files.port) {
        try {
            panels::parsePort(*files.port);
        } catch (const std::exception& failure) {
            throw UsageError("porta dos arquivos de opções inválida: " + std::string(failure.what()));
        }
        address.port = *files.port;
    }
    // As the mysql client does, a socket from the files serves "localhost"; a port in the address
    // still means TCP, so "localhost:3309" never reaches the machine's own server by its socket.
    if (!address.options.socket && files.socket && address.host == "localhost" && typed.port.empty())
        address.options.socket = files.socket;
    if (address.options.socket) address.port.clear();

    db::ClientOptions tls = files;
    tls.overlay(typed.options);
    try {
        side.tls = db::tlsSettingsOf(tls);
    } catch (const db::OptionFileError& failure) {
        throw UsageError(std::string(failure.what()) + " nos arquivos de opções");
    }
    side.filePassword = files.password;
    if (files.netTimeout) side.netTimeout = netTimeoutSeconds(*files.netTimeout, "net-timeout dos arquivos de opções");
    if (files.lockSourceTables)
        side.lockSourceTables =
            lockSourceTablesValue(*files.lockSourceTables, "lock-source-tables dos arquivos de opções");
    if (files.jobs) side.jobs = jobsCount(*files.jobs, "jobs dos arquivos de opções");
    return side;
}

std::string sideMessage(const std::string& sideName, const ServerAddress& address, const std::string& message) {
    return sideName + " " + serverText(address) + ": " + std::string(db::withoutSqlErrorPrefix(message));
}

}  // namespace app
