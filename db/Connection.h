#pragma once
// A connection to one MySQL server through the client library. Settings are plain stores that the
// next connect picks up; connect does nothing while connected. "Connected" is what the last login
// and disconnect left: the server is not asked.
//
// A link has one owner at a time: the first thread that uses it, or another while that one lends
// it (db/LinkLoan.h). Every build stops the program with a message when a thread that does not
// own the link uses it (the settings are no use of the link; neither is the destructor, which
// comes after the owner's last use). The owner's own use costs one atomic load and a compare.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/LinkActivity.h"
#include "db/LinkSecurity.h"
#include "db/LinkSettings.h"
#include "db/LinkSetup.h"

struct st_mysql;
struct st_mysql_res;

namespace db {

// A whole result brought to the client, freed with the object.
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(st_mysql_res* result);
    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    st_mysql_res* get() const { return result_; }
    explicit operator bool() const { return result_ != nullptr; }

private:
    st_mysql_res* result_ = nullptr;
};

class Connection {
public:
    explicit Connection(std::string name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }

    // Every setting of the next login in one value, handed out so that other links (a row
    // stream's, a server monitor's) are made the same way.
    const LinkSettings& linkSettings() const { return settings_; }
    void setLinkSettings(LinkSettings value) { settings_ = std::move(value); }

    // Which server of the run this is: its failures, and those of links made like it, say so.
    void setSide(LinkSide value) { settings_.side = value; }
    void setHostName(std::string value) { settings_.host = std::move(value); }
    void setPort(std::int32_t value) { settings_.port = value; }
    void setUser(std::string value) { settings_.user = std::move(value); }
    void setPassword(std::string value) { settings_.password = std::move(value); }
    void setDatabase(std::string value) { settings_.database = std::move(value); }
    // How long a login may wait for the server, in seconds (0: the client library's default).
    void setConnectTimeout(unsigned int seconds) { settings_.connectTimeoutSeconds = seconds; }
    // A Unix socket's path to log in through instead of host and port; empty: TCP.
    void setSocket(std::string value) { settings_.socket = std::move(value); }
    void setTls(TlsSettings value) { settings_.tls = std::move(value); }
    const std::string& hostName() const { return settings_.host; }
    std::int32_t port() const { return settings_.port; }
    const std::string& user() const { return settings_.user; }
    const std::string& password() const { return settings_.password; }
    const std::string& database() const { return settings_.database; }
    const std::string& socket() const { return settings_.socket; }
    const TlsSettings& tls() const { return settings_.tls; }
    unsigned int connectTimeout() const { return settings_.connectTimeoutSeconds; }

    // Throws "Erro SQL: <client text>" (a db::SqlError, or db::BrokenConnection when the server
    // cannot be reached or never answers within the connect timeout, 15 s unless set) or db::Error
    // "Não foi possível conectar ao servidor SQL". A certificate that
    // fails its check says "O certificado do servidor não pôde ser verificado (<client text>)"; a
    // mode that requires TLS refuses a server that offers none. After the login the session is set
    // up as every link needs it (db/LinkSession.h), or the login is given up.
    void connect();
    void disconnect();
    bool connected() const { return link_ != nullptr; }
    // What a watcher sees of the link (db/LinkActivity.h): its waits, its socket.
    const std::shared_ptr<LinkActivity>& activity() const { return activity_; }
    // What protects the link of the last login: nullopt when it goes in the clear or is not connected.
    const std::optional<LinkEncryption>& encryption() const { return encryption_; }

    // Statements, one full exchange each, connecting first when needed.
    // A rejection throws db::SqlError "Erro SQL: <client text, trimmed>" carrying the statement
    // (db::BrokenConnection when the link is lost); one that comes without a text says so in words
    // of ours (db/ClientFailure.h: withWords), never let through as an empty answer.
    void executeStatement(std::string_view sql);         // any rows it returns are discarded
    ResultSet openStatement(std::string_view sql);       // a statement that returns rows, stored whole
    // Small text results (SHOW ...), NULL as nullopt.
    std::vector<std::vector<std::optional<std::string>>> textRows(std::string_view sql);

    // The server's error text of the last statement (after a rejection), the number of rows the
    // last statement changed, and the warnings the server raised for it.
    std::string lastErrorText() const;
    std::uint64_t affectedRows() const;
    unsigned int warningCount() const { return warningCount_; }
    // The text of the first warning of the last statement; call it before anything else is sent.
    std::string firstWarningText();
    // The largest packet the server accepts (max_allowed_packet), asked once per login.
    std::size_t maxPacketBytes();

    // Whether the server takes a statement's rows as bound arrays (MariaDB's bulk operations), as it
    // told the client library at login; false without a link. No MySQL server offers it.
    bool offersArrayBinding() const;

    // Text escaped for this link's character set (mysql_real_escape_string), with its byte length.
    void appendEscaped(std::string& out, std::string_view raw) const;
    std::string escape(std::string_view raw) const;

private:
    friend class InsertLink;  // prepares and runs the prepared inserts' statements on this link
    [[noreturn]] void raiseLastError(std::string_view sql);
    // Runs one statement; a refusal always throws.
    void send(std::string_view sql);
    void discardResult(std::string_view sql);
    // Stops the program when the calling thread does not own the link; an unused link becomes its.
    void checkOwner() const {
        if (owner_.load(std::memory_order_acquire) != std::this_thread::get_id()) claimOrStop();
    }
    void claimOrStop() const;

    std::string name_;
    LinkSettings settings_;
    std::optional<LinkEncryption> encryption_;
    LinkHandle link_;
    std::shared_ptr<LinkActivity> activity_;
    std::string lastErrorText_;
    std::uint64_t affectedRows_ = 0;
    unsigned int warningCount_ = 0;
    std::size_t maxPacketBytes_ = 0;  // 0: not asked yet on this link
    mutable std::atomic<std::thread::id> owner_{};  // none: unused so far, or handed over
    std::atomic<bool> handedOver_{false};

    // Moved between threads by a loan (db/LinkLoan.h) only, which pairs every hand-over with its
    // adoption. The owner lets the link go; until a thread adopts it, no thread may use it.
    friend class LinkLoan;
    void handOver();
    // The calling thread owns the link from now on: it must have been handed over, be unused so
    // far, or be this thread's already.
    void adopt();
};

}  // namespace db
