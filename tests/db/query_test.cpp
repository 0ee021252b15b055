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
    QueryTest() {
        connection_.setHostName("127.0.0.1");
        connection_.setPort(scratch_.port());
        connection_.setUser("root");
        connection_.setDatabase(scratch_.name());
    }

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

    ScratchDatabase scratch_{"qry"};
    values::RegionalSettings settings_;
    db::Connection connection_{"ConexaoVelmora"};
};

TEST_F(QueryTest, LinesEndInCarriageReturnLineFeed) {
    db::Query query("qySQL", connection_, settings_);
    query.addSql("select 1");
    query.addSql("from dual");
    EXPECT_EQ(query.sqlText(), "select 1\r\nfrom dual\r\n");
    EXPECT_EQ(query.statementToSend(), "select 1\r\nfrom dual\r\n");
    query.clearSql();
    EXPECT_EQ(query.sqlText(), "");
    EXPECT_TRUE(query.sqlLines().empty());
    query.setSql({"set foreign_key_checks=0"});
    EXPECT_EQ(query.statementToSend(), "set foreign_key_checks=0\r\n");
}

TEST_F(QueryTest, OpenConnectsAndWalksEveryRow) {
    scratch_.sql().exec("create table t (id int, name varchar(10))");
    scratch_.sql().exec("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
    db::Query query("tbParadox", connection_, settings_);
    query.addSql("select * from t order by id");
    ASSERT_FALSE(connection_.connected());
    query.open();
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

    query.first();
    EXPECT_FALSE(query.eof());
    EXPECT_EQ(query.fieldByName("NAME").raw(), "a");
    query.next();
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(query.fieldByName("Name").raw(), "b");
}

TEST_F(QueryTest, EmptyResultIsAtEndAtOnce) {
    scratch_.sql().exec("create table t (id int)");
    db::Query query("tbParadox", connection_, settings_);
    query.addSql("select * from t");
    query.open();
    EXPECT_TRUE(query.isOpen());
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_TRUE(query.field(0).isNull());
}

TEST_F(QueryTest, FieldsKeepNulBytesAndNull) {
    scratch_.sql().exec("create table t (b varbinary(10), n int)");
    scratch_.sql().exec("insert into t values (x'610062', null)");
    db::Query query("tbParadox", connection_, settings_);
    query.addSql("select * from t");
    query.open();
    EXPECT_EQ(query.field(0).raw(), std::string("a\0b", 3));
    EXPECT_FALSE(query.field(0).isNull());
    EXPECT_TRUE(query.fieldByName("n").isNull());
}

TEST_F(QueryTest, MissingFieldNamesTheQuery) {
    scratch_.sql().exec("create table t (id int)");
    db::Query tbParadox("tbParadox", connection_, settings_);
    tbParadox.addSql("select * from t");
    tbParadox.open();
    EXPECT_EQ(failure([&] { tbParadox.fieldByName("controle"); }), "tbParadox: Campo 'controle' não encontrado");
    EXPECT_EQ(tbParadox.fieldIndex("controle"), -1);
    EXPECT_EQ(tbParadox.fieldIndex("ID"), 0);
}

TEST_F(QueryTest, MissingParameterNamesTheQuery) {
    db::Query qySQL("qySQL", connection_, settings_);
    qySQL.setSql({"insert into t (`data venda`)", "values (:pdata venda)"});
    EXPECT_EQ(failure([&] { qySQL.paramByName("pnome"); }), "qySQL: Parameter 'pnome' not found");
    EXPECT_EQ(failure([&] { qySQL.paramByName("pdata venda"); }), "qySQL: Parameter 'pdata venda' not found");
    EXPECT_EQ(qySQL.paramByName("PDATA").name(), "pdata");
    EXPECT_EQ(qySQL.findParam("pnome"), nullptr);
}

TEST_F(QueryTest, ReplacedTextKeepsValuesOfNamesThatStay) {
    db::Query query("qySQL", connection_, settings_);
    query.setSql({"select :a, :b"});
    query.paramByName("a").setInteger(7);
    query.paramByName("b").setText("gone");
    query.setSql({"select :A, :c"});
    ASSERT_EQ(query.params().size(), 2u);
    EXPECT_EQ(query.params()[0].name(), "A");
    connection_.connect();
    EXPECT_EQ(query.statementToSend(), "select 7, NULL");
    // A text with no parameters in between forgets them all.
    query.clearSql();
    query.addSql("select :a");
    EXPECT_EQ(query.statementToSend(), "select NULL");
}

TEST_F(QueryTest, SettingAgainChangesKind) {
    db::Query query("qySQL", connection_, settings_);
    query.setSql({"select :v"});
    db::Param& v = query.paramByName("v");
    v.setText("12");
    EXPECT_EQ(query.statementToSend(), "select '12'");
    v.setInteger(12);
    EXPECT_EQ(query.statementToSend(), "select 12");
    v.setFloat(1.5);
    EXPECT_EQ(query.statementToSend(), "select 1.5");
    v.clear();
    EXPECT_EQ(query.statementToSend(), "select NULL");
}

TEST_F(QueryTest, BadMarkerFailsWhenSetAndWhenSent) {
    db::Query query("qySQL", connection_, settings_);
    query.setSql({"select :a"});
    query.paramByName("a").setInteger(1);
    const std::string message = "Sinal incorreto seguido por \":\"";
    EXPECT_EQ(failure([&] { query.addSql("and : b"); }), message);
    EXPECT_EQ(query.sqlLines().size(), 2u);
    EXPECT_TRUE(query.params().empty());
    EXPECT_EQ(failure([&] { query.execute(); }), message);
    EXPECT_EQ(failure([&] { query.open(); }), message);
    query.setSql({"select :a"});
    EXPECT_EQ(query.statementToSend(), "select NULL");
}

TEST_F(QueryTest, TextChangeAndExecuteCloseTheQuery) {
    db::Query query("qySQL", connection_, settings_);
    query.addSql("show databases");
    query.open();
    ASSERT_TRUE(query.isOpen());
    query.addSql("");
    EXPECT_FALSE(query.isOpen());

    query.setSql({"show databases"});
    query.open();
    ASSERT_TRUE(query.isOpen());
    query.execute();  // runs the same statement, its rows thrown away
    EXPECT_FALSE(query.isOpen());
    query.close();
    query.close();
}

TEST_F(QueryTest, RejectedStatementsFailWithTheServerText) {
    db::Query query("tbParadox", connection_, settings_);
    query.addSql("select * from nao_existe");
    EXPECT_EQ(failure([&] { query.open(); }),
              "Erro SQL: Table '" + scratch_.name() + ".nao_existe' doesn't exist");
    EXPECT_FALSE(query.isOpen());
    query.setSql({"insert into nao_existe values (:a)"});
    EXPECT_EQ(failure([&] { query.execute(); }),
              "Erro SQL: Table '" + scratch_.name() + ".nao_existe' doesn't exist");
}

TEST_F(QueryTest, ExecuteSendsTheRewrittenText) {
    scratch_.sql().exec("create table t (id int, name varchar(40))");
    db::Query query("qySQL", connection_, settings_);
    query.setSql({"insert into t (id, name)", "-- the :comment goes", "values (:pid,", "  :pname) # end"});
    query.paramByName("pid").setInteger(5);
    query.paramByName("pname").setText("a  b:c");
    query.execute();
    EXPECT_EQ(connection_.affectedRows(), 1u);
    EXPECT_EQ(scratch_.sql().value("select concat(id, '|', name) from t"), "5|a  b:c");
}

TEST_F(QueryTest, FieldKindsFollowTheDeclaredTypes) {
    scratch_.sql().exec(
        "create table t (i int, u int unsigned, g bigint, f double, d date, h time, dt datetime,"
        " v varchar(10), yn enum('Y','N'), e enum('a','b'), x text, b blob)");
    scratch_.sql().exec("create table `odd``name` (n int)");
    db::Query query("tbParadox", connection_, settings_);
    query.setSql({"select t.*, t.i as alias_i, 1 + 1 as computed, o.n from t, `odd``name` o"});
    query.open();
    using K = db::FieldKind;
    const std::vector<K> expected = {K::Integer, K::LargeInteger, K::LargeInteger, K::Floating, K::Date,
                                     K::Time,    K::DateTime,     K::Text,         K::YesNo,    K::Text,
                                     K::Raw,     K::Raw,          K::Integer,      K::Text,     K::Integer};
    ASSERT_EQ(query.fieldCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < query.fieldCount(); ++i)
        EXPECT_EQ(query.fieldKind(i), expected[static_cast<std::size_t>(i)]) << query.fieldName(i);

    query.setSql({"show fields from t"});
    query.open();
    for (int i = 0; i < query.fieldCount(); ++i) EXPECT_EQ(query.fieldKind(i), K::Text) << query.fieldName(i);
}

TEST_F(QueryTest, TableInAnotherDatabaseIsAskedThere) {
    ScratchDatabase other("qry_other");
    other.sql().exec("create table t (n bigint)");
    scratch_.sql().exec("create table t (n varchar(5))");
    db::Query query("tbParadox", connection_, settings_);
    query.setSql({"select n from `" + other.name() + "`.t"});
    query.open();
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::LargeInteger);
}

TEST_F(QueryTest, ColumnsWithoutAListedTableReadAsText) {
    scratch_.sql().exec("create table t (a int)");
    scratch_.sql().exec("create view v as select a, a + 1 as b from t");
    db::Query query("tbParadox", connection_, settings_);
    query.setSql({"select x.a, x.k from (select a, 1 as k from t) x"});
    query.open();
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::Text);
    EXPECT_EQ(query.fieldKind(1), db::FieldKind::Text);
    query.setSql({"select * from v"});
    query.open();
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::Integer);
}

TEST_F(QueryTest, OpeningAStatementWithoutRowsLeavesTheQueryClosed) {
    scratch_.sql().exec("create table t (a int)");
    scratch_.sql().exec("insert into t values (1)");
    db::Query query("qySQL", connection_, settings_);
    query.setSql({"delete from t"});
    query.open();
    EXPECT_FALSE(query.isOpen());
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(scratch_.sql().value("select count(*) from t"), "0");
}

TEST_F(QueryTest, NewerTypesOpenAsText) {
    scratch_.sql().exec("create table w (a int, ip inet6, u uuid)");
    db::Query query("tbParadox", connection_, settings_);
    query.setSql({"select * from w"});
    query.open();
    EXPECT_EQ(query.fieldKind(0), db::FieldKind::Integer);
    EXPECT_EQ(query.fieldKind(1), db::FieldKind::Text);
    EXPECT_EQ(query.fieldKind(2), db::FieldKind::Text);
}

TEST_F(QueryTest, FieldOutsideTheResultFails) {
    db::Query query("tbParadox", connection_, settings_);
    EXPECT_THROW(query.field(0), db::Error);  // closed
    query.addSql("select 1");
    query.open();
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
    EXPECT_EQ(db::resolveFieldKinds(connection_, {{scratch_.name(), "nada", "k"}}),
              std::vector<db::FieldKind>{db::FieldKind::Text});
    const std::vector<db::FieldKind> known = db::resolveFieldKinds(connection_, origins);
    ASSERT_EQ(known.size(), 2u);
    EXPECT_NE(known[0], db::FieldKind::Text);

    const auto id = connection_.textRows("select connection_id()").at(0).at(0).value();
    scratch_.sql().exec("kill " + id);
    try {
        db::resolveFieldKinds(connection_, origins);
        ADD_FAILURE() << "the lost link was taken for columns of text";
    } catch (const db::BrokenConnection& e) {
        EXPECT_EQ(e.statement().rfind("show fields from ", 0), 0u) << e.statement();
    }
}

// A statement the server refuses keeps its kind through a query: number, SQLSTATE and the text
// that was sent, parameters written in.
TEST_F(QueryTest, RefusalCarriesTheStatementSent) {
    db::Query query("qy", connection_, settings_);
    query.setSql({"select * from nada where k = :k"});
    query.paramByName("k").setInteger(7);
    try {
        query.open();
        ADD_FAILURE() << "opened a table that does not exist";
    } catch (const db::BrokenConnection& e) {
        ADD_FAILURE() << "a refusal taken for a lost link: " << e.what();
    } catch (const db::SqlError& e) {
        EXPECT_EQ(e.number(), db::kNoSuchTable);
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_EQ(e.statement(), query.statementToSend());
        EXPECT_NE(e.statement().find("7"), std::string::npos) << e.statement();
    }
}

}  // namespace
