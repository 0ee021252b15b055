#pragma once
// The split prototype's links: the client library used straight, so that the prototype measures the
// server's side of filling one table from several links, not the program's copy.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

namespace bench {

struct LinkCloser {
    void operator()(st_mysql* link) const;
};
struct StatementCloser {
    void operator()(st_mysql_stmt* statement) const;
};
using Link = std::unique_ptr<st_mysql, LinkCloser>;
using Statement = std::unique_ptr<st_mysql_stmt, StatementCloser>;

Link openLink(const std::string& host, int port, const std::string& database);
void run(st_mysql* link, const std::string& sql);
using TextRows = std::vector<std::vector<std::optional<std::string>>>;
TextRows query(st_mysql* link, const std::string& sql);
std::string scalar(st_mysql* link, const std::string& sql);
// The server's number for the link's session (for KILL, and to tell what it holds).
unsigned long sessionId(st_mysql* link);

// Rows read from the source as the client receives them (texts, NULLs), laid out for array binding.
struct TextBatch {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::string bytes;
    std::vector<std::size_t> offsets;  // per value: where it starts in bytes
    std::vector<unsigned long> lengths;
    std::vector<char> nulls;
    void clear() {
        rows = 0;
        bytes.clear();
        offsets.clear();
        lengths.clear();
        nulls.clear();
    }
};

// Streams `select` on the source link, handing batches of up to batchRows rows to `take`.
void readBatches(st_mysql* source, const std::string& select, std::size_t batchRows,
                 const std::function<void(TextBatch&)>& take);

// One array-bound insert of a batch's rows, prepared once for the link.
class BatchInsert {
public:
    BatchInsert(st_mysql* destination, const std::string& table, const std::vector<std::string>& columns);
    void insert(const TextBatch& batch);

private:
    st_mysql* destination_;
    std::size_t columns_;
    Statement statement_;
};

}  // namespace bench
