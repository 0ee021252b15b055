#pragma once
// A prepared insert's statements on its connection's link: prepared and executed there, on the
// link owner's thread, their failures thrown or handed back as the errors of db/Error.h. For the
// prepared inserts of db/ only.

#include <memory>
#include <string>

struct st_mysql_stmt;

namespace db {

class Connection;
struct BatchResult;

struct StatementCloser {
    void operator()(st_mysql_stmt* statement) const noexcept;
};
using StatementHandle = std::unique_ptr<st_mysql_stmt, StatementCloser>;

class InsertLink {
public:
    explicit InsertLink(Connection& connection) : connection_(&connection) {}

    Connection& connection() const { return *connection_; }
    // Stops the program (builds without NDEBUG) when the calling thread does not own the link.
    void checkOwner() const;

    // Prepares sql on the link, connected already. A statement the server will not prepare throws
    // db::SqlError, a lost link db::BrokenConnection.
    StatementHandle prepare(const std::string& sql) const;
    // Executes statement, bound already: accepted with its counts, or refused with the server's
    // failure; a lost link throws.
    BatchResult execute(st_mysql_stmt* statement) const;
    // The client library's failure on statement (binding it, setting its attributes), thrown.
    [[noreturn]] void raise(st_mysql_stmt* statement) const;

private:
    Connection* connection_;
};

}  // namespace db
