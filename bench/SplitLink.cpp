/*
 * Thin wrappers over the MySQL/MariaDB C client for the split prototype: openLink logs in and sets
 * the session, run and query execute text statements, readBatches streams a SELECT into TextBatch
 * buffers, and BatchInsert sends each batch back through one array-bound prepared insert. Client
 * failures become std::runtime_error carrying the server's message and error number.
 */
#include "bench/SplitLink.h"

#include <mysql.h>

#include <stdexcept>

namespace bench {

void LinkCloser::operator()(st_mysql* link) const { mysql_close(link); }
void StatementCloser::operator()(st_mysql_stmt* statement) const { mysql_stmt_close(statement); }

namespace {

[[noreturn]] void linkFailure(st_mysql* link, const std::string& what) {
    throw std::runtime_error(what + ": " + mysql_error(link) + " (" + std::to_string(mysql_errno(link)) + ")");
}

}  // namespace

Link openLink(const std::string& host, int port, const std::string& database) {
    Link link(mysql_init(nullptr));
    if (!link) throw std::runtime_error("mysql_init failed");
    // An empty database name passes null, so the link opens with no default database.
    if (!mysql_real_connect(link.get(), host.c_str(), "root", "", database.empty() ? nullptr : database.c_str(),
                            static_cast<unsigned int>(port), nullptr, 0))
        linkFailure(link.get(), "login to " + host + ":" + std::to_string(port));
    run(link.get(), "set names utf8mb4");
    // The seeded zero date-times go in as they are.
    run(link.get(), "set session sql_mode = ''");
    return link;
}

void run(st_mysql* link, const std::string& sql) {
    if (mysql_real_query(link, sql.data(), sql.size()) != 0) linkFailure(link, sql.substr(0, 200));
    // Any rows it returns are dropped.
    // Any rows it returns are dropped; a failure may come with them (a locking read's wait).
    do {
        // A statement may return several result sets; each is stored and freed so the link is
        // ready for the next statement, and an error from mysql_next_result itself is caught after
        // the loop.
        if (MYSQL_RES* result = mysql_store_result(link)) mysql_free_result(result);
        if (mysql_errno(link) != 0) linkFailure(link, sql.substr(0, 200));
    } while (mysql_next_result(link) == 0);
    if (mysql_errno(link) != 0) linkFailure(link, sql.substr(0, 200));
}

TextRows query(st_mysql* link, const std::string& sql) {
    if (mysql_real_query(link, sql.data(), sql.size()) != 0) linkFailure(link, sql.substr(0, 200));
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> result(mysql_store_result(link), mysql_free_result);
    TextRows rows;
    // mysql_store_result returns null both for statements without rows and on failure; the error
    // number tells them apart, and a null result past this check gives empty rows.
    if (mysql_errno(link) != 0) linkFailure(link, sql.substr(0, 200));
    if (!result) return rows;
    const unsigned int columns = mysql_num_fields(result.get());
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        std::vector<std::optional<std::string>> values;
        for (unsigned int c = 0; c < columns; ++c)
            values.push_back(row[c] ? std::optional<std::string>(std::string(row[c], lengths[c])) : std::nullopt);
        rows.push_back(std::move(values));
    }
    return rows;
}

std::string scalar(st_mysql* link, const std::string& sql) {
    const TextRows rows = query(link, sql);
    // No rows, a row without columns or a NULL first value all throw, so callers always get a
    // text.
    if (rows.empty() || rows[0].empty() || !rows[0][0]) throw std::runtime_error("no value from: " + sql);
    return *rows[0][0];
}

void readBatches(st_mysql* source, const std::string& select, std::size_t batchRows,
                 const std::function<void(TextBatch&)>& take) {
    if (mysql_real_query(source, select.data(), select.size()) != 0) linkFailure(source, "source");
    // mysql_use_result streams rows instead of holding the whole result, so the link can run
    // nothing else until every row is read.
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> result(mysql_use_result(source), mysql_free_result);
    if (!result) linkFailure(source, "source");
    const std::size_t columns = mysql_num_fields(result.get());
    TextBatch batch;
    batch.columns = columns;
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        for (std::size_t c = 0; c < columns; ++c) {
            // Every value, NULL included, gets an offset, a length and a flag in row-major order,
            // so value c of row r sits at r * columns + c, as BatchInsert reads it.
            batch.offsets.push_back(batch.bytes.size());
            batch.lengths.push_back(row[c] ? lengths[c] : 0);
            batch.nulls.push_back(row[c] ? 0 : 1);
            if (row[c]) batch.bytes.append(row[c], lengths[c]);
        }
        // With batchRows 500 and 1050 rows, take gets 500, 500 and then 50 rows; batchRows 0 never
        // matches, so every row arrives in the final call. The batch is rebuilt after take, so
        // take may move from it.
        if (++batch.rows == batchRows) {
            take(batch);
            batch = TextBatch{};
            batch.columns = columns;
        }
    }
    // A fetch loop cut short by a failure is told apart from the natural end here, before the last
    // partial batch is handed on.
    if (mysql_errno(source) != 0) linkFailure(source, "source");
    if (batch.rows > 0) take(batch);
}

unsigned long sessionId(st_mysql* link) { return mysql_thread_id(link); }

BatchInsert::BatchInsert(st_mysql* destination, const std::string& table, const std::vector<std::string>& columns)
    : destination_(destination), columns_(columns.size()), statement_(mysql_stmt_init(destination)) {
    std::string sql = "insert into `" + table + "` (";
    std::string marks;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        sql += (c ? ", `" : "`") + columns[c] + "`";
        marks += c ? ", ?" : "?";
    }
    sql += ") values (" + marks + ")";
    // The statement reads insert into `t` (`a`, `b`) values (?, ?), prepared once here and reused
    // by every insert call.
    if (!statement_ || mysql_stmt_prepare(statement_.get(), sql.data(), sql.size()) != 0) linkFailure(destination, sql);
}

void BatchInsert::insert(const TextBatch& batch) {
    if (batch.rows == 0) return;
    // Column-wise arrays: per column a pointer, a length and an indicator per row.
    std::vector<std::vector<char*>> pointers(columns_, std::vector<char*>(batch.rows));
    std::vector<std::vector<unsigned long>> lengths(columns_, std::vector<unsigned long>(batch.rows));
    std::vector<std::vector<char>> indicators(columns_, std::vector<char>(batch.rows));
    // The pointers aim into batch.bytes, so the batch must stay unchanged until execute returns.
    char* base = const_cast<char*>(batch.bytes.data());
    for (std::size_t r = 0; r < batch.rows; ++r)
        for (std::size_t c = 0; c < columns_; ++c) {
            const std::size_t at = r * columns_ + c;
            pointers[c][r] = base + batch.offsets[at];
            lengths[c][r] = batch.lengths[at];
            indicators[c][r] = batch.nulls[at] ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
        }
    std::vector<MYSQL_BIND> binds(columns_);
    for (std::size_t c = 0; c < columns_; ++c) {
        binds[c] = MYSQL_BIND{};
        binds[c].buffer_type = MYSQL_TYPE_STRING;
        binds[c].buffer = pointers[c].data();
        binds[c].length = lengths[c].data();
        binds[c].u.indicator = indicators[c].data();
    }
    // STMT_ATTR_ARRAY_SIZE makes one execute send every row of the batch, each column bound as
    // text from the local arrays above.
    unsigned int size = static_cast<unsigned int>(batch.rows);
    if (mysql_stmt_attr_set(statement_.get(), STMT_ATTR_ARRAY_SIZE, &size) != 0 ||
        mysql_stmt_bind_param(statement_.get(), binds.data()) != 0 || mysql_stmt_execute(statement_.get()) != 0)
        throw std::runtime_error(std::string("insert: ") + mysql_stmt_error(statement_.get()));
}

}  // namespace bench
