#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/ParamValue.h"
#include "db/PreparedInsert.h"
#include "db/Query.h"
#include "values/RegionalSettings.h"
#include "tests/support/TestServer.h"

namespace {

using Kind = db::ParamValue::Kind;

// ---- Through the real insert path ----

// The two connections the rules work between, both sides on one scratch database: the source read
// by a query, the destination written by the prepared insert the copy uses.
class ServerFixture {
public:
    ServerFixture() {
        for (db::Connection* c : {&source_, &destination_}) {
            c->setHostName("127.0.0.1");
            c->setPort(scratch_.port());
            c->setUser("root");
            c->setPassword("");
            c->setDatabase(scratch_.name());
            c->connect();
        }
        // Fallbacks such as '' into a time column are for servers without strict modes.
        scratch_.sql().exec("set session sql_mode=''");
        destination_.executeStatement("set session sql_mode=''");
    }

    testsupport::SqlClient& sql() { return scratch_.sql(); }

    void openSource(const std::string& select = "select * from src") { tbParadox.open(select); }

    // The value the copy binds for destination column `column` of declared type `typeText` from the
    // source's current row: the column's form planned from the type and the source field's kind,
    // then the field read; no such field gives the form's fallback.
    db::ParamValue bound(const std::string& column, const std::string& typeText) const {
        db::ParamValue value;
        const conversion::DeclaredType type = conversion::declaredType(typeText);
        const int index = tbParadox.fieldIndex(column);
        if (index < 0) {
            conversion::bindColumnValue(conversion::columnForm(type, std::nullopt), nullptr, value);
        } else {
            const db::Field field = tbParadox.field(index);
            conversion::bindColumnValue(conversion::columnForm(type, field.kind()), &field, value);
        }
        return value;
    }

    // Stores the rows (one value per column) into `table` the way the copy does: a prepared insert
    // that knows the columns' declared types.
    void store(const std::string& table, const std::vector<std::pair<std::string, std::string>>& columns,
               const std::vector<std::vector<db::ParamValue>>& rows) {
        std::vector<std::string> names;
        std::vector<db::ColumnType> types;
        for (const auto& [name, typeText] : columns) {
            names.push_back(name);
            types.push_back(conversion::declaredType(typeText).parameterType());
        }
        db::PreparedInsert insert(destination_, table, names, 1, types);
        for (const auto& row : rows) {
            std::vector<const db::ParamValue*> values;
            for (const db::ParamValue& value : row) values.push_back(&value);
            if (insert.addRow(values) == db::PreparedInsert::Add::SendFirst) {
                sendAll(insert);
                ASSERT_EQ(insert.addRow(values), db::PreparedInsert::Add::Added);
            }
        }
        sendAll(insert);
    }

private:
    static void sendAll(db::PreparedInsert& insert) {
        if (insert.rowCount() == 0) return;
        const db::BatchResult result = insert.executeAll();
        EXPECT_TRUE(result.accepted()) << result.refusal->serverText();
        insert.clear();
    }

    testsupport::ScratchDatabase scratch_{"rules"};
    db::Connection source_{"ConexaoVelmora"};
    db::Connection destination_{"ConexaoPortaria"};

public:
    values::RegionalSettings settings;  // what the source's fields read with
    db::Query tbParadox{"tbParadox", source_, settings};
};

struct Bound {
    Kind kind;
    std::string text;
    std::int64_t integer;
    std::uint64_t unsignedInteger;
    double number;
};
Bound boundText(std::string text) { return {Kind::Text, std::move(text), 0, 0, 0}; }
Bound boundInteger(std::int64_t value) { return {Kind::Integer, {}, value, 0, 0}; }
Bound boundUnsigned(std::uint64_t value) { return {Kind::UnsignedInteger, {}, 0, value, 0}; }
Bound boundFloat(double value) { return {Kind::Float, {}, 0, 0, value}; }
Bound boundDateTime(double value) { return {Kind::DateTime, {}, 0, 0, value}; }

constexpr double kMay1st2010 = 40299;  // days from 30 December 1899
constexpr double kTenThirty = 0.4375;
constexpr double kEightThirtyFifteen = (8 * 3600 + 30 * 60 + 15) / 86400.0;

struct RuleCase {
    std::string name;
    std::optional<std::string> sourceType;  // nullopt: the source table lacks the column
    std::string storedValue;                // SQL literal put into the source column
    std::string destinationType;
    Bound bound;
    std::optional<std::string> stored;      // what the destination holds afterwards
    std::string decimalSymbol = ",";
    std::string sourceColumn = "c";
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ColumnRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ColumnRuleTest, BindsAndStores) {
    const RuleCase& c = GetParam();
    ServerFixture server;
    server.settings.decimalSymbol = c.decimalSymbol;
    auto& sql = server.sql();
    if (c.sourceType) {
        sql.exec("create table src (`" + c.sourceColumn + "` " + *c.sourceType + ")");
        sql.exec("insert into src values (" + c.storedValue + ")");
    } else {
        sql.exec("create table src (other int)");
        sql.exec("insert into src values (1)");
    }
    sql.exec("create table dst (c " + c.destinationType + ")");

    server.openSource();
    const db::ParamValue value = server.bound("c", c.destinationType);
    ASSERT_EQ(value.kind, c.bound.kind);
    switch (value.kind) {
    case Kind::Text: EXPECT_EQ(value.text, c.bound.text); break;
    case Kind::Integer: EXPECT_EQ(value.integer, c.bound.integer); break;
    case Kind::UnsignedInteger: EXPECT_EQ(value.unsignedInteger, c.bound.unsignedInteger); break;
    case Kind::Float:
    case Kind::DateTime: EXPECT_NEAR(value.number, c.bound.number, 1e-9); break;
    case Kind::Unset: FAIL() << "parameter left without a value"; break;
    }

    server.store("dst", {{"c", c.destinationType}}, {{value}});
    EXPECT_EQ(sql.value("select c from dst"), c.stored);
}

const char* const kYesNo = "enum('Y','N')";

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnRuleTest,
    ::testing::Values(
        // Integer kind: -1 only when the read fails; NULL reads as 0.
        RuleCase{"NullIntegerBindsZero", "int", "NULL", "int(11)", boundInteger(0), "0"},
        RuleCase{"MissingColumnBindsMinusOne", std::nullopt, "", "int(11)", boundInteger(-1), "-1"},
        RuleCase{"IntegerText", "varchar(10)", "'15'", "int(11)", boundInteger(15), "15"},
        RuleCase{"DecimalTextFails", "varchar(10)", "'15.0'", "int(11)", boundInteger(-1), "-1"},
        RuleCase{"EmptyTextFails", "varchar(10)", "''", "int(11)", boundInteger(-1), "-1"},
        // A NULL text reads as the empty text, which then fails every read but the text read.
        RuleCase{"NullTextFails", "varchar(10)", "NULL", "int(11)", boundInteger(-1), "-1"},
        RuleCase{"FloatTieToEvenDown", "double", "2.5", "int(11)", boundInteger(2), "2"},
        RuleCase{"FloatTieToEvenUp", "double", "3.5", "int(11)", boundInteger(4), "4"},
        // The whole integer goes; the server holds it to what the column can take.
        RuleCase{"BigintWholeValue", "bigint", "4294967297", "int(11)", boundInteger(4294967297), "2147483647"},
        RuleCase{"IntUnsignedWholeValue", "int unsigned", "3000000000", "int(10) unsigned", boundInteger(3000000000),
                 "3000000000"},
        RuleCase{"BigintUnsignedAboveSignedRange", "bigint unsigned", "18446744073709551615", "int(10) unsigned",
                 boundUnsigned(18446744073709551615u), "4294967295"},
        RuleCase{"DecimalBeyond64BitsSaturates", "decimal(30,0)", "-99999999999999999999999", "int(11)",
                 boundInteger(INT64_MIN), "-2147483648"},
        RuleCase{"YearSourceIntoInteger", "year", "2010", "int(11)", boundInteger(2010), "2010"},
        RuleCase{"DateIntoIntegerFails", "date", "'2010-05-01'", "int(11)", boundInteger(-1), "-1"},
        RuleCase{"YesNoIntoTinyintFails", kYesNo, "'Y'", "tinyint(1)", boundInteger(-1), "-1"},
        RuleCase{"RawIntoIntegerFails", "blob", "'7'", "int(11)", boundInteger(-1), "-1"},
        RuleCase{"FieldAndTypeIgnoreCase", "int", "7", "INT(11)", boundInteger(7), "7", ",", "C"},
        // Date kind: the date-time zero and failed reads become the text 0000-00-00.
        RuleCase{"ZeroDate", "date", "'0000-00-00'", "date", boundText("0000-00-00"), "0000-00-00"},
        RuleCase{"NullDate", "date", "NULL", "date", boundText("0000-00-00"), "0000-00-00"},
        RuleCase{"MissingDate", std::nullopt, "", "date", boundText("0000-00-00"), "0000-00-00"},
        RuleCase{"Date", "date", "'2010-05-01'", "date", boundDateTime(kMay1st2010), "2010-05-01"},
        RuleCase{"DateIntoDatetime", "date", "'2010-05-01'", "datetime", boundDateTime(kMay1st2010),
                 "2010-05-01 00:00:00"},
        RuleCase{"DatetimeKeepsTime", "datetime", "'2010-05-01 08:30:15'", "datetime",
                 boundDateTime(kMay1st2010 + kEightThirtyFifteen), "2010-05-01 08:30:15"},
        RuleCase{"ZeroDateWithTime", "datetime", "'0000-00-00 10:30:00'", "datetime", boundDateTime(kTenThirty),
                 "1899-12-30 10:30:00"},
        RuleCase{"TimeIntoDatetime", "time", "'10:30:00'", "datetime", boundDateTime(kTenThirty),
                 "1899-12-30 10:30:00"},
        RuleCase{"DateText", "varchar(20)", "'01/05/2010'", "date", boundDateTime(kMay1st2010), "2010-05-01"},
        RuleCase{"BadDateText", "varchar(20)", "'abc'", "date", boundText("0000-00-00"), "0000-00-00"},
        RuleCase{"IntegerIntoDateFails", "int", "5", "date", boundText("0000-00-00"), "0000-00-00"},
        // Decimal kind: the two-decimal text, or the floating value 0 when the read fails.
        RuleCase{"Float", "double", "12.5", "double", boundText("12.50"), "12.5"},
        RuleCase{"FloatRoundedOnBinding", "double", "2.675", "double", boundText("2.67"), "2.67"},
        RuleCase{"NullFloat", "double", "NULL", "float", boundText("0.00"), "0"},
        RuleCase{"MissingFloat", std::nullopt, "", "float", boundFloat(0), "0"},
        RuleCase{"IntegerIntoFloat", "int", "7", "float", boundText("7.00"), "7"},
        RuleCase{"DecimalColumnIntoDouble", "decimal(10,2)", "1234.56", "double", boundText("1234.56"), "1234.56"},
        RuleCase{"CommaTextUnderComma", "varchar(10)", "'12,5'", "double", boundText("12.50"), "12.5"},
        RuleCase{"CommaTextUnderPointFails", "varchar(10)", "'12,5'", "double", boundFloat(0), "0", "."},
        RuleCase{"DateIntoDouble", "date", "'2010-05-01'", "double", boundText("40299.00"), "40299"},
        RuleCase{"NullTextIntoFloatFails", "varchar(10)", "NULL", "double", boundFloat(0), "0"},
        RuleCase{"YesNoIntoFloatFails", kYesNo, "'N'", "double", boundFloat(0), "0"},
        // Text kind: the text read, or the empty text when the read fails.
        RuleCase{"IntegerIntoVarchar", "int", "42", "varchar(20)", boundText("42"), "42"},
        RuleCase{"FloatIntoVarcharComma", "double", "12.5", "varchar(20)", boundText("12,5"), "12,5"},
        RuleCase{"FloatIntoVarcharPoint", "double", "12.5", "varchar(20)", boundText("12.5"), "12.5", "."},
        RuleCase{"YesIntoVarchar", kYesNo, "'Y'", "varchar(20)", boundText("Sim"), "Sim"},
        RuleCase{"NoIntoVarchar", kYesNo, "'N'", "varchar(20)", boundText("Não"), "Não"},
        // Midnight is a time, not an empty value: it goes as such, with nothing for the server to cut.
        RuleCase{"ZeroTimeIntoTimeKeepsItsText", "time", "'00:00:00'", "time", boundText("00:00:00"), "00:00:00"},
        RuleCase{"NullTimeIntoTimeBindsEmptyText", "time", "NULL", "time", boundText(""), "00:00:00"},
        RuleCase{"ZeroTimeIntoTimestampBindsEmptyText", "time", "'00:00:00'", "timestamp", boundText(""),
                 "0000-00-00 00:00:00"},
        RuleCase{"ZeroTimeIntoVarcharBindsEmptyText", "time", "'00:00:00'", "varchar(10)", boundText(""), ""},
        // The server's own temporal columns take a source date or time in the server's form.
        RuleCase{"DatetimeIntoTimestamp", "datetime", "'2010-05-01 08:30:15'", "timestamp",
                 boundText("2010-05-01 08:30:15"), "2010-05-01 08:30:15"},
        RuleCase{"LongTimeIntoTime", "time", "'838:59:59'", "time(0)", boundText("838:59:59"), "838:59:59"},
        RuleCase{"DateIntoYear", "date", "'2010-05-01'", "YEAR(4)", boundText("2010"), "2010"},
        RuleCase{"DateTextIntoTimestampStaysText", "varchar(20)", "'01/05/2010'", "timestamp", boundText("01/05/2010"),
                 "0000-00-00 00:00:00"},
        RuleCase{"NullIntoVarcharIsEmptyNotNull", "varchar(20)", "NULL", "varchar(20)", boundText(""), ""},
        RuleCase{"MissingIntoVarchar", std::nullopt, "", "varchar(20)", boundText(""), ""},
        RuleCase{"DateIntoVarcharShortForm", "date", "'2010-05-01'", "varchar(20)", boundText("01/05/2010"),
                 "01/05/2010"},
        RuleCase{"SmallintIsText", "smallint", "300", "smallint(6)", boundText("300"), "300"},
        RuleCase{"DecimalDestinationIsText", "double", "12.5", "decimal(10,2)", boundText("12.5"), "12.50", "."},
        // Number columns of the text kind take a floating value with a point, so the fraction survives
        // whatever the user's decimal symbol; a text column keeps the user's form.
        RuleCase{"DecimalDestinationUnderComma", "double", "4250.75", "decimal(10,2)", boundText("4250.75"), "4250.75"},
        RuleCase{"NumericDestinationUnderComma", "decimal(10,3)", "12.125", "numeric(10,3)", boundText("12.125"),
                 "12.125"},
        RuleCase{"BigintDestinationUnderComma", "double", "12.5", "bigint(20)", boundText("12.5"), "13"},
        RuleCase{"DecimalDestinationNullFloat", "double", "NULL", "decimal(10,2)", boundText("0"), "0.00"},
        RuleCase{"DecimalDestinationKeepsTextSource", "varchar(10)", "'12,5'", "decimal(10,2)", boundText("12,5"),
                 "12.00"},
        // A DECIMAL keeps every digit, in a number column and (with the user's symbol) in a text column.
        RuleCase{"DecimalAllDigitsIntoDecimal", "decimal(30,10)", "12345678901234567890.0123456789", "decimal(30,10)",
                 boundText("12345678901234567890.0123456789"), "12345678901234567890.0123456789"},
        RuleCase{"DecimalAllDigitsIntoVarchar", "decimal(18,2)", "1234567890123456.70", "varchar(30)",
                 boundText("1234567890123456,7"), "1234567890123456,7"},
        // A BIT is its unsigned number; a YEAR or BIT column takes a number, not its text.
        RuleCase{"BitIntoInteger", "bit(8)", "b'101'", "int(11)", boundInteger(5), "5"},
        RuleCase{"BitIntoVarchar", "bit(8)", "b'101'", "varchar(10)", boundText("5"), "5"},
        RuleCase{"BitIntoBit", "bit(8)", "b'101'", "bit(8)", boundInteger(5), std::string("\x05", 1)},
        RuleCase{"IntegerIntoBit", "int", "5", "bit(8)", boundInteger(5), std::string("\x05", 1)},
        RuleCase{"YearZeroIntoYear", "year", "0", "year(4)", boundInteger(0), "0000"},
        RuleCase{"NullYearIntoYearBindsEmptyText", "year", "NULL", "year(4)", boundText(""), "0000"},
        // Fractions of a second go into columns that hold them.
        RuleCase{"FractionIntoDatetime6", "datetime(6)", "'2010-05-01 08:30:15.250000'", "datetime(6)",
                 boundText("2010-05-01 08:30:15.250000"), "2010-05-01 08:30:15.250000"},
        RuleCase{"FractionNotIntoDatetime", "datetime(6)", "'2010-05-01 08:30:15.250000'", "datetime",
                 boundDateTime(kMay1st2010 + kEightThirtyFifteen), "2010-05-01 08:30:15"},
        RuleCase{"FractionIntoTimestamp6", "datetime(6)", "'2010-05-01 08:30:15.250000'", "timestamp(6)",
                 boundText("2010-05-01 08:30:15.250000"), "2010-05-01 08:30:15.250000"},
        RuleCase{"FractionIntoTime3", "time(6)", "'-08:30:15.250000'", "time(3)", boundText("-08:30:15.250000"),
                 "-08:30:15.250"},
        RuleCase{"QuoteAndAccents", "varchar(20)", "'O\\'Brien Ação'", "varchar(20)", boundText("O'Brien Ação"),
                 "O'Brien Ação"},
        RuleCase{"RawBytesSurvive", "blob", "X'61005C27'", "blob", boundText(std::string("a\0\\'", 4)),
                 std::string("a\0\\'", 4)}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// Every row of the source gets its own value: the rule reads the current row, not the first.
TEST(ColumnRuleRows, ReadsTheCurrentRow) {
    ServerFixture server;
    server.sql().exec("create table src (id int, c varchar(10))");
    server.sql().exec("insert into src values (1, '15'), (2, 'x'), (3, '7')");
    server.sql().exec("create table dst (id int, c int)");
    server.openSource("select * from src order by id");
    std::vector<std::vector<db::ParamValue>> rows;
    for (; !server.tbParadox.eof(); server.tbParadox.next())
        rows.push_back({server.bound("id", "int(11)"), server.bound("c", "int(11)")});
    server.store("dst", {{"id", "int(11)"}, {"c", "int(11)"}}, rows);
    const auto stored = server.sql().rows("select id, c from dst order by id");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0][1], "15");
    EXPECT_EQ(stored[1][1], "-1");
    EXPECT_EQ(stored[2][1], "7");
}

// ---- The "controle" rule of the table "pontos" ----

struct ControleCase {
    const char* name;
    const char* stored;    // SQL literal of the source "controle"
    const char* expected;  // what the destination holds
};

void PrintTo(const ControleCase& c, std::ostream* os) { *os << c.stored; }

class ControleRuleTest : public ::testing::TestWithParam<ControleCase> {};

TEST_P(ControleRuleTest, RebindsAfterTheColumnRule) {
    ServerFixture server;
    server.sql().exec("create table pontos (id int, controle varchar(5))");
    server.sql().exec(std::string("insert into pontos values (1, ") + GetParam().stored + ")");
    server.sql().exec("create table dst (id int, controle varchar(5))");
    server.openSource("select * from pontos");
    std::vector<db::ParamValue> row = {server.bound("id", "int(11)"), server.bound("controle", "varchar(5)")};
    conversion::ControleRule(server.tbParadox, &row[1]).apply(conversion::QueryRow(server.tbParadox));
    server.store("dst", {{"id", "int(11)"}, {"controle", "varchar(5)"}}, {row});
    EXPECT_EQ(server.sql().value("select controle from dst"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ControleRuleTest, ::testing::Values(
    ControleCase{"EmptyBecomesO", "''", "O"},
    ControleCase{"NullBecomesO", "NULL", "O"},
    ControleCase{"StarBecomesI", "'*'", "I"},
    ControleCase{"OtherStays", "'X'", "X"},
    ControleCase{"OnlyExactStar", "'**'", "**"},
    ControleCase{"BlankIsNotEmpty", "' *'", " *"}),
    [](const ::testing::TestParamInfo<ControleCase>& info) { return std::string(info.param.name); });

TEST(ControleRuleFailures, SourceWithoutControle) {
    ServerFixture server;
    server.sql().exec("create table pontos (id int)");
    server.sql().exec("insert into pontos values (1)");
    server.openSource("select * from pontos");
    db::ParamValue controle;
    try {
        conversion::ControleRule(server.tbParadox, &controle).apply(conversion::QueryRow(server.tbParadox));
        FAIL() << "no failure";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "tbParadox: Campo 'controle' não encontrado");
    }
}

TEST(ControleRuleFailures, DestinationWithoutControleFailsOnlyWhenRebinding) {
    ServerFixture server;
    server.sql().exec("create table pontos (id int, controle varchar(5))");
    server.sql().exec("insert into pontos values (1, 'X'), (2, ''), (3, '*')");
    server.openSource("select * from pontos order by id");
    conversion::ControleRule rule(server.tbParadox, nullptr);
    const conversion::QueryRow row(server.tbParadox);

    EXPECT_NO_THROW(rule.apply(row));  // 'X' keeps
    for (int at = 2; at <= 3; ++at) {
        server.tbParadox.next();
        try {
            rule.apply(row);
            FAIL() << "no failure on row " << at;
        } catch (const db::Error& e) {
            EXPECT_EQ(std::string(e.what()), "qySQL: Parameter 'pcontrole' not found");
        }
    }
}

}  // namespace
