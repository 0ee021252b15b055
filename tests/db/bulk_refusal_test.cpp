// What the server does with a statement of many rows sent by array binding, as the copy relies on
// it: what a refusal leaves behind per engine, what the refusal and the warnings say, and which
// auto-increment values the rows get.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/ParamValue.h"
#include "db/PreparedInsert.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;
using testsupport::ScratchDatabase;

struct Line {
    std::int64_t k;
    std::string s;
};

class BulkTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_.setHostName("127.0.0.1");
        connection_.setPort(database_.port());
        connection_.setUser("root");
        connection_.setDatabase(database_.name());
        connection_.connect();
    }

    void makeTable(const std::string& name, const std::string& engine) {
        database_.sql().exec("create table " + name +
                             " (id int auto_increment primary key, k int, s varchar(3), unique key (k)) engine=" +
                             engine + "; insert into " + name + "(k, s) values (5, 'pre')");
    }

    // Gathers the lines as rows of insert.
    static void gather(db::PreparedInsert& insert, const std::vector<Line>& lines) {
        insert.clear();
        for (const Line& line : lines) {
            const db::ParamValue k{db::ParamValue::Kind::Integer, {}, line.k, 0};
            const db::ParamValue s{db::ParamValue::Kind::Text, line.s, 0, 0};
            const db::ParamValue* row[] = {&k, &s};
            ASSERT_EQ(insert.addRow(row), db::PreparedInsert::Add::Added);
        }
    }

    // The first refusal's text when the lines go one literal insert each into table.
    std::string oneByOne(const std::string& table, const std::vector<Line>& lines) {
        std::string first;
        for (const Line& line : lines) {
            try {
                connection_.executeStatement("insert into " + table + "(k, s) values (" + std::to_string(line.k) +
                                             ", '" + line.s + "')");
            } catch (const db::Error&) {
                if (first.empty()) first = connection_.lastErrorText();
            }
        }
        return first;
    }

    long count(const std::string& table) { return std::stol(*connection_.textRows("select count(*) from " + table)[0][0]); }

    std::vector<Row> contents(const std::string& table) {
        return database_.sql().rows("select k, s from " + table + " order by id");
    }

    ScratchDatabase database_{"bulk"};
    db::Connection connection_{"destino"};
};

// Fifteen lines whose line `refused` (from 1) repeats the key already there; long texts before and
// after it, and a second duplicate later.
std::vector<Line> linesRefusedAt(int refused) {
    std::vector<Line> lines;
    for (int i = 1; i <= 15; ++i) lines.push_back({100 + i, i % 4 == 0 ? "longo" : "ok"});
    lines[static_cast<std::size_t>(refused - 1)].k = 5;
    lines[14].k = 5;
    return lines;
}

TEST_F(BulkTest, InnoDBUndoesARefusedStatementWhole) {
    makeTable("t", "InnoDB");
    makeTable("twin", "InnoDB");
    connection_.executeStatement("set session sql_mode = ''");
    db::PreparedInsert insert(connection_, "t", {"k", "s"});
    for (const int refused : {1, 6, 14}) {
        SCOPED_TRACE("refused at line " + std::to_string(refused));
        const auto lines = linesRefusedAt(refused);
        gather(insert, lines);
        const long before = count("t");
        const db::BatchResult result = insert.executeAll();
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.errorNumber, 1062u);
        EXPECT_EQ(result.sqlState, "23000");
        EXPECT_EQ(count("t"), before);  // the lines before the refused one are gone too

        // Sent again line by line, the table ends as the row-by-row copy leaves it.
        std::string first;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const db::BatchResult alone = insert.executeRow(i);
            if (!alone.accepted && first.empty()) first = alone.message;
        }
        EXPECT_EQ(first, oneByOne("twin", lines));
        EXPECT_EQ(first, result.message);
        EXPECT_EQ(contents("t"), contents("twin"));
        database_.sql().exec("delete from t where k <> 5; delete from twin where k <> 5");
    }
}

// Also with four rows to an array element: the twelve rows of whole sets go as one statement, the
// three left over as a second.
TEST_F(BulkTest, MyISAMKeepsTheRowsBeforeTheRefusedOne) {
    makeTable("t", "MyISAM");
    makeTable("twin", "MyISAM");
    connection_.executeStatement("set session sql_mode = ''");
    for (const std::size_t rowsPerSet : {1, 4}) {
        for (const int refused : {1, 6, 14}) {
            SCOPED_TRACE("refused at line " + std::to_string(refused) + ", rows per set " + std::to_string(rowsPerSet));
            const auto lines = linesRefusedAt(refused);
            // Under the lock nobody else writes, so the count tells where the statement stopped.
            connection_.executeStatement("lock tables t write");
            db::PreparedInsert insert(connection_, "t", {"k", "s"}, rowsPerSet);
            gather(insert, lines);
            const long before = count("t");
            const db::BatchResult result = insert.executeAll();
            ASSERT_FALSE(result.accepted);
            // A refusal reports no count of its own, only that of whole sets accepted before it.
            EXPECT_EQ(result.affectedRows, rowsPerSet == 4 && refused > 12 ? 12u : 0u);
            const long kept = count("t") - before;
            EXPECT_EQ(kept, refused - 1);

            // The refused line alone, then the rest as one statement again.
            const db::BatchResult alone = insert.executeRow(static_cast<std::size_t>(kept));
            EXPECT_FALSE(alone.accepted);
            EXPECT_EQ(alone.message, result.message);
            const std::size_t rest = static_cast<std::size_t>(kept) + 1;
            const db::BatchResult after = insert.execute(rest, lines.size() - rest);
            EXPECT_FALSE(after.accepted);  // the last line repeats the key as well
            EXPECT_EQ(count("t") - before, 13);
            connection_.executeStatement("unlock tables");

            EXPECT_EQ(result.message, oneByOne("twin", lines));
            EXPECT_EQ(contents("t"), contents("twin"));
            database_.sql().exec("delete from t where k <> 5; delete from twin where k <> 5");
        }
    }
}

// A refusal that names a row counts the statement's rows; sent alone, the row gets the text the
// row-by-row copy shows.
TEST_F(BulkTest, ARowSentAloneGetsItsOwnMessage) {
    for (const char* engine : {"InnoDB", "MyISAM"}) {
        SCOPED_TRACE(engine);
        database_.sql().exec("drop table if exists t, twin");
        makeTable("t", engine);
        makeTable("twin", engine);
        connection_.executeStatement("set session sql_mode = 'STRICT_ALL_TABLES'");
        const std::vector<Line> lines{{1, "a"}, {2, "b"}, {3, "longo"}, {4, "d"}};
        db::PreparedInsert insert(connection_, "t", {"k", "s"});
        gather(insert, lines);
        const db::BatchResult result = insert.executeAll();
        EXPECT_EQ(result.message, "Data too long for column 's' at row 3");
        database_.sql().exec("delete from t where k <> 5");
        EXPECT_EQ(insert.executeRow(2).message, "Data too long for column 's' at row 1");
        EXPECT_EQ(oneByOne("twin", lines), "Data too long for column 's' at row 1");
    }
}

// An accepted statement reports its rows and the sum of its rows' warnings (the warnings alone are
// checked per value in prepared_insert_test). A refused one reports no warning count, and the
// server's list then holds the refusal and the warnings of later rows it never stored: the warnings
// of rows a refused statement kept cannot be read from it.
TEST_F(BulkTest, WarningCounts) {
    makeTable("t", "MyISAM");
    connection_.executeStatement("set session sql_mode = ''");
    db::PreparedInsert insert(connection_, "t", {"k", "s"});
    gather(insert, {{1, "longo"}, {2, "ok"}, {3, "longo"}, {4, "longo"}});
    const db::BatchResult accepted = insert.executeAll();
    EXPECT_TRUE(accepted.accepted);
    EXPECT_EQ(accepted.affectedRows, 4u);
    EXPECT_EQ(accepted.warnings, 3u);

    gather(insert, {{11, "ok"}, {5, "ok"}, {13, "longo"}, {14, "longo"}});
    const db::BatchResult refused = insert.executeAll();
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.warnings, 0u);
    EXPECT_EQ(*connection_.textRows("show count(*) warnings")[0][0], "3");
    EXPECT_EQ(count("t"), 6);  // 'pre', four rows, and 11
}

// With the server's default innodb_autoinc_lock_mode (1), a statement of unknown row count takes
// auto-increment values in runs of 1, 2, 4, 8, ...: statements of 2^k - 1 rows use every value they
// take, others leave gaps. A refused statement loses every value taken up to its refused row.
TEST_F(BulkTest, InnoDBAutoIncrementValues) {
    ASSERT_EQ(*connection_.textRows("select @@innodb_autoinc_lock_mode")[0][0], "1");
    database_.sql().exec("create table t (id int auto_increment primary key, k int, s varchar(3), unique key (k))");
    db::PreparedInsert insert(connection_, "t", {"k", "s"});
    auto sendRun = [&](int rows, int from) {
        std::vector<Line> lines;
        for (int i = 0; i < rows; ++i) lines.push_back({from + i, "x"});
        gather(insert, lines);
        return insert.executeAll();
    };
    auto maxId = [&] { return std::stol(*connection_.textRows("select max(id) from t")[0][0]); };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sendRun(63, 1000 + 63 * i).accepted);
    EXPECT_EQ(maxId(), 3 * 63);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sendRun(64, 2000 + 64 * i).accepted);
    EXPECT_EQ(count("t"), 3 * 63 + 3 * 64);
    EXPECT_EQ(maxId(), 3 * 63 + 127 * 2 + 64);  // each 64-row statement took 127 values

    // Several rows to an array element leave gaps whatever the statement's size.
    {
        db::PreparedInsert sets(connection_, "t", {"k", "s"}, 4);
        const long before = maxId();
        for (int i = 0; i < 3; ++i) {
            std::vector<Line> lines;
            for (int j = 0; j < 64; ++j) lines.push_back({3000 + 64 * i + j, "x"});
            gather(sets, lines);
            ASSERT_TRUE(sets.executeAll().accepted);
        }
        EXPECT_EQ(count("t"), 3 * 63 + 6 * 64);
        EXPECT_GT(maxId() - before, 3 * 64);
    }

    // A lone row before and after the refused statement shows how many values it took.
    for (const auto& [refusedAt, lost] : {std::pair{1, 1}, {3, 3}, {4, 7}, {13, 15}}) {
        ASSERT_TRUE(sendRun(1, 8000 + refusedAt).accepted);
        const long before = maxId();
        std::vector<Line> lines;
        for (int i = 1; i <= 20; ++i) lines.push_back({5000 + 100 * refusedAt + i, "x"});
        lines[static_cast<std::size_t>(refusedAt - 1)].k = 1000;
        gather(insert, lines);
        ASSERT_FALSE(insert.executeAll().accepted);
        ASSERT_TRUE(sendRun(1, 9000 + refusedAt).accepted);
        EXPECT_EQ(maxId(), before + lost + 1) << "refused at row " << refusedAt;
    }
}

TEST_F(BulkTest, MyISAMAutoIncrementValuesHaveNoGaps) {
    for (const std::size_t rowsPerSet : {1, 16}) {
        database_.sql().exec(
            "drop table if exists t; create table t (id int auto_increment primary key, k int, s varchar(3),"
            " unique key (k)) engine=MyISAM");
        db::PreparedInsert insert(connection_, "t", {"k", "s"}, rowsPerSet);
        std::vector<Line> lines;
        for (int i = 0; i < 100; ++i) lines.push_back({i, "x"});
        gather(insert, lines);
        ASSERT_TRUE(insert.executeAll().accepted);
        for (Line& line : lines) line.k += 1000;
        lines[40].k = 3;  // refused there: forty rows stay
        gather(insert, lines);
        ASSERT_FALSE(insert.executeAll().accepted);
        const auto ids = database_.sql().rows("select count(*), max(id) from t");
        EXPECT_EQ(ids[0][0], "140") << rowsPerSet;
        EXPECT_EQ(ids[0][1], "140") << rowsPerSet;
    }
}

TEST_F(BulkTest, ALostLinkThrowsAndABadStatementThrowsOnPrepare) {
    database_.sql().exec("create table t (k int)");
    db::PreparedInsert insert(connection_, "t", {"k"});
    const db::ParamValue k{db::ParamValue::Kind::Integer, {}, 1, 0};
    const db::ParamValue* row[] = {&k};
    insert.addRow(row);
    const std::string id = *connection_.textRows("select connection_id()")[0][0];
    database_.sql().exec("kill " + id);
    EXPECT_THROW(insert.executeAll(), db::Error);

    db::Connection fresh("destino");
    fresh.setHostName("127.0.0.1");
    fresh.setPort(database_.port());
    fresh.setUser("root");
    fresh.setDatabase(database_.name());
    try {
        db::PreparedInsert missing(fresh, "t", {"nada"});
        ADD_FAILURE() << "prepared an insert into a column that does not exist";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: Unknown column 'nada'", 0), 0u) << e.what();
    }
    EXPECT_THROW(db::PreparedInsert(fresh, "t", {}), db::Error);
}

}  // namespace
