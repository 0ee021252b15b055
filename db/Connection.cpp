#include "db/Connection.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>

#include "db/ClientFailure.h"
#include "db/Error.h"
#include "db/LinkSetup.h"

namespace db {

namespace {

// What the client library would do for a single-byte character set; only used without a link.
void appendEscapedWithoutLink(std::string& out, std::string_view raw) {
    for (const char c : raw) {
        switch (c) {
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\x1a': out += "\\Z"; break;
            default: out += c;
        }
    }
}

}  // namespace

// ---- ResultSet ------------------------------------------------------------------------------------

ResultSet::ResultSet(st_mysql_res* result) : result_(result) {}

ResultSet::ResultSet(ResultSet&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
    if (this != &other) {
        if (result_) mysql_free_result(result_);
        result_ = other.result_;
        other.result_ = nullptr;
    }
    return *this;
}

ResultSet::~ResultSet() {
    if (result_) mysql_free_result(result_);
}

// ---- Connection -----------------------------------------------------------------------------------

Connection::Connection(std::string name)
    : name_(std::move(name)), activity_(std::make_shared<LinkActivity>(name_)) {}

Connection::~Connection() {
    // After the owner's last use: the thread that ends the connection need not be the owner.
    owner_ = std::this_thread::get_id();
    handedOver_ = false;
    disconnect();
}

namespace {

// A second user of a link would interleave its packets with the owner's: stopped at once, in every
// build, rather than left to corrupt a run.
[[noreturn]] void stopForOwner(const std::string& name, const char* what) {
    std::fprintf(stderr, "db::Connection %s: %s\n", name.c_str(), what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void Connection::claimOrStop() const {
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id owner = owner_.load(std::memory_order_acquire);
    if (owner == me) return;
    if (owner == std::thread::id() && handedOver_)
        stopForOwner(name_, "link used after it was handed over, before a thread adopted it");
    if (owner == std::thread::id() && owner_.compare_exchange_strong(owner, me)) return;
    stopForOwner(name_, "link used on a thread that does not own it");
}

void Connection::handOver() {
    checkOwner();
    handedOver_ = true;
    owner_ = std::thread::id();
}

void Connection::adopt() {
    const std::thread::id owner = owner_.load();
    if (owner != std::thread::id() && owner != std::this_thread::get_id())
        stopForOwner(name_, "link adopted while another thread owns it");
    owner_ = std::this_thread::get_id();
    handedOver_ = false;
}

void Connection::connect() {
    checkOwner();
    if (link_) return;  // changed settings wait for the next connect after a disconnect
    LinkHandle link;
    try {
        link = openLink(settings_);
    } catch (const SqlError& failure) {
        lastErrorText_ = failure.serverText();
        throw;
    }
    lastErrorText_.clear();
    affectedRows_ = 0;
    warningCount_ = 0;
    maxPacketBytes_ = 0;
    encryption_ = encryptionOf(link.get());
    link_ = std::move(link);
    activity_->attach(link_.get(), settings_.group);
}

void Connection::disconnect() {
    checkOwner();
    if (!link_) return;
    activity_->detach();
    link_.reset();
    encryption_.reset();
}

void Connection::raiseLastError(std::string_view sql) {
    // A refusal without a number or a text is a refusal all the same: the caller must never take
    // it for an empty answer (a count of 0 rows).
    ServerFailure failure = withWords(lastFailure(link_.get(), sql));
    lastErrorText_ = failure.text;
    raiseFailure(std::move(failure), settings_.side);
}

void Connection::send(std::string_view sql) {
    lastErrorText_.clear();
    warningCount_ = 0;
    const LinkWait waiting(activity_);
    if (mysql_real_query(link_.get(), sql.data(), sql.size()) != 0) raiseLastError(sql);
}

// Rows a statement happens to return are read and thrown away, so the link is ready again.
void Connection::discardResult(std::string_view sql) {
    const LinkWait waiting(activity_);
    ResultSet rows(mysql_store_result(link_.get()));
    if (!rows && mysql_errno(link_.get()) != 0) raiseLastError(sql);
    affectedRows_ = mysql_affected_rows(link_.get());
    warningCount_ = mysql_warning_count(link_.get());
}

void Connection::executeStatement(std::string_view sql) {
    checkOwner();
    connect();
    send(sql);
    discardResult(sql);
}

ResultSet Connection::openStatement(std::string_view sql) {
    checkOwner();
    connect();
    send(sql);
    const LinkWait waiting(activity_);
    ResultSet rows(mysql_store_result(link_.get()));
    if (!rows && mysql_errno(link_.get()) != 0) raiseLastError(sql);
    affectedRows_ = mysql_affected_rows(link_.get());
    return rows;
}

std::vector<std::vector<std::optional<std::string>>> Connection::textRows(std::string_view sql) {
    std::vector<std::vector<std::optional<std::string>>> out;
    const ResultSet rows = openStatement(sql);
    if (!rows) return out;
    const unsigned int columns = mysql_num_fields(rows.get());
    out.reserve(static_cast<std::size_t>(mysql_num_rows(rows.get())));
    while (MYSQL_ROW row = mysql_fetch_row(rows.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(rows.get());
        auto& values = out.emplace_back();
        values.reserve(columns);
        for (unsigned int i = 0; i < columns; ++i) {
            if (row[i]) values.emplace_back(std::string(row[i], lengths[i]));
            else values.emplace_back(std::nullopt);
        }
    }
    return out;
}

std::string Connection::lastErrorText() const { return lastErrorText_; }

std::uint64_t Connection::affectedRows() const { return affectedRows_; }

std::string Connection::firstWarningText() {
    const auto rows = textRows("show warnings limit 1");
    if (rows.empty() || rows.front().size() < 3 || !rows.front()[2]) return std::string();
    return *rows.front()[2];
}

std::size_t Connection::maxPacketBytes() {
    checkOwner();
    if (maxPacketBytes_ == 0) {
        const auto rows = textRows("select @@max_allowed_packet");
        if (!rows.empty() && rows.front().front()) maxPacketBytes_ = std::stoull(*rows.front().front());
    }
    return maxPacketBytes_;
}

bool Connection::offersArrayBinding() const {
    checkOwner();
    if (!link_) return false;
    // The capabilities the server announced, not its version text: a proxy or a fork may claim
    // any version. A MySQL server marks itself with CLIENT_MYSQL and has no extended capabilities.
    unsigned long capabilities = 0;
    unsigned long extended = 0;
    if (mariadb_get_infov(link_.get(), MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0 ||
        mariadb_get_infov(link_.get(), MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) != 0)
        return false;
    return (capabilities & CLIENT_MYSQL) == 0 && (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

void Connection::appendEscaped(std::string& out, std::string_view raw) const {
    checkOwner();
    if (!link_) {
        appendEscapedWithoutLink(out, raw);
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + raw.size() * 2 + 1);
    const unsigned long written =
        mysql_real_escape_string(link_.get(), out.data() + start, raw.data(), static_cast<unsigned long>(raw.size()));
    out.resize(start + written);
}

std::string Connection::escape(std::string_view raw) const {
    std::string out;
    out.reserve(raw.size() + 8);
    appendEscaped(out, raw);
    return out;
}

}  // namespace db
