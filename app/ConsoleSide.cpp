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
        if (const auto refusal = portRefusal(*files.port))
            throw UsageError("porta dos arquivos de opções inválida: " + *refusal);
        address.port = *files.port;
    }
    // As the mysql client does, "localhost" is the local server's socket (the files', else the
    // usual one); a port in the address still means TCP, so "localhost:3309" never reaches the
    // machine's own server by its socket.
    if (!address.options.socket) {
        if (std::string socket = db::localSocketFor(address.host, !typed.port.empty(), files); !socket.empty())
            address.options.socket = std::move(socket);
    }
    if (address.options.socket) address.port.clear();

    db::ClientOptions tls = files;
    tls.overlay(typed.options);
    try {
        side.tls = db::tlsSettingsOf(tls);
    } catch (const db::OptionFileError& failure) {
        throw UsageError(std::string(failure.what()) + " nos arquivos de opções");
    }
    side.filePassword = files.password;
    side.fileAsksPassword = files.askPassword;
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
