/*
 * Checks that a row's values, written into an insert as SQL literals, come out exactly as the
 * server stores them. Each case gives a ParamValue a value, builds the statement with insertHead
 * and appendValueList, compares its text, runs it, and reads the column back. The table is made
 * fresh in SetUp, and the connection is only pointed at the scratch server there; it logs in
 * inside the test. A separate test checks how a float is written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "db/Connection.h"
#include "values/DateTime.h"
#include "db/InsertText.h"
#include "db/ParamValue.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::ScratchDatabase;

// Computed when a case runs, not while statics are being set up.
double may2010() { return values::combineDateAndTime(values::encodeDate(2010, 5, 1), values::encodeTime(8, 30, 15, 750)); }

// One parameterised case: the column, how the value is set, the expected literal text and the
// expected stored bytes.
struct LiteralCase {
    const char* name;
    const char* column;                      // where the value goes
    // When empty, the test never calls it, so the value keeps its default state; NeverSetIsNull
    // expects that to be written as NULL.
    std::function<void(db::ParamValue&)> set;  // nothing: never given a value
    std::string literal;                     // what the statement carries
    // std::nullopt stands for SQL NULL read back; an empty string is a stored empty value.
    std::optional<std::string> stored;       // what the server then holds, byte for byte
};

// Makes gtest print only the case name, not its field bytes, when a case fails.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class LiteralTest : public ::testing::TestWithParam<LiteralCase> {
protected:
    // One nullable column per kind of value, so each case writes just id and its own column. Only
    // the scratch table is made here; login waits for the test.
    void SetUp() override {
        scratch_.sql().exec(
            "create table v (id int primary key, t varchar(100) null, b varbinary(100) null,"
            " d datetime(3) null, f double null, n varchar(40) null, i bigint null, u bigint unsigned null)");
        connection_.setHostName("127.0.0.1");
        connection_.setPort(scratch_.port());
        connection_.setUser("root");
        connection_.setDatabase(scratch_.name());
    }

    // Members are destroyed in reverse order, so connection_ goes before the scratch database it
    // points at.
    ScratchDatabase scratch_{"lit"};
    db::Connection connection_{"ConexaoPortaria"};
};

// A row's insert with its values as literals: what a row sent on its own carries.
TEST_P(LiteralTest, ServerStoresWhatTheLiteralSays) {
    const auto& c = GetParam();
    db::ParamValue id, value;
    id.setInteger(1);
    if (c.set) c.set(value);
    connection_.connect();
    const std::string head = db::insertHead("v", {"id", c.column});
    std::string statement = head;
    const db::ParamValue* row[] = {&id, &value};
    db::appendValueList(statement, row, connection_);
    // For example, QuoteInText gives head followed by (1,'O\'Brien').
    EXPECT_EQ(statement, head + "(1," + c.literal + ")");
    connection_.executeStatement(statement);
    EXPECT_EQ(connection_.affectedRows(), 1u);

    // Read back through the scratch database's own session, not connection_, so the check is what
    // the server holds.
    const auto rows = scratch_.sql().rows("select " + std::string(c.column) + " from v where id = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0), c.stored);
}

// In DateTimeDropsTheFraction, the 750 ms are left out of the literal, so the datetime(3) column
// reads .000. In EveryEscapedByte, the tab is the one byte written without escaping.
INSTANTIATE_TEST_SUITE_P(
    Values, LiteralTest,
    ::testing::Values(
        LiteralCase{"QuoteInText", "t", [](db::ParamValue& p) { p.setText("O'Brien"); }, "'O\\'Brien'", "O'Brien"},
        LiteralCase{"NulAndBackslashInText", "b", [](db::ParamValue& p) { p.setText(std::string("a\0b\\c", 5)); },
                    std::string("'a\\0b\\\\c'"), std::string("a\0b\\c", 5)},
        LiteralCase{"EveryEscapedByte", "b", [](db::ParamValue& p) { p.setText(std::string("\n\r\"\x1a'\t", 6)); },
                    "'\\n\\r\\\"\\Z\\'\t'", std::string("\n\r\"\x1a'\t", 6)},
        LiteralCase{"EmptyTextIsNotNull", "t", [](db::ParamValue& p) { p.setText(""); }, "''", ""},
        LiteralCase{"NeverSetIsNull", "t", nullptr, "NULL", std::nullopt},
        LiteralCase{"ClearedIsNull", "t", [](db::ParamValue& p) { p.setText("x"); p.clear(); }, "NULL", std::nullopt},
        LiteralCase{"FourByteCharacterRoundTrip", "t", [](db::ParamValue& p) { p.setText("Ação Жук 漢字 😀"); },
                    "'Ação Жук 漢字 😀'", "Ação Жук 漢字 😀"},
        LiteralCase{"NegativeInteger", "i", [](db::ParamValue& p) { p.setInteger(-2147483647 - 1); }, "-2147483648",
                    "-2147483648"},
        LiteralCase{"LowestInteger", "i", [](db::ParamValue& p) { p.setInteger(INT64_MIN); }, "-9223372036854775808",
                    "-9223372036854775808"},
        LiteralCase{"UnsignedTop", "u", [](db::ParamValue& p) { p.setUnsignedInteger(UINT64_MAX); },
                    "18446744073709551615", "18446744073709551615"},
        LiteralCase{"FloatZero", "n", [](db::ParamValue& p) { p.setFloat(0); }, "0", "0"},
        LiteralCase{"FloatTwelveAndAHalf", "n", [](db::ParamValue& p) { p.setFloat(12.5); }, "12.5", "12.5"},
        LiteralCase{"FloatIntoDouble", "f", [](db::ParamValue& p) { p.setFloat(-0.1); }, "-0.1", "-0.1"},
        LiteralCase{"FloatFifteenDigits", "f", [](db::ParamValue& p) { p.setFloat(1.0 / 3); }, "0.333333333333333",
                    "0.333333333333333"},
        LiteralCase{"DateTimeDropsTheFraction", "d", [](db::ParamValue& p) { p.setDateTime(may2010()); },
                    "'2010-05-01 08:30:15'", "2010-05-01 08:30:15.000"},
        LiteralCase{"DateWithoutTimeIsMidnight", "d",
                    [](db::ParamValue& p) { p.setDateTime(values::encodeDate(1999, 12, 31)); }, "'1999-12-31 00:00:00'",
                    "1999-12-31 00:00:00.000"},
        LiteralCase{"SmallYearKeepsFourDigits", "d",
                    [](db::ParamValue& p) { p.setDateTime(values::combineDateAndTime(values::encodeDate(999, 1, 2), values::encodeTime(23, 59, 59))); },
                    "'0999-01-02 23:59:59'", "0999-01-02 23:59:59.000"}),
    [](const ::testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

// Literals never depend on the user's settings: the server reads a point.
TEST(LiteralFormTest, FloatIsWrittenWithAPoint) {
    // The connection never logs in; writing this literal needs no server.
    db::Connection connection("c");
    db::ParamValue value;
    // Sets kind and number directly instead of calling setFloat.
    value.kind = db::ParamValue::Kind::Float;
    value.number = 1234567.25;
    std::string out = "x=";
    db::appendLiteral(out, value, connection);
    EXPECT_EQ(out, "x=1234567.25");
}

}  // namespace
