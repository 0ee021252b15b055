/*
 * Writes one side's server and database for the record, never its password.
 */
#include "app/ServerAddress.h"

#include <cstdint>
#include <exception>

#include "panels/ServerPanel.h"

namespace app {

std::string serverText(const ServerAddress& address) {
    if (address.options.socket) return address.user + "@" + address.host + " (socket " + *address.options.socket + ")";
    std::int32_t port = 0;
    // A port that does not parse is shown as typed, rather than the call failing.
    try {
        if (!address.port.empty()) port = panels::parsePort(address.port);
    } catch (const std::exception&) {
        return address.user + "@" + address.host + ":" + address.port;
    }
    // An IPv6 host is bracketed so its colons stay apart from the port's: "::1" gives
    // "[::1]:3306".
    const std::string host = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    // No port, or 0, gives 3306.
    return address.user + "@" + host + ":" + std::to_string(port == 0 ? 3306 : port);
}

std::string addressText(const ServerAddress& address) {
    if (address.options.socket)
        return address.user + "@" + address.host + "/" + address.database + " (socket " + *address.options.socket + ")";
    return serverText(address) + "/" + address.database;
}

}  // namespace app
