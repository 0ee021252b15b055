// What the server does with a statement of many rows, sent by array binding or as a multi-row
// statement, as the copy relies on it: what a refusal leaves behind per engine, what the refusal and
// the warnings say, and which auto-increment values the rows get. Which way rows go follows what the
// server offers: a MySQL face of the server offers no array binding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/ParamValue.h"
#include "db/PreparedInsert.h"
#include "tests/support/MysqlFace.h"
#include "tests/support/TestServer.h"

namespace {

// What the server said of a refused statement; empty when it was accepted.
std::string refusalText(const db::BatchResult& result) { return result.refusal ? result.refusal->serverText() : ""; }

using testsupport::Row;
using testsupport::ScratchDatabase;

struct Line {
    std::int64_t k;
    std::string s;
};

// Each case on both paths: array binding, and multi-row statements (forced on the same link).
class BulkTest : public ::testing::TestWithParam<db::InsertPath> {
protected:
    static db::InsertPath path() { return GetParam(); }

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

TEST_P(BulkTest, InnoDBUndoesARefusedStatementWhole) {
    makeTable("t", "InnoDB");
    makeTable("twin", "InnoDB");
    connection_.executeStatement("set session sql_mode = ''");
    db::PreparedInsert insert(connection_, "t", {"k", "s"}, 1, {}, path());
    for (const int refused : {1, 6, 14}) {
        SCOPED_TRACE("refused at line " + std::to_string(refused));
        const auto lines = linesRefusedAt(refused);
        gather(insert, lines);
        const long before = count("t");
        const db::BatchResult result = insert.executeAll();
        ASSERT_FALSE(result.accepted());
        EXPECT_EQ(result.refusal->number(), 1062u);
        EXPECT_EQ(result.refusal->sqlState(), "23000");
        EXPECT_EQ(count("t"), before);  // the lines before the refused one are gone too

        // Sent again line by line, the table ends as the row-by-row copy leaves it.
        std::string first;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const db::BatchResult alone = insert.executeRow(i);
            if (!alone.accepted() && first.empty()) first = refusalText(alone);
        }
        EXPECT_EQ(first, oneByOne("twin", lines));
        EXPECT_EQ(first, refusalText(result));
        EXPECT_EQ(contents("t"), contents("twin"));
        database_.sql().exec("delete from t where k <> 5; delete from twin where k <> 5");
    }
}

// Also with four rows to an array element: the twelve rows of whole sets go as one statement, the
// three left over as a second.
TEST_P(BulkTest, MyISAMKeepsTheRowsBeforeTheRefusedOne) {
    makeTable("t", "MyISAM");
    makeTable("twin", "MyISAM");
    connection_.executeStatement("set session sql_mode = ''");
    for (const std::size_t rowsPerSet : {1, 4}) {
        for (const int refused : {1, 6, 14}) {
            SCOPED_TRACE("refused at line " + std::to_string(refused) + ", rows per set " + std::to_string(rowsPerSet));
            const auto lines = linesRefusedAt(refused);
            // Under the lock nobody else writes, so the count tells where the statement stopped.
            connection_.executeStatement("lock tables t write");
            db::PreparedInsert insert(connection_, "t", {"k", "s"}, rowsPerSet, {}, path());
            gather(insert, lines);
            const long before = count("t");
            const db::BatchResult result = insert.executeAll();
            ASSERT_FALSE(result.accepted());
            // A refusal reports no count of its own, only that of whole sets accepted before it
            // (a multi-row statement has no sets).
            const bool sets = rowsPerSet == 4 && path() == db::InsertPath::Offered;
            EXPECT_EQ(result.affectedRows, sets && refused > 12 ? 12u : 0u);
            const long kept = count("t") - before;
            EXPECT_EQ(kept, refused - 1);

            // The refused line alone, then the rest as one statement again.
            const db::BatchResult alone = insert.executeRow(static_cast<std::size_t>(kept));
            EXPECT_FALSE(alone.accepted());
            EXPECT_EQ(refusalText(alone), refusalText(result));
            const std::size_t rest = static_cast<std::size_t>(kept) + 1;
            const db::BatchResult after = insert.execute(rest, lines.size() - rest);
            EXPECT_FALSE(after.accepted());  // the last line repeats the key as well
            EXPECT_EQ(count("t") - before, 13);
            connection_.executeStatement("unlock tables");

            EXPECT_EQ(refusalText(result), oneByOne("twin", lines));
            EXPECT_EQ(contents("t"), contents("twin"));
            database_.sql().exec("delete from t where k <> 5; delete from twin where k <> 5");
        }
    }
}

// A refusal that names a row counts the statement's rows; sent alone, the row gets the text the
// row-by-row copy shows.
TEST_P(BulkTest, ARowSentAloneGetsItsOwnMessage) {
    for (const char* engine : {"InnoDB", "MyISAM"}) {
        SCOPED_TRACE(engine);
        database_.sql().exec("drop table if exists t, twin");
        makeTable("t", engine);
        makeTable("twin", engine);
        connection_.executeStatement("set session sql_mode = 'STRICT_ALL_TABLES'");
        const std::vector<Line> lines{{1, "a"}, {2, "b"}, {3, "longo"}, {4, "d"}};
        db::PreparedInsert insert(connection_, "t", {"k", "s"}, 1, {}, path());
        gather(insert, lines);
        const db::BatchResult result = insert.executeAll();
        EXPECT_EQ(refusalText(result), "Data too long for column 's' at row 3");
        database_.sql().exec("delete from t where k <> 5");
        EXPECT_EQ(refusalText(insert.executeRow(2)), "Data too long for column 's' at row 1");
        EXPECT_EQ(oneByOne("twin", lines), "Data too long for column 's' at row 1");
    }
}

// An accepted statement reports its rows and the sum of its rows' warnings (the warnings alone are
// checked per value in prepared_insert_test). A refused one reports no warning count; by array
// binding, the server's list then holds the refusal and the warnings of later rows it never stored:
// the warnings of rows a refused statement kept cannot be read from it.
TEST_P(BulkTest, WarningCounts) {
    makeTable("t", "MyISAM");
    connection_.executeStatement("set session sql_mode = ''");
    db::PreparedInsert insert(connection_, "t", {"k", "s"}, 1, {}, path());
    gather(insert, {{1, "longo"}, {2, "ok"}, {3, "longo"}, {4, "longo"}});
    const db::BatchResult accepted = insert.executeAll();
    EXPECT_TRUE(accepted.accepted());
    EXPECT_EQ(accepted.affectedRows, 4u);
    EXPECT_EQ(accepted.warnings, 3u);

    gather(insert, {{11, "ok"}, {5, "ok"}, {13, "longo"}, {14, "longo"}});
    const db::BatchResult refused = insert.executeAll();
    EXPECT_FALSE(refused.accepted());
    EXPECT_EQ(refused.warnings, 0u);
    // Array binding lists the refusal and the warnings of the two later rows it never stored; a
    // multi-row statement stops at its refused row and lists the refusal alone.
    EXPECT_EQ(*connection_.textRows("show count(*) warnings")[0][0], path() == db::InsertPath::Offered ? "3" : "1");
    EXPECT_EQ(count("t"), 6);  // 'pre', four rows, and 11
}

// With the server's default innodb_autoinc_lock_mode (1), a statement of unknown row count takes
// auto-increment values in runs of 1, 2, 4, 8, ...: statements of 2^k - 1 rows use every value they
// take, others leave gaps. A refused statement loses every value taken up to its refused row.
using ArrayBindingTest = BulkTest;

TEST_P(ArrayBindingTest, InnoDBAutoIncrementValues) {
    ASSERT_EQ(*connection_.textRows("select @@innodb_autoinc_lock_mode")[0][0], "1");
    database_.sql().exec("create table t (id int auto_increment primary key, k int, s varchar(3), unique key (k))");
    db::PreparedInsert insert(connection_, "t", {"k", "s"}, 1, {}, path());
    auto sendRun = [&](int rows, int from) {
        std::vector<Line> lines;
        for (int i = 0; i < rows; ++i) lines.push_back({from + i, "x"});
        gather(insert, lines);
        return insert.executeAll();
    };
    auto maxId = [&] { return std::stol(*connection_.textRows("select max(id) from t")[0][0]); };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sendRun(63, 1000 + 63 * i).accepted());
    EXPECT_EQ(maxId(), 3 * 63);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sendRun(64, 2000 + 64 * i).accepted());
    EXPECT_EQ(count("t"), 3 * 63 + 3 * 64);
    EXPECT_EQ(maxId(), 3 * 63 + 127 * 2 + 64);  // each 64-row statement took 127 values

    // Several rows to an array element leave gaps whatever the statement's size.
    {
        db::PreparedInsert sets(connection_, "t", {"k", "s"}, 4, {}, path());
        const long before = maxId();
        for (int i = 0; i < 3; ++i) {
            std::vector<Line> lines;
            for (int j = 0; j < 64; ++j) lines.push_back({3000 + 64 * i + j, "x"});
            gather(sets, lines);
            ASSERT_TRUE(sets.executeAll().accepted());
        }
        EXPECT_EQ(count("t"), 3 * 63 + 6 * 64);
        EXPECT_GT(maxId() - before, 3 * 64);
    }

    // A lone row before and after the refused statement shows how many values it took.
    for (const auto& [refusedAt, lost] : {std::pair{1, 1}, {3, 3}, {4, 7}, {13, 15}}) {
        ASSERT_TRUE(sendRun(1, 8000 + refusedAt).accepted());
        const long before = maxId();
        std::vector<Line> lines;
        for (int i = 1; i <= 20; ++i) lines.push_back({5000 + 100 * refusedAt + i, "x"});
        lines[static_cast<std::size_t>(refusedAt - 1)].k = 1000;
        gather(insert, lines);
        ASSERT_FALSE(insert.executeAll().accepted());
        ASSERT_TRUE(sendRun(1, 9000 + refusedAt).accepted());
        EXPECT_EQ(maxId(), before + lost + 1) << "refused at row " << refusedAt;
    }
}

TEST_P(BulkTest, MyISAMAutoIncrementValuesHaveNoGaps) {
    for (const std::size_t rowsPerSet : {1, 16}) {
        database_.sql().exec(
            "drop table if exists t; create table t (id int auto_increment primary key, k int, s varchar(3),"
            " unique key (k)) engine=MyISAM");
        db::PreparedInsert insert(connection_, "t", {"k", "s"}, rowsPerSet, {}, path());
        std::vector<Line> lines;
        for (int i = 0; i < 100; ++i) lines.push_back({i, "x"});
        gather(insert, lines);
        ASSERT_TRUE(insert.executeAll().accepted());
        for (Line& line : lines) line.k += 1000;
        lines[40].k = 3;  // refused there: forty rows stay
        gather(insert, lines);
        ASSERT_FALSE(insert.executeAll().accepted());
        const auto ids = database_.sql().rows("select count(*), max(id) from t");
        EXPECT_EQ(ids[0][0], "140") << rowsPerSet;
        EXPECT_EQ(ids[0][1], "140") << rowsPerSet;
    }
}

TEST_P(BulkTest, ALostLinkThrowsAndABadStatementThrowsOnPrepare) {
    database_.sql().exec("create table t (k int)");
    db::PreparedInsert insert(connection_, "t", {"k"}, 1, {}, path());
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
        db::PreparedInsert missing(fresh, "t", {"nada"}, 1, {}, path());
        ADD_FAILURE() << "prepared an insert into a column that does not exist";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: Unknown column 'nada'", 0), 0u) << e.what();
    }
    EXPECT_THROW(db::PreparedInsert(fresh, "t", {}, 1, {}, path()), db::Error);
}

using MultiRowTest = BulkTest;

// A statement of known row count takes exactly its rows' auto-increment values, whatever its size.
TEST_P(MultiRowTest, InnoDBIdsAreConsecutiveWhateverTheStatementsSize) {
    database_.sql().exec("create table t (id int auto_increment primary key, k int, s varchar(3), unique key (k))");
    db::PreparedInsert insert(connection_, "t", {"k", "s"}, 1, {}, path());
    int next = 1;
    for (const int rows : {63, 64, 1, 100, 7}) {
        std::vector<Line> lines;
        for (int i = 0; i < rows; ++i) lines.push_back({next++, "x"});
        gather(insert, lines);
        ASSERT_TRUE(insert.executeAll().accepted());
    }
    EXPECT_EQ(database_.sql().rows("select count(*), max(id), sum(id = k) from t"),
              (std::vector<Row>{Row{"235", "235", "235"}}));
}

// A multi-row statement has at most 8191 parameters (the protocol allows 65535): rows of 300
// columns go 27 to a statement, in order, and a refusal in the 19th statement reports the rows of
// the 18 accepted before it; MyISAM keeps those and the rows of the 19th before the refused one.
TEST_P(MultiRowTest, ManyRowsOfManyColumnsGoAsSeveralStatements) {
    std::string create = "create table w (id int auto_increment primary key";
    std::vector<std::string> columns;
    for (int c = 0; c < 300; ++c) {
        columns.push_back("c" + std::to_string(c));
        create += ", c" + std::to_string(c) + " int";
    }
    database_.sql().exec(create + ", unique key (c0)) engine=MyISAM");
    db::PreparedInsert insert(connection_, "w", columns, 1, {}, path());
    EXPECT_EQ(insert.largestStatementRows(), 27u);
    std::vector<db::ParamValue> values(300, db::ParamValue{db::ParamValue::Kind::Integer, {}, 0, 0});
    std::vector<const db::ParamValue*> row;
    for (const db::ParamValue& value : values) row.push_back(&value);
    for (int r = 1; r <= 1000; ++r) {
        for (int c = 0; c < 300; ++c) values[static_cast<std::size_t>(c)].integer = r * 1000 + c;
        if (r == 500) values[0].integer = 1000;  // the key of row 1
        ASSERT_EQ(insert.addRow(row), db::PreparedInsert::Add::Added);
    }
    const db::BatchResult result = insert.executeAll();
    ASSERT_FALSE(result.accepted());
    EXPECT_EQ(result.refusal->number(), 1062u);
    EXPECT_EQ(result.affectedRows, 486u);
    EXPECT_EQ(count("w"), 499);
    const db::BatchResult rest = insert.execute(500, 500);
    EXPECT_TRUE(rest.accepted()) << refusalText(rest);
    EXPECT_EQ(rest.affectedRows, 500u);
    EXPECT_EQ(database_.sql().rows("select count(*), max(id), sum(c299 = c0 + 299) from w"),
              (std::vector<Row>{Row{"999", "999", "999"}}));
}

INSTANTIATE_TEST_SUITE_P(Paths, BulkTest, ::testing::Values(db::InsertPath::Offered, db::InsertPath::MultiRow),
                         [](const auto& info) { return info.param == db::InsertPath::Offered ? "Offered" : "MultiRow"; });
INSTANTIATE_TEST_SUITE_P(Paths, ArrayBindingTest, ::testing::Values(db::InsertPath::Offered),
                         [](const auto&) { return "Offered"; });
INSTANTIATE_TEST_SUITE_P(Paths, MultiRowTest, ::testing::Values(db::InsertPath::MultiRow),
                         [](const auto&) { return "MultiRow"; });

// The path follows what the server told the client library at login, never its version text: the
// server as it is offers array binding; behind a MySQL face it offers none, and the same insert
// goes as multi-row statements that store the same rows.
TEST(InsertPath, ChosenFromWhatTheServerOffers) {
    ScratchDatabase database{"path"};
    database.sql().exec("create table t (k int, s varchar(3))");
    testsupport::MysqlFace face(database.port());
    for (const bool throughFace : {false, true}) {
        SCOPED_TRACE(throughFace ? "MySQL face" : "server as it is");
        db::Connection connection("destino");
        connection.setHostName("127.0.0.1");
        connection.setPort(throughFace ? face.port() : database.port());
        connection.setUser("root");
        connection.setDatabase(database.name());
        EXPECT_FALSE(connection.offersArrayBinding());  // not logged in yet
        connection.connect();
        EXPECT_EQ(connection.offersArrayBinding(), !throughFace);
        db::PreparedInsert insert(connection, "t", {"k", "s"});
        EXPECT_EQ(insert.multiRow(), throughFace);
        EXPECT_TRUE(db::PreparedInsert(connection, "t", {"k", "s"}, 1, {}, db::InsertPath::MultiRow).multiRow());
        const db::ParamValue k{db::ParamValue::Kind::Integer, {}, throughFace ? 2 : 1, 0};
        const db::ParamValue s{db::ParamValue::Kind::Text, throughFace ? "b" : "a", 0, 0};
        const db::ParamValue none;
        const db::ParamValue* rows[][2] = {{&k, &s}, {&none, &s}, {&k, &none}};
        for (const auto& row : rows) ASSERT_EQ(insert.addRow(row), db::PreparedInsert::Add::Added);
        const db::BatchResult result = insert.executeAll();
        EXPECT_TRUE(result.accepted()) << refusalText(result);
        EXPECT_EQ(result.affectedRows, 3u);
    }
    EXPECT_EQ(face.greetings(), 1);
    EXPECT_EQ(database.sql().rows("select k, s from t order by k is null, k, s is null, s"),
              (std::vector<Row>{Row{"1", "a"}, Row{"1", std::nullopt}, Row{"2", "b"}, Row{"2", std::nullopt},
                                Row{std::nullopt, "a"}, Row{std::nullopt, "b"}}));
}

}  // namespace
