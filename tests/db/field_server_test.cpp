// Field reads on a real table: "select * from t" through a query, one column per case, its value in
// the first row and NULL in the second, under a comma and under a point as the decimal symbol.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "values/RegionalSettings.h"
#include "tests/support/TestServer.h"

namespace db {
// Kinds by name in failure messages.
static void PrintTo(FieldKind kind, std::ostream* os) {
    // Indexed by the kind's integer value, so the names must follow FieldKind's enumerator order,
    // and an eleventh or later value would index past the array.
    static const char* const names[] = {"Integer", "LargeInteger", "Floating", "ExactNumber", "Bits", "Date", "Time",
                                        "DateTime", "Text", "YesNo", "Raw"};
    *os << names[static_cast<int>(kind)];
}
}  // namespace db

namespace {

using db::FieldKind;

// Expects a throw from the read. A message, when given, must equal what() exactly, as in
// varchar_12_comma_5.
struct Fails {
    std::string message;  // empty: any db::Error will do
};
// For columns whose bytes the case table can't spell (point): the text read is compared with what
// a separate query on the server gives for row 1.
struct ServerBytes {};  // the bytes the server itself gives for the column
using Outcome = std::variant<std::string, std::int32_t, double, Fails, ServerBytes>;

// One column type: created with definition, filled with value in row 1 and NULL in row 2. The
// field must report the given kind, and the four outcomes are checked under a comma.
struct ColumnCase {
    const char* name;
    const char* definition;  // as created
    const char* value;       // SQL for the first row's value
    FieldKind kind;
    Outcome text, integer, floating, dateTime;  // under a comma
    // nullopt means the point run expects the same as the comma run. The text override is set for
    // numbers whose text shows the symbol. The float override is set for varchar_12_comma_5, whose
    // float read fails under a point.
    std::optional<Outcome> textUnderPoint = std::nullopt;
    std::optional<Outcome> floatingUnderPoint = std::nullopt;
};

// Shorthand for Fails with no message: any db::Error passes.
const Fails fails{};
constexpr double kMay2010 = 40299;  // 2010-05-01 counted from 1899-12-30
// 30615 seconds out of 86400, about 0.35434 of a day.
constexpr double k0830_15 = (8 * 3600 + 30 * 60 + 15) / 86400.0;

// Forces the string alternative for the text outcome. The blob and varbinary rows use std::string
// with a length instead, because a string built from a char pointer would stop at the first NUL.
std::string text(const char* s) { return s; }

// clang-format off
const std::vector<ColumnCase> kColumns = {
    {"int_negative", "int(11)", "-42", FieldKind::Integer, text("-42"), -42, -42.0, fails},
    {"bigint_2to32plus1", "bigint", "4294967297", FieldKind::LargeInteger, text("4294967297"), 1, 4294967297.0, fails},
    {"int_unsigned_2to32minus1", "int unsigned", "4294967295", FieldKind::LargeInteger, text("4294967295"), -1, 4294967295.0, fails},
    {"tinyint_unsigned", "tinyint unsigned", "200", FieldKind::Integer, text("200"), 200, 200.0, fails},
    {"int_zerofill", "int(5) zerofill", "42", FieldKind::LargeInteger, text("42"), 42, 42.0, fails},  // zerofill is unsigned
    {"year", "year", "2010", FieldKind::Integer, text("2010"), 2010, 2010.0, fails},
    {"double_2_5", "double", "2.5", FieldKind::Floating, text("2,5"), 2, 2.5, fails, text("2.5")},
    {"double_3_5", "double", "3.5", FieldKind::Floating, text("3,5"), 4, 3.5, fails, text("3.5")},
    {"double_small", "double", "-0.000125", FieldKind::Floating, text("-0,000125"), 0, -0.000125, fails, text("-0.000125")},
    {"float_12_5", "float", "12.5", FieldKind::Floating, text("12,5"), 12, 12.5, fails, text("12.5")},
    {"decimal_9_0", "decimal(9,0)", "123456789", FieldKind::Integer, text("123456789"), 123456789, 123456789.0, fails},
    {"decimal_10_0", "decimal(10,0)", "9999999999", FieldKind::LargeInteger, text("9999999999"), 1410065407, 9999999999.0, fails},
    {"decimal_10_2", "decimal(10,2)", "12.50", FieldKind::ExactNumber, text("12,5"), 12, 12.5, fails, text("12.5")},
    {"decimal_10_0_unsigned", "decimal(10,0) unsigned", "7", FieldKind::ExactNumber, text("7"), 7, 7.0, fails},
    // Every digit of a DECIMAL, which no double holds.
    {"decimal_18_2_all_digits", "decimal(18,2)", "1234567890123456.78", FieldKind::ExactNumber, text("1234567890123456,78"), 1015724737, 1234567890123456.78, fails, text("1234567890123456.78")},
    {"decimal_65_30_all_digits", "decimal(65,30)", "-12345678901234567890123456789012345.123456789012345678901234567891", FieldKind::ExactNumber, text("-12345678901234567890123456789012345,123456789012345678901234567891"), 236789895, -1.234567890123457e34, fails, text("-12345678901234567890123456789012345.123456789012345678901234567891")},
    {"decimal_tie_to_even", "decimal(20,1)", "4294967298.5", FieldKind::ExactNumber, text("4294967298,5"), 2, 4294967298.5, fails, text("4294967298.5")},
    {"date", "date", "'2010-05-01'", FieldKind::Date, text("01/05/2010"), fails, kMay2010, kMay2010},
    {"date_before_zero", "date", "'1899-12-29'", FieldKind::Date, text("29/12/1899"), fails, -1.0, -1.0},
    {"date_zero", "date", "'0000-00-00'", FieldKind::Date, text(""), 0, 0.0, 0.0},
    {"date_impossible", "date", "'2006-02-30'", FieldKind::Date, text(""), 0, 0.0, 0.0},
    {"datetime", "datetime", "'2010-05-01 08:30:15'", FieldKind::DateTime, text("01/05/2010 08:30:15"), fails, kMay2010 + k0830_15, kMay2010 + k0830_15},
    {"datetime_midnight", "datetime", "'2010-05-01 00:00:00'", FieldKind::DateTime, text("01/05/2010"), fails, kMay2010, kMay2010},
    {"datetime_zero", "datetime", "'0000-00-00 00:00:00'", FieldKind::DateTime, text(""), 0, 0.0, 0.0},
    {"datetime_zero_day_1030", "datetime", "'0000-00-00 10:30:00'", FieldKind::DateTime, text("30/12/1899 10:30:00"), fails, 0.4375, 0.4375},
    {"datetime_impossible", "datetime", "'2006-02-30 00:00:00'", FieldKind::DateTime, text(""), 0, 0.0, 0.0},
    {"datetime6_fraction", "datetime(6)", "'2010-05-01 08:30:15.750000'", FieldKind::DateTime, text("01/05/2010 08:30:15"), fails, kMay2010 + k0830_15, kMay2010 + k0830_15},
    {"timestamp", "timestamp null default null", "'2010-05-01 08:30:15'", FieldKind::DateTime, text("01/05/2010 08:30:15"), fails, kMay2010 + k0830_15, kMay2010 + k0830_15},
    {"time", "time", "'10:30:00'", FieldKind::Time, text("10:30:00"), fails, 0.4375, 0.4375},
    {"time_midnight", "time", "'00:00:00'", FieldKind::Time, text(""), 0, 0.0, 0.0},
    {"time_over_a_day", "time", "'25:00:00'", FieldKind::Time, text("25:00:00"), fails, 25 / 24.0, 25 / 24.0},
    {"varchar_12_comma_5", "varchar(20)", "'12,5'", FieldKind::Text, text("12,5"), Fails{"'12,5' is not a valid integer value"}, 12.5, fails, std::nullopt, Fails{"'12,5' is not a valid floating point value"}},
    {"varchar_15", "varchar(20)", "'15'", FieldKind::Text, text("15"), 15, 15.0, fails},
    {"varchar_date", "varchar(20)", "'01/05/2010 08:30:15'", FieldKind::Text, text("01/05/2010 08:30:15"), fails, fails, kMay2010 + k0830_15},
    {"varchar_empty", "varchar(20)", "''", FieldKind::Text, text(""), Fails{"'' is not a valid integer value"}, fails, fails},
    {"char", "char(3)", "'x'", FieldKind::Text, text("x"), fails, fails, fails},
    {"set", "set('a','b')", "'a,b'", FieldKind::Text, text("a,b"), fails, fails, fails},
    {"enum_other", "enum('A','B')", "'B'", FieldKind::Text, text("B"), fails, fails, fails},
    {"enum_n_y_yes", "enum('N','Y')", "'Y'", FieldKind::YesNo, text("Sim"), fails, fails, fails},
    {"enum_y_n_no", "enum('Y','N')", "'N'", FieldKind::YesNo, text("Não"), fails, fails, fails},
    {"enum_lowercase", "enum('y','n')", "'y'", FieldKind::YesNo, text("Sim"), fails, fails, fails},
    {"blob_with_nul", "blob", "0x6100620000ff", FieldKind::Raw, std::string("a\0b\0\0\xff", 6), fails, fails, fails},
    {"text", "text", "'abc'", FieldKind::Raw, text("abc"), fails, fails, fails},
    {"longtext_digits", "longtext", "'12'", FieldKind::Raw, text("12"), fails, fails, fails},
    {"json", "json", "'{\"a\":1}'", FieldKind::Raw, text("{\"a\":1}"), fails, fails, fails},
    {"varbinary", "varbinary(8)", "0x00ff", FieldKind::Raw, std::string("\0\xff", 2), fails, fails, fails},
    {"bit", "bit(8)", "b'01000001'", FieldKind::Bits, text("65"), 65, 65.0, fails},
    {"bit_64_top", "bit(64)", "18446744073709551615", FieldKind::Bits, text("18446744073709551615"), -1, 18446744073709551615.0, fails},
    {"point", "point", "ST_GeomFromText('POINT(1 2)')", FieldKind::Raw, ServerBytes{}, fails, fails, fails},
};
// clang-format on

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

// Default settings with only the decimal symbol changed; the default date and time forms account
// for the "01/05/2010" and "08:30:15" in the table.
values::RegionalSettings settingsWith(bool comma) {
    values::RegionalSettings settings;  // dd/mm/yyyy, hh:nn:ss
    settings.decimalSymbol = comma ? "," : ".";
    return settings;
}

// Each test gets a fresh scratch database and a connection aimed at it, so every column case
// creates its own table t.
class FieldServerTest : public ::testing::TestWithParam<ColumnCase> {
protected:
    // The connection is fully configured before any query opens it; scratch_ is already built when
    // the body runs.
    FieldServerTest() {
        connection_.setHostName("127.0.0.1");
        connection_.setPort(scratch_.port());
        connection_.setUser("root");
        connection_.setDatabase(scratch_.name());
    }

    // Zero and impossible dates are stored only outside the strict modes.
    void createTable(const std::string& definition, const std::string& value) {
        // Set before the create and insert so '0000-00-00' and '2006-02-30' are stored as given
        // rather than refused.
        scratch_.sql().exec("set session sql_mode='ALLOW_INVALID_DATES'");
        // id is the key that orders the rows: row 1 holds the value, row 2 the NULL.
        scratch_.sql().exec("create table t (id int primary key, v " + definition + ")");
        // value is spliced in as SQL text, so strings carry their own quotes and expressions like
        // ST_GeomFromText run on the server.
        scratch_.sql().exec("insert into t values (1, " + value + "), (2, NULL)");
    }

    // Checks one read against one expected outcome. The alternative chooses the check, and for
    // doubles the read label decides between asFloat and asDateTime. SCOPED_TRACE adds the label
    // to any failure inside.
    void expectRead(const db::Field& field, const Outcome& expected, const char* read) {
        SCOPED_TRACE(read);
        // The outer try turns a db::Error from a read that should give a value into a failure
        // carrying the error text, so the remaining reads still run.
        try {
            if (std::holds_alternative<Fails>(expected)) {
                const auto& message = std::get<Fails>(expected).message;
                try {
                    // The result is discarded; only a throw counts.
                    readAs(field, read);
                    ADD_FAILURE() << "the read gave a value";
                } catch (const db::Error& e) {
                    if (!message.empty()) {
                        EXPECT_EQ(std::string(e.what()), message);
                    }
                }
            } else if (std::holds_alternative<ServerBytes>(expected)) {
                // A separate query to the server gives the column's bytes, and the field's text
                // must match them.
                const auto bytes = scratch_.sql().value("select v from t where id = 1");
                // Returns only from this helper; the test goes on with the next read.
                ASSERT_TRUE(bytes.has_value());
                EXPECT_EQ(field.asText(), *bytes);
            } else if (const auto* t = std::get_if<std::string>(&expected)) {
                EXPECT_EQ(field.asText(), *t);
            } else if (const auto* i = std::get_if<std::int32_t>(&expected)) {
                EXPECT_EQ(field.asInteger(), *i);
            } else {
                // One double alternative serves two reads, so the label decides: "float" calls
                // asFloat, anything else calls asDateTime.
                const double value = std::string(read) == "float" ? field.asFloat() : field.asDateTime();
                EXPECT_DOUBLE_EQ(value, std::get<double>(expected));
            }
        } catch (const db::Error& e) {
            ADD_FAILURE() << "the read failed: " << e.what();
        }
    }

    // Calls the read named by the label. A label matching none of the four calls nothing, so a
    // Fails check with it would report that the read gave a value.
    static void readAs(const db::Field& field, const std::string& read) {
        if (read == "text") field.asText();
        if (read == "integer") field.asInteger();
        if (read == "float") field.asFloat();
        if (read == "date-time") field.asDateTime();
    }

    // Declared before connection_, so on teardown the connection is destroyed before the scratch
    // database it points at.
    testsupport::ScratchDatabase scratch_{"fld"};
    db::Connection connection_{"ConexaoVelmora"};
    // Handed to the query and reassigned between passes; the test expects each read to use the
    // settings in force at that moment.
    values::RegionalSettings settings_;
};

TEST_P(FieldServerTest, ReadsAsItsDeclaredTypeSays) {
    const ColumnCase& c = GetParam();
    createTable(c.definition, c.value);

    // The query gets settings_ itself, so the assignment in the loop below reaches its fields'
    // reads.
    db::Query query("tbParadox", connection_, settings_);
    // Ordering by id makes the first row the value and the second the NULL, which first() and
    // next() below rely on.
    query.open("select * from t order by id");
    ASSERT_EQ(query.fieldCount(), 2);
    // Checks the column kind before any read, so a kind mismatch stops the test instead of
    // producing four misleading read failures.
    ASSERT_EQ(query.fieldKind(1), c.kind);
    // The id column, created as int, is expected to be Integer in every case.
    ASSERT_EQ(query.fieldKind(0), FieldKind::Integer);

    // The same open query is read twice, once under each symbol; only the settings change between
    // passes.
    for (const bool comma : {true, false}) {
        SCOPED_TRACE(comma ? "comma" : "point");
        // Assigned before the reads, so they use this pass's symbol.
        settings_ = settingsWith(comma);
        // Back to row 1, since the previous pass ended on row 2.
        query.first();
        ASSERT_FALSE(query.eof());
        // The column was created as "v"; looking it up as "V" expects fieldByName to match names
        // regardless of case.
        const db::Field value = query.fieldByName("V");
        // Under a point, the override applies when present; for example, double_2_5 expects "2.5"
        // instead of "2,5".
        expectRead(value, !comma && c.textUnderPoint ? *c.textUnderPoint : c.text, "text");
        expectRead(value, c.integer, "integer");
        expectRead(value, !comma && c.floatingUnderPoint ? *c.floatingUnderPoint : c.floating, "float");
        expectRead(value, c.dateTime, "date-time");

        // A NULL reads as nothing, zero or the date-time zero; the text kind's empty text fails
        // every read but the text read.
        query.next();
        // Row 2 must exist, or the NULL checks below would read past the end.
        ASSERT_FALSE(query.eof());
        // Taken by index this time, so both fieldByName and field are exercised.
        const db::Field null = query.field(1);
        ASSERT_TRUE(null.isNull());
        expectRead(null, std::string(), "text");
        // For the Text kind, NULL reads like an empty string: the integer read fails with the "''"
        // message, and the float and date-time reads fail.
        if (c.kind == FieldKind::Text) {
            expectRead(null, Fails{"'' is not a valid integer value"}, "integer");
            expectRead(null, fails, "float");
            expectRead(null, fails, "date-time");
        } else {
            // Every other kind reads NULL as 0, 0.0 and the date-time zero 0.0.
            expectRead(null, 0, "integer");
            expectRead(null, 0.0, "float");
            expectRead(null, 0.0, "date-time");
        }
    }
}

// Tests are named after the column case, so the names in kColumns must be unique.
INSTANTIATE_TEST_SUITE_P(Columns, FieldServerTest, ::testing::ValuesIn(kColumns),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

// The newer types the server sends in their text form read as that text, on a table whose other
// columns read as before.
struct TextTypeCase {
    // Column type spliced into the create statement.
    const char* type;
    const char* value;  // SQL
    const char* text;  // as the server writes it
};

// Prints the type in gtest output; the two inet6 cases then print the same name.
void PrintTo(const TextTypeCase& c, std::ostream* out) { *out << c.type; }

class TextTypeColumnTest : public ::testing::TestWithParam<TextTypeCase> {};

// Builds its own scratch database without the fixture, and leaves the session's sql_mode as the
// server sets it.
TEST_P(TextTypeColumnTest, ReadsAsItsText) {
    const TextTypeCase& c = GetParam();
    testsupport::ScratchDatabase scratch("fld");
    scratch.sql().exec(std::string("create table t (id int, v ") + c.type + ")");
    scratch.sql().exec(std::string("insert into t values (1, ") + c.value + "), (2, null)");
    db::Connection connection("ConexaoVelmora");
    connection.setHostName("127.0.0.1");
    connection.setPort(scratch.port());
    connection.setUser("root");
    connection.setDatabase(scratch.name());

    // Default settings; the expected texts here contain no decimal or date form.
    const values::RegionalSettings settings;
    db::Query query("tbParadox", connection, settings);
    query.open("select * from t order by id");
    EXPECT_EQ(query.fieldKind(0), FieldKind::Integer);
    EXPECT_EQ(query.fieldKind(1), FieldKind::Text);
    // Checks against the table's text, which differs from the inserted SQL: the uuid's uppercase
    // letters become lowercase, and "2001:DB8::0:1" becomes "2001:db8::1".
    EXPECT_EQ(query.field(1).asText(), c.text);
    // Checks the server's own text too, so the field must give exactly the bytes the server sends
    // for the column.
    EXPECT_EQ(query.field(1).asText(), scratch.sql().value("select v from t where id = 1"));
    query.next();
    // Row 2 holds the NULL inserted above.
    EXPECT_TRUE(query.field(1).isNull());
}

// Two inet6 cases cover a compressed address written in uppercase and an IPv4-mapped address kept
// in its dotted form.
INSTANTIATE_TEST_SUITE_P(Types, TextTypeColumnTest,
                         ::testing::Values(TextTypeCase{"uuid", "'123e4567-E89B-12d3-a456-426614174000'",
                                                        "123e4567-e89b-12d3-a456-426614174000"},
                                           TextTypeCase{"inet6", "'2001:DB8::0:1'", "2001:db8::1"},
                                           TextTypeCase{"inet6", "'::ffff:192.0.2.1'", "::ffff:192.0.2.1"},
                                           TextTypeCase{"inet4", "'192.168.0.10'", "192.168.0.10"}));

}  // namespace
