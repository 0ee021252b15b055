#pragma once
// The throwaway MariaDB server with the face of a MySQL 8.0 server: a proxy on 127.0.0.1 that
// forwards every byte both ways and changes only the first packet of each connection, the server's
// greeting, into what a MySQL 8.0 server sends: version "8.0.36", the CLIENT_MYSQL capability bit
// set, no MariaDB extended capabilities, caching_sha2_password as the authentication plugin. A
// client then sees a server without MariaDB's extensions (no array binding) and loads the plugin a
// MySQL 8 login starts with, while every statement still runs on the MariaDB server behind (which
// has the client switch to the account's own plugin).
//
// It runs on threads of the test process for as long as the object lives, so a suite, or a child
// process the suite starts, logs in to 127.0.0.1:port() as to a MySQL server.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"

namespace testsupport {

class MysqlFace {
public:
    explicit MysqlFace(int serverPort = testsupport::serverPort());
    // Closes the listening port and every connection still open through it.
    ~MysqlFace();
    MysqlFace(const MysqlFace&) = delete;
    MysqlFace& operator=(const MysqlFace&) = delete;

    int port() const;
    // Connections whose greeting was rewritten so far.
    int greetings() const;
    // The authentication plugin each login's answer to the greeting named, in order: the plugin
    // the client loaded for it, or another name when it could not load it.
    std::vector<std::string> loginPlugins() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The greeting payload (without the packet header) as a MySQL 8.0 server would send it; throws
// std::runtime_error for a payload that is no greeting.
std::string asMysqlGreeting(const std::string& payload);

// The plugin name in a client's answer to the greeting; "" when it names none (or is a request
// to start TLS, after which nothing can be read).
std::string loginPluginOf(const std::string& payload);

}  // namespace testsupport
