#pragma once
// Option files as the MySQL tools read them (my.cnf, ~/.my.cnf): "[group]" lines, then
// "name=value" or a bare "name". Names take "-" or "_" alike and may carry "loose-"; a value may be
// quoted ('...' or "...") and takes the escapes \n \t \r \b \s \\ \' \"; "#" starts a comment
// outside quotes, ";" too at the start of a line. "!include FILE" and "!includedir DIR" (its *.cnf
// files in name order) read other files at that point; a missing one is passed over.
//
// Groups are read in tiers, lowest first: a later tier wins over an earlier one whatever the files'
// order, and within one tier the last line read wins. The client groups make one tier, as the
// MariaDB clients read [client], [client-server] and [client-mariadb] alike.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Error.h"
#include "db/LinkSecurity.h"

namespace db {

// A file that cannot be used: "<file>:<line>: <why>", or the file that cannot be read.
class OptionFileError : public Error {
public:
    using Error::Error;
};

// One line of a file that sets something, with its group (lowercase); a bare name has no value.
struct OptionLine {
    std::string group;
    std::string name;
    std::optional<std::string> value;
};

// A directive to read more files where it stands.
struct OptionInclude {
    std::string path;
    bool folder = false;  // !includedir
};

// A file's lines in order; `origin` names it in error texts.
struct ParsedOptionText {
    std::vector<OptionLine> lines;
    // Each include with the number of lines read before it.
    std::vector<std::pair<std::size_t, OptionInclude>> includes;
};
ParsedOptionText parseOptionText(std::string_view text, const std::string& origin);

// What the files (or an address) give for one side; unset: not given.
struct ClientOptions {
    std::optional<std::string> user, password, host, port, socket;
    std::optional<std::string> sslMode, sslCa, sslCapath, sslCert, sslKey;
    // The conversor's own: how long a link waited on may move nothing (seconds), whether the
    // source's tables without transactions are held for reading for the run (a bare name: "1"),
    // and how many tables are copied at once.
    std::optional<std::string> netTimeout;
    std::optional<std::string> lockSourceTables;
    std::optional<std::string> jobs;
    // A bare "password": the user asks to be asked for it, as the MySQL clients' -p without a value.
    bool askPassword = false;

    // The other's set values win.
    void overlay(const ClientOptions& other);
    // Takes one line's setting when it is one of these; a bare "password" forgets an earlier one
    // and asks for it (askPassword), as the tools do. MariaDB's ssl-verify-server-cert and skip-ssl set the mode.
    void take(const OptionLine& line);
};

// The TLS settings, PREFERRED when no mode is given; throws OptionFileError naming a bad ssl-mode.
TlsSettings tlsSettingsOf(const ClientOptions& options);

// Which files: the standard ones, only one, or none.
struct OptionFileChoice {
    enum class Kind { Standard, Only, None } kind = Kind::Standard;
    std::string file;  // for Only
    std::string extraFile{};  // for Standard (--defaults-extra-file): must exist, read before ~/.my.cnf
};

// The files the mysql client reads, in its order: /etc/my.cnf, /etc/mysql/my.cnf, ~/.my.cnf; on
// Windows %WINDIR%\my.ini and my.cnf, C:\my.ini and my.cnf, the program's folder (db/<system>).
std::vector<std::string> standardOptionFiles();

// The groups a read takes, in tiers lowest first (see above).
struct OptionGroups {
    std::vector<std::vector<std::string>> tiers;
    // Each group a tier of its own.
    OptionGroups(std::initializer_list<std::string> groups);
    explicit OptionGroups(std::vector<std::vector<std::string>> groupTiers) : tiers(std::move(groupTiers)) {}
};

// The groups one side reads: [client] with MariaDB's [client-server] and [client-mariadb] (where
// Debian keeps its socket), then [conversor], then [conversor-<side>] ("source" or "destination").
OptionGroups optionGroupsFor(const std::string& side);

// Reads the chosen files' settings for the groups. A standard file that is missing is passed
// over; the one file of Only must exist. Throws OptionFileError.
//
// A file (or an included one) that every user may write is not read, as the MySQL tools pass it
// over: anyone could put a password or TLS settings there. Its path goes to `ignored` (when given),
// for the caller to warn of (ignoredFileWarning).
ClientOptions readClientOptions(const OptionFileChoice& choice, const OptionGroups& groups,
                                std::vector<std::string>* ignored = nullptr);
// The same over a list of files, each of which may be missing.
ClientOptions readClientOptions(const std::vector<std::string>& files, const OptionGroups& groups,
                                std::vector<std::string>* ignored = nullptr);

// The MySQL clients' environment variables, below the command line and the files: MYSQL_PWD (the
// password; set, even empty, it counts), MYSQL_HOST and MYSQL_TCP_PORT (when not empty).
ClientOptions environmentOptions();
// The files' settings with the environment's where they give none.
ClientOptions withEnvironment(const ClientOptions& files);

// The socket a login to `host` goes through, as the MySQL clients choose it: for "localhost" with
// no port of its own, the files' socket, else the local server's default (MYSQL_UNIX_PORT, else
// the client library's); empty for any other host or with a port (TCP), and on Windows unless the
// files name a pipe.
std::string localSocketFor(const std::string& host, bool portGiven, const ClientOptions& files);

// "Aviso: o arquivo de opções FILE pode ser alterado por qualquer usuário e foi ignorado."
std::string ignoredFileWarning(const std::string& file);

}  // namespace db
