#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "db/Connection.h"
#include "values/DateTime.h"
#include "db/ParamValue.h"
#include "db/Query.h"
#include "values/RegionalSettings.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::ScratchDatabase;

// Computed when a case runs, not while statics are being set up.
double may2010() { return values::combineDateAndTime(values::encodeDate(2010, 5, 1), values::encodeTime(8, 30, 15, 750)); }

struct LiteralCase {
    const char* name;
    const char* column;                      // where the value goes
    std::function<void(db::Param&)> set;     // nothing: never given a value
    std::string literal;                     // what the statement carries
    std::optional<std::string> stored;       // what the server then holds, byte for byte
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class LiteralTest : public ::testing::TestWithParam<LiteralCase> {
protected:
    void SetUp() override {
        scratch_.sql().exec(
            "create table v (id int primary key, t varchar(100) null, b varbinary(100) null,"
            " d datetime(3) null, f double null, n varchar(40) null, i bigint null, u bigint unsigned null)");
        connection_.setHostName("127.0.0.1");
        connection_.setPort(scratch_.port());
        connection_.setUser("root");
        connection_.setDatabase(scratch_.name());
    }

    ScratchDatabase scratch_{"lit"};
    values::RegionalSettings settings_;
    db::Connection connection_{"ConexaoPortaria"};
};

TEST_P(LiteralTest, ServerStoresWhatTheLiteralSays) {
    const auto& c = GetParam();
    db::Query query("qySQL", connection_, settings_);
    query.setSql({"insert into v (id, " + std::string(c.column) + ")", "values (:id, :pvalor)"});
    query.paramByName("id").setInteger(1);
    if (c.set) c.set(query.paramByName("pvalor"));
    connection_.connect();
    EXPECT_EQ(query.statementToSend(), "insert into v (id, " + std::string(c.column) + ") values (1, " + c.literal + ")");
    query.execute();

    const auto rows = scratch_.sql().rows("select " + std::string(c.column) + " from v where id = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LiteralTest,
    ::testing::Values(
        LiteralCase{"QuoteInText", "t", [](db::Param& p) { p.setText("O'Brien"); }, "'O\\'Brien'", "O'Brien"},
        LiteralCase{"NulAndBackslashInText", "b", [](db::Param& p) { p.setText(std::string("a\0b\\c", 5)); },
                    std::string("'a\\0b\\\\c'"), std::string("a\0b\\c", 5)},
        LiteralCase{"EveryEscapedByte", "b", [](db::Param& p) { p.setText(std::string("\n\r\"\x1a'\t", 6)); },
                    "'\\n\\r\\\"\\Z\\'\t'", std::string("\n\r\"\x1a'\t", 6)},
        LiteralCase{"EmptyTextIsNotNull", "t", [](db::Param& p) { p.setText(""); }, "''", ""},
        LiteralCase{"NeverSetIsNull", "t", nullptr, "NULL", std::nullopt},
        LiteralCase{"ClearedIsNull", "t", [](db::Param& p) { p.setText("x"); p.clear(); }, "NULL", std::nullopt},
        LiteralCase{"FourByteCharacterRoundTrip", "t", [](db::Param& p) { p.setText("Ação Жук 漢字 😀"); },
                    "'Ação Жук 漢字 😀'", "Ação Жук 漢字 😀"},
        LiteralCase{"NegativeInteger", "i", [](db::Param& p) { p.setInteger(-2147483647 - 1); }, "-2147483648",
                    "-2147483648"},
        LiteralCase{"LowestInteger", "i", [](db::Param& p) { p.setInteger(INT64_MIN); }, "-9223372036854775808",
                    "-9223372036854775808"},
        LiteralCase{"UnsignedTop", "u", [](db::Param& p) { p.setUnsignedInteger(UINT64_MAX); },
                    "18446744073709551615", "18446744073709551615"},
        LiteralCase{"FloatZero", "n", [](db::Param& p) { p.setFloat(0); }, "0", "0"},
        LiteralCase{"FloatTwelveAndAHalf", "n", [](db::Param& p) { p.setFloat(12.5); }, "12.5", "12.5"},
        LiteralCase{"FloatIntoDouble", "f", [](db::Param& p) { p.setFloat(-0.1); }, "-0.1", "-0.1"},
        LiteralCase{"FloatFifteenDigits", "f", [](db::Param& p) { p.setFloat(1.0 / 3); }, "0.333333333333333",
                    "0.333333333333333"},
        LiteralCase{"DateTimeDropsTheFraction", "d", [](db::Param& p) { p.setDateTime(may2010()); },
                    "'2010-05-01 08:30:15'", "2010-05-01 08:30:15.000"},
        LiteralCase{"DateWithoutTimeIsMidnight", "d",
                    [](db::Param& p) { p.setDateTime(values::encodeDate(1999, 12, 31)); }, "'1999-12-31 00:00:00'",
                    "1999-12-31 00:00:00.000"},
        LiteralCase{"SmallYearKeepsFourDigits", "d",
                    [](db::Param& p) { p.setDateTime(values::combineDateAndTime(values::encodeDate(999, 1, 2), values::encodeTime(23, 59, 59))); },
                    "'0999-01-02 23:59:59'", "0999-01-02 23:59:59.000"}),
    [](const ::testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

// Literals never depend on the user's settings: the server reads a point.
TEST(LiteralFormTest, FloatIsWrittenWithAPoint) {
    db::Connection connection("c");
    db::ParamValue value;
    value.kind = db::ParamValue::Kind::Float;
    value.number = 1234567.25;
    std::string out = "x=";
    db::appendLiteral(out, value, connection);
    EXPECT_EQ(out, "x=1234567.25");
}

TEST(LiteralFormTest, RepeatedMarkerSendsTheSameValueTwice) {
    ScratchDatabase scratch("lit_rep");
    scratch.sql().exec("create table v (a varchar(20), b varchar(20))");
    db::Connection connection("c");
    connection.setHostName("127.0.0.1");
    connection.setPort(scratch.port());
    connection.setUser("root");
    connection.setDatabase(scratch.name());
    const values::RegionalSettings settings;
    db::Query query("qySQL", connection, settings);
    query.setSql({"insert into v (a, b) values (:x, :X)"});
    ASSERT_EQ(query.params().size(), 1u);
    query.paramByName("x").setText("same");
    query.execute();
    const auto rows = scratch.sql().rows("select a, b from v");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::optional<std::string>("same"));
    EXPECT_EQ(rows[0][1], std::optional<std::string>("same"));
}

}  // namespace
