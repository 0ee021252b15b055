/*
 * Gives the suites their way to the throwaway servers. Ports and script paths come from folders
 * named by environment variables, with compiled-in defaults, and from the first line of files the
 * server scripts leave in those folders. SqlClient is a blocking link over the MySQL C API, logged
 * in as root over TCP to 127.0.0.1. ScratchDatabase builds one such link for a freshly created
 * database and drops that database when it goes away. ExtraServer and the cluster functions drive
 * the start, stop, restart, kill and rejoin scripts through the shell, and SilentListener and
 * unusedPort hand out local ports that never answer or have no listener.
 */
#include "tests/support/TestServer.h"

#include <mysql.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Only the first line is read; a missing or unreadable file gives "", which callers take to mean
// there is no server there.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Collects the command's standard output and throws, with that output, when the command cannot
// start or exits non-zero; callers append 2>&1 so the scripts' error text lands in the message
// too.
std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

// Where ctest's fixture keeps its server, and the script that starts servers; the environment may
// point elsewhere.
const char* serverDir() {
    // The environment variable wins over the compiled-in folder, so a child process or another
    // fixture can be pointed elsewhere.
    const char* dir = std::getenv("CONVERSOR_TEST_SERVER_DIR");
    return dir ? dir : CONVERSOR_TEST_SERVER_DIR;
}

const char* serverScript() {
    const char* script = std::getenv("CONVERSOR_TEST_SERVER_SCRIPT");
    return script ? script : CONVERSOR_TEST_SERVER_SCRIPT;
}

}  // namespace

// std::stoi throws std::invalid_argument when the first line is not a number.
int serverPort() {
    const char* dir = serverDir();
    const std::string port = readFile(std::string(dir) + "/port");
    if (port.empty()) throw std::runtime_error(std::string("no test server in ") + dir);
    return std::stoi(port);
}

namespace {

std::string clusterDir() {
    const char* env = std::getenv("CONVERSOR_TEST_CLUSTER_DIR");
    return env ? env : CONVERSOR_TEST_CLUSTER_DIR;
}

// Runs, for example, "<script> kill '<clusterDir>' 2"; if the script exits non-zero, runCommand
// throws with its combined output.
void clusterCommand(const std::string& command, int node) {
    runCommand(std::string(CONVERSOR_TEST_CLUSTER_SCRIPT) + " " + command + " '" + clusterDir() + "' " +
               std::to_string(node) + " 2>&1");
}

}  // namespace

void killClusterNode(int node) { clusterCommand("kill", node); }

void rejoinClusterNode(int node) { clusterCommand("rejoin", node); }

int clusterPort(int node) {
    const std::string dir = clusterDir();
    const std::string port = readFile(dir + "/node" + std::to_string(node) + "/port");
    if (port.empty()) throw std::runtime_error("no test cluster node " + std::to_string(node) + " in " + dir);
    return std::stoi(port);
}

SqlClient::SqlClient(int port, const std::string& database) : link_(mysql_init(nullptr)) {
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(link_, MYSQL_OPT_PROTOCOL, &protocol);
    // TLS when the server offers it (plain otherwise), so a server that takes TLS links only is set up too.
    my_bool tls = 1;
    mysql_options(link_, MYSQL_OPT_SSL_ENFORCE, &tls);
    if (!mysql_real_connect(link_, "127.0.0.1", "root", "", database.empty() ? nullptr : database.c_str(),
                            static_cast<unsigned>(port), nullptr, CLIENT_MULTI_STATEMENTS)) {
        // The error text lives in the handle, so it is copied before mysql_close frees it.
        std::string message = mysql_error(link_);
        mysql_close(link_);
        throw std::runtime_error("test client cannot connect: " + message);
    }
}

SqlClient::~SqlClient() { mysql_close(link_); }

void SqlClient::exec(const std::string& sql) {
    if (mysql_real_query(link_, sql.data(), sql.size()) != 0)
        throw std::runtime_error(std::string(mysql_error(link_)) + " in: " + sql);
    // Drain every result, so multi-statement set-up texts leave the link clean.
    for (;;) {
        // A statement without a result set gives null here, and nothing needs freeing.
        if (MYSQL_RES* result = mysql_store_result(link_)) mysql_free_result(result);
        // mysql_next_result answers 0 when another result follows, -1 when none is left, and a
        // positive value when a later statement failed.
        const int more = mysql_next_result(link_);
        if (more < 0) break;
        if (more > 0) throw std::runtime_error(std::string(mysql_error(link_)) + " in: " + sql);
    }
}

// Reads only the first result set; a statement with none, such as an UPDATE, gives an empty
// vector.
std::vector<Row> SqlClient::rows(const std::string& sql) {
    if (mysql_real_query(link_, sql.data(), sql.size()) != 0)
        throw std::runtime_error(std::string(mysql_error(link_)) + " in: " + sql);
    MYSQL_RES* result = mysql_store_result(link_);
    std::vector<Row> out;
    if (!result) return out;
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths are taken so that values holding zero bytes are kept whole instead of being
        // cut at the first one.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        Row values;
        for (unsigned i = 0; i < columns; ++i) {
            if (row[i]) values.emplace_back(std::string(row[i], lengths[i]));
            else values.emplace_back(std::nullopt);
        }
        out.push_back(std::move(values));
    }
    mysql_free_result(result);
    return out;
}

std::optional<std::string> SqlClient::value(const std::string& sql) {
    auto all = rows(sql);
    // No row or no column throws, while a NULL in the first field comes back as nullopt.
    if (all.empty() || all.front().empty()) throw std::runtime_error("no value from: " + sql);
    return all.front().front();
}

std::string SqlClient::escape(const std::string& raw) {
    // The C API needs room for every byte escaped plus a terminator, and the buffer is then cut to
    // the length it reports: "it's" (4 bytes) gets 9 and ends as 5.
    std::string out(raw.size() * 2 + 1, '\0');
    out.resize(mysql_real_escape_string(link_, out.data(), raw.data(), raw.size()));
    return out;
}

ScratchDatabase::ScratchDatabase(const std::string& prefix, int port) : port_(port), client_(nullptr) {
    static std::atomic<int> counter{0};
    // With prefix "t", process 4242 and the third scratch database in that process, the name is
    // "t_4242_3"; the pid keeps processes sharing one server apart, and the atomic counter keeps
    // threads apart.
    name_ = prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    SqlClient admin(port_);
    // A database left by an earlier process with the same pid is dropped first, so CREATE does not
    // fail.
    admin.exec("DROP DATABASE IF EXISTS `" + name_ + "`");
    admin.exec("CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4");
    // The owned client is made only after the database exists, because it connects with that
    // database as its default; the admin link closes at the end of this scope.
    client_ = new SqlClient(port_, name_);
}

ScratchDatabase::~ScratchDatabase() {
    // The database's own client is closed first, then a new admin link drops the database, and any
    // failure there is swallowed.
    delete client_;
    try {
        SqlClient admin(port_);
        admin.exec("DROP DATABASE IF EXISTS `" + name_ + "`");
    } catch (...) {
        // never throw from a destructor; a stray database dies with the throwaway server
    }
}

// A word for the shell, whatever it holds.
static std::string shellQuoted(const std::string& word) {
    // The word goes in single quotes, and each quote inside becomes '\'' (close, escaped quote,
    // reopen): it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ExtraServer::ExtraServer(const std::vector<std::string>& serverOptions) {
    const char* script = serverScript();
    // mkdtemp replaces the Xs with a unique suffix in place, and the server gets a "server"
    // subfolder under that folder, which lets the destructor remove the parent afterwards.
    char pattern[] = "/tmp/conversor-extra-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for a second server");
    dir_ = std::string(pattern) + "/server";
    std::string command = std::string(script) + " start " + dir_;
    // Each option is quoted as one shell word, so values with blanks or quotes reach the script as
    // they stand.
    for (const std::string& option : serverOptions) command += " " + shellQuoted(option);
    const std::string output = runCommand(command + " 2>&1");
    // The port file is read after the start script returns; an empty file makes std::stoi throw.
    port_ = std::stoi(readFile(dir_ + "/port"));
    (void)output;
}

ExtraServer::~ExtraServer() {
    const char* script = serverScript();
    // An empty dir_ means no server was set up, so there is nothing to stop.
    if (!dir_.empty()) {
        const std::string command = std::string(script) + " stop " + dir_ + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            // nothing more to do: the folder is temporary
        }
        // rmdir removes the mkdtemp folder only when it is empty.
        rmdir(dir_.substr(0, dir_.rfind('/')).c_str());
    }
}

void ExtraServer::kill() {
    // The pid is read from the server folder's pid file; signal 0 only tests whether the process
    // exists, so the loop waits at most 200 × 20 ms = 4 s for it to vanish.
    const int pid = std::stoi(readFile(dir_ + "/pid"));
    ::kill(pid, SIGKILL);
    // the process is gone once its pid no longer answers
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) usleep(20000);
}

void ExtraServer::restart() {
    // Blocks until the script returns, and throws when it exits non-zero.
    runCommand(std::string(serverScript()) + " restart " + dir_ + " 2>&1");
}

SilentListener::SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    // The kernel completes connections into the backlog of 8 but they are never accepted, so a
    // client connects and then waits for a greeting that never comes.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(fd_); }

// Asks the kernel for a free port by binding to port 0, then closes the socket so that a
// connection there is refused.
int unusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    close(fd);  // nothing listens there once the socket is closed
    return port;
}

}  // namespace testsupport
