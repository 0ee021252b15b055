/*
 * Tests db::Query against a scratch database: opening connects on demand, the cursor walks rows,
 * fields keep raw bytes and NULL, field kinds follow the declared column types, and failures
 * arrive as db::Error types carrying the server's text. Each test creates its tables through the
 * scratch database's own sql() handle and reads them back through a Query built on connection_ and
 * settings_. The fixture only configures connection_, so the link opens when a query is opened or
 * a test connects.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::ScratchDatabase;

class QueryTest : public ::testing::Test {
protected:
    // No connect here, so OpenConnectsAndWalksEveryRow can check that open makes the link.
    QueryTest() {
        connection_.setHostName("127.0.0.1");
        connection_.setPort(scratch_.port());
        connection_.setUser("root");
        connection_.setDatabase(scratch_.name());
    }

    // Runs the action and returns the db::Error's what() text, or "<no failure>" if it returned
    // normally, so tests can compare exact messages.
    std::string failure(const std::function<void()>& action) {
        try {
            action();
        } catch (const db::Error& e) {
            return e.what();
        }
        return "<no failure>";
    }

    // The first column of every row, walking the cursor from where it stands.
    static std::vector<std::string> walk(db::Query& query) {
        std::vector<std::string> values;
        for (; !query.eof(); query.next()) values.emplace_back(query.field(0).raw());
        return values;
    }

    // Constructed before the fixture constructor's body, which reads its port and name.
    ScratchDatabase scratch_{"qry"};
    values::RegionalSettings settings_;
    db::Connection connection_{"ConexaoVelmora"};
};

TEST_F(QueryTest, OpenConnectsAndWalksEveryRow) {
    scratch_.sql().exec("create table t (id int, name varchar(10))");
    scratch_.sql().exec("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
    db::Query query("tbParadox", connection_, settings_);
    // Building the Query does not connect; open does.
    ASSERT_FALSE(connection_.connected());
    query.open("select * from t order by id");
    EXPECT_TRUE(connection_.connected());
    EXPECT_TRUE(query.isOpen());
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(query.fieldCount(), 2);
    EXPECT_EQ(query.fieldName(1), "name");
    EXPECT_EQ(walk(query), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.recordCount(), 3);  // counting leaves the cursor alone
    EXPECT_TRUE(query.eof());
    query.next();  // past the end stays at the end
    EXPECT_TRUE(query.eof());

    // first() rewinds a cursor that stands at eof.
    query.first();
    EXPECT_FALSE(query.eof());
    // Field names match without regard to case: "NAME" and "Name" both find name.
    EXPECT_EQ(query.fieldByName("NAME").raw(), "a");
    query.next();
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(query.fieldByName("Name").raw(), "b");
}

TEST_F(QueryTest, EmptyResultIsAtEndAtOnce) {
    scratch_.sql().exec("create table t (id int)");
    db::Query query("tbParadox", connection_, settings_);
    query.open("select * from t");
    EXPECT_TRUE(query.isOpen());
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.recordCount(), 0);
    // An open but empty result reads field 0 as NULL instead of throwing, unlike a closed query in
    // FieldOutsideTheResultFails.
    EXPECT_TRUE(query.field(0).isNull());
}

TEST_F(QueryTest, FieldsKeepNulBytesAndNull) {
    scratch_.sql().exec("create table t (b varbinary(10), n int)");
    scratch_.sql().exec("insert into t values (x'610062', null)");
    db::Query query("tbParadox", connection_, settings_);
    query.open("select * from t");
    // The expected raw value is three bytes long, so a NUL in the middle must not end it.
    EXPECT_EQ(query.field(0).raw(), std::string("a\0b", 3));
    EXPECT_FALSE(query.field(0).isNull());
    EXPECT_TRUE(query.fieldByName("n").isNull());
}

TEST_F(QueryTest, MissingFieldNamesTheQuery) {
    scratch_.sql().exec("create table t (id int)");
    db::Query tbParadox("tbParadox", connection_, settings_);
    tbParadox.open("select * from t");
    // fieldByName throws with the query's own name in front of the message, while fieldIndex
    // returns -1 and also ignores case.
    EXPECT_EQ(failure([&] { tbParadox.fieldByName("controle"); }), "tbParadox: Campo 'controle' não encontrado");
    EXPECT_EQ(tbParadox.fieldIndex("controle"), -1);
    EXPECT_EQ(tbParadox.fieldIndex("ID"), 0);
}

TEST_F(QueryTest, OpeningAgainReplacesTheRows) {
    db::Query query("qySQL", connection_, settings_);
    query.open("select 1 as a union all select 2");
    // Moves to the second row of the union, so the reopen below must also reset the cursor.
    query.next();
    ASSERT_EQ(query.field(0).asText(), "2");
    query.open("select 'x' as b");
    EXPECT_EQ(query.recordCount(), 1);
    // The reopened result has only column b; the earlier column a is gone.
    EXPECT_EQ(query.fieldIndex("a"), -1);
    EXPECT_EQ(query.fieldByName("b").asText(), "x");
    // A failed open leaves nothing of what was open before.
    EXPECT_THROW(query.open("select * from nao_existe"), db::SqlError);
    EXPECT_FALSE(query.isOpen());
    EXPECT_EQ(query.fieldCount(), 0);
    // Closing an already closed query twice must not throw.
    query.close();
    query.close();
}

TEST_F(QueryTest, RejectedStatementsFailWithTheServerText) {
    db::Query query("tbParadox", connection_, settings_);
    // The message is "Erro SQL: " followed by the server's text, which names the database and
    // table.
    EXPECT_EQ(failure([&] { query.open("select * from nao_existe"); }),
              "Erro SQL: Table '" + scratch_.name() + ".nao_existe' doesn't exist");
    EXPECT_FALSE(query.isOpen());
}

TEST_F(QueryTest, FieldKindsFollowTheDeclaredTypes) {
    scratch_.sql().exec(
        "create table t (i int, u int unsigned, g bigint, f double, d date, h time, dt datetime,"
        " v varchar(10), yn enum('Y','N'), e enum('a','b'), x text, b blob)");
    scratch_.sql().exec("create table `odd``name` (n int)");
    db::Query query("tbParadox", connection_, settings_);
    // The alias keeps i's kind, the computed expression reads as Text, and the table with an
    // escaped backquote in its name still resolves n.
    query.open("select t.*, t.i as alias_i, 1 + 1 as computed, o.n from t, `odd``name` o");
    using K = db::FieldKind;
    // int maps to Integer, int unsigned and bigint to LargeInteger, enum('Y','N') to YesNo while
    // other enums are Text, and text and blob are Raw.
    const std::vector<K> expected = {K::Integer, K::LargeInteger, K::LargeInteger, K::Floating, K::Date,
                                     K::Time,    K::DateTime,     K::Text,         K::YesNo,    K::Text,
                                     K::Raw,     K::Raw,          K::Integer,      K::Text,     K::Integer};
    ASSERT_EQ(query.fieldCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < query.fieldCount(); ++i)
        EXPECT_EQ(query.fieldKind(i), expected[static_cast<std::size_t>(i)]) << query.fieldName(i);

    // Rows of show fields come without a listed source table, so all their columns read as Text.
    query.open("show fields from t");
    for (int i = 0; i < query.fieldCount(); ++i) EXPECT_EQ(query.fieldKind(i), K::Text) << query.fieldName(i);
}

TEST_F(QueryTest, TableInAnotherDatabaseIsAskedThere) {
    ScratchDatabase other("qry_other");
    other.sql().exec("create table t (n bigint)");
    scratch_.sql().exec("create table t (n varchar(5))");
    db::Query query("tbParadox", connection_, settings_);
    // The qualified table is looked up in the other database: bigint there gives LargeInteger, not
    // the same-named varchar in the connection's own database.
    query.open("select n from `" + other.name() + "`.t");
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::LargeInteger);
}

TEST_F(QueryTest, ColumnsWithoutAListedTableReadAsText) {
    scratch_.sql().exec("create table t (a int)");
    scratch_.sql().exec("create view v as select a, a + 1 as b from t");
    db::Query query("tbParadox", connection_, settings_);
    // Columns of a derived table have no listed table to ask, so both read as Text, while a view's
    // columns resolve through the view.
    query.open("select x.a, x.k from (select a, 1 as k from t) x");
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::Text);
    EXPECT_EQ(query.fieldKind(1), db::FieldKind::Text);
    query.open("select * from v");
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::Integer);
}

TEST_F(QueryTest, OpeningAStatementWithoutRowsLeavesTheQueryClosed) {
    scratch_.sql().exec("create table t (a int)");
    scratch_.sql().exec("insert into t values (1)");
    db::Query query("qySQL", connection_, settings_);
    // A statement without result rows still runs (the count below is 0) but leaves the query
    // closed, at eof, with no records.
    query.open("delete from t");
    EXPECT_FALSE(query.isOpen());
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(scratch_.sql().value("select count(*) from t"), "0");
}

TEST_F(QueryTest, NewerTypesOpenAsText) {
    scratch_.sql().exec("create table w (a int, ip inet6, u uuid)");
    db::Query query("tbParadox", connection_, settings_);
    query.open("select * from w");
    // Column types outside the known mapping open as Text, beside an int that still resolves to
    // Integer.
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::Integer);
    EXPECT_EQ(query.fieldKind(1), db::FieldKind::Text);
    EXPECT_EQ(query.fieldKind(2), db::FieldKind::Text);
}

TEST_F(QueryTest, FieldOutsideTheResultFails) {
    db::Query query("tbParadox", connection_, settings_);
    // A closed query, an index one past the only column, and -1 each throw; index 0 then reads the
    // value.
    EXPECT_THROW(query.field(0), db::Error);  // closed
    query.open("select 1");
    EXPECT_THROW(query.field(1), db::Error);
    EXPECT_THROW(query.field(-1), db::Error);
    EXPECT_EQ(query.field(0).raw(), "1");
}

// A lost link while the columns' declared types are asked fails the query: taking the columns for
// texts would copy every value in the wrong form. A table the server cannot list stays text.
TEST_F(QueryTest, LostLinkWhileReadingColumnOriginsIsAFailure) {
    scratch_.sql().exec("create table t (k int, d date)");
    const std::vector<db::FieldOrigin> origins = {{scratch_.name(), "t", "k"}, {scratch_.name(), "t", "d"}};
    connection_.connect();
    // A table that does not exist resolves to Text instead of failing.
    EXPECT_EQ(db::resolveFieldKinds(connection_, {{scratch_.name(), "nada", "k"}}),
              std::vector<db::FieldKind>{db::FieldKind::Text});
    const std::vector<db::FieldKind> known = db::resolveFieldKinds(connection_, origins);
    ASSERT_EQ(known.size(), 2u);
    EXPECT_NE(known[0], db::FieldKind::Text);

    // Kills this connection's own server session through the scratch handle, so the next lookup
    // meets a dead link.
    const auto id = connection_.textRows("select connection_id()").at(0).at(0).value();
    scratch_.sql().exec("kill " + id);
    try {
        db::resolveFieldKinds(connection_, origins);
        ADD_FAILURE() << "the lost link was taken for columns of text";
    } catch (const db::BrokenConnection& e) {
        // The BrokenConnection carries the statement that failed, which must start with "show
        // fields from ".
        EXPECT_EQ(e.statement().rfind("show fields from ", 0), 0u) << e.statement();
    }
}

// A statement the server refuses keeps its kind through a query: number, SQLSTATE and the text
// that was sent.
TEST_F(QueryTest, RefusalCarriesTheStatementSent) {
    db::Query query("qy", connection_, settings_);
    const std::string statement = "select * from nada where k = 7";
    try {
        query.open(statement);
        ADD_FAILURE() << "opened a table that does not exist";
    } catch (const db::BrokenConnection& e) {
        // Catching BrokenConnection first fails the test if the refusal is reported as a lost
        // link.
        ADD_FAILURE() << "a refusal taken for a lost link: " << e.what();
    } catch (const db::SqlError& e) {
        // A missing table gives kNoSuchTable and SQLSTATE 42S02, and statement() returns the exact
        // text passed to open.
        EXPECT_EQ(e.number(), db::kNoSuchTable);
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_EQ(e.statement(), statement);
    }
}

}  // namespace
