#pragma once
// The run's connections logged in to a throwaway server on 127.0.0.1, as the server panels leave
// them (no database) or as the Convert button leaves them for the copy (a database chosen).

#include <string>

#include "db/Connection.h"

namespace testsupport {

inline void logIn(db::Connection& connection, int port, const std::string& user = "root",
                  const std::string& password = "", const std::string& database = "") {
    connection.setHostName("127.0.0.1");
    connection.setPort(port);
    connection.setUser(user);
    connection.setPassword(password);
    connection.setDatabase(database);
    connection.connect();
}

}  // namespace testsupport
