#pragma once
// Helpers the suites share: the throwaway server started by the ctest fixture, scratch databases
// that drop themselves, and a plain client link for setting up and checking data. The plain link
// talks to the server directly, so a check never trusts the code it is checking.

#include <optional>
#include <string>
#include <vector>

struct st_mysql;

namespace testsupport {

// Port of the server the fixture started (CONVERSOR_TEST_SERVER_DIR/port).
int serverPort();

// SQL port of node 1..3 of the Galera cluster the "cluster" fixture started
// (CONVERSOR_TEST_CLUSTER_DIR/nodeN/port).
int clusterPort(int node);

// Node 1..3 of the test cluster dies at once (SIGKILL), as a crashed server does.
void killClusterNode(int node);
// Starts a killed node again and returns once it has joined the others and is synced.
void rejoinClusterNode(int node);

using Row = std::vector<std::optional<std::string>>;

class SqlClient {
public:
    explicit SqlClient(int port = serverPort(), const std::string& database = "");
    ~SqlClient();
    SqlClient(const SqlClient&) = delete;
    SqlClient& operator=(const SqlClient&) = delete;

    void exec(const std::string& sql);  // one or more statements; throws std::runtime_error with the server's text
    std::vector<Row> rows(const std::string& sql);         // values byte for byte, NULL as nullopt
    std::optional<std::string> value(const std::string& sql);  // first field of the first row
    std::string escape(const std::string& raw);            // for building literals in set-up SQL

private:
    st_mysql* link_;
};

// A database with a unique name (prefix + process id + counter), dropped when this goes away.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const std::string& prefix = "t", int port = serverPort());
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    int port() const { return port_; }
    SqlClient& sql() { return *client_; }   // its default database is this one

private:
    std::string name_;
    int port_;
    SqlClient* client_;
};

// A second throwaway server for two-server runs, started on construction and removed on destruction.
// serverOptions go to the server as they stand ("--default-time-zone=-03:00"), after the usual ones.
class ExtraServer {
public:
    explicit ExtraServer(const std::vector<std::string>& serverOptions = {});
    ~ExtraServer();
    ExtraServer(const ExtraServer&) = delete;
    ExtraServer& operator=(const ExtraServer&) = delete;
    int port() const { return port_; }
    // Kills the server at once (SIGKILL), as a crash or a pulled cable would end it.
    void kill();
    // Starts it again on the same port with the data it had; InnoDB recovers what was committed.
    void restart();
    const std::string& dir() const { return dir_; }  // its data folder, error log and socket folder name

private:
    std::string dir_;
    int port_ = 0;
};

// A port on 127.0.0.1 that takes connections and never answers them, for as long as this lives.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int unusedPort();

}  // namespace testsupport
