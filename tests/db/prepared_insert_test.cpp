// A value sent through the prepared insert must leave what its literal leaves in the text path:
// the same stored bytes, the same warnings, the same refusal. Every value kind is tried against
// columns of many types, in the server's relaxed mode and in strict mode, alone and in batches, by
// array binding and in multi-row statements (one parameter per value).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "values/DateTime.h"
#include "db/Error.h"
#include "db/ParamValue.h"
#include "db/PreparedInsert.h"
#include "tests/support/TestServer.h"

namespace {

// What the server said of a refused statement; empty when it was accepted.
std::string refusalText(const db::BatchResult& result) { return result.refusal ? result.refusal->serverText() : ""; }

using testsupport::Row;
using testsupport::ScratchDatabase;

// Builds a value of the given kind with every other member left at ParamValue's defaults; each
// helper below then sets only the one member its kind reads.
db::ParamValue valueOf(db::ParamValue::Kind kind) {
    db::ParamValue value;
    value.kind = kind;
    return value;
}
db::ParamValue text(std::string bytes) {
    db::ParamValue value = valueOf(db::ParamValue::Kind::Text);
    value.text = std::move(bytes);
    return value;
}
db::ParamValue integer(std::int64_t number) {
    db::ParamValue value = valueOf(db::ParamValue::Kind::Integer);
    value.integer = number;
    return value;
}
db::ParamValue whole(std::uint64_t number) {
    db::ParamValue value = valueOf(db::ParamValue::Kind::UnsignedInteger);
    value.unsignedInteger = number;
    return value;
}
db::ParamValue real(double number) {
    db::ParamValue value = valueOf(db::ParamValue::Kind::Float);
    value.number = number;
    return value;
}
// The date-time kind keeps its moment in the same double member as Float, so describe prints it
// the same way: dateTime(0) traces as "date-time 0.000000".
db::ParamValue dateTime(double number) {
    db::ParamValue value = valueOf(db::ParamValue::Kind::DateTime);
    value.number = number;
    return value;
}

// Built once on first call and kept for the whole run, so the pointers that
// BatchesLeaveWhatTheRowsLeaveOneByOne gathers stay valid. The list mixes NULL, texts shaped like
// numbers or dates, 32-bit integer bounds, the largest unsigned 64-bit value, doubles at both ends
// of their range, and date-times.
const std::vector<db::ParamValue>& values() {
    static const std::vector<db::ParamValue> all = {
        {},  // NULL
        text(""), text("abc"), text("12,50"), text("12.50"), text("-7"), text("2010-05-01"), text("10:30:00"),
        text("1e3"), text("b"), text(std::string("\0\xff'\\\0z", 6)), text("Zoë 李 🪪"), text("0000-00-00"),
        integer(0), integer(-1), integer(1), integer(2147483647), integer(20100501), integer(-2147483647 - 1),
        whole(3000000000u), whole(18446744073709551615u),
        real(0), real(42), real(-3), real(12.5), real(-0.25), real(0.1), real(2.675), real(20100501),
        real(123456789012345.0), real(1e15), real(1.5e-7), real(2.5e-5), real(-1e20), real(1e300),
        real(1.0 / 3), real(5e-324),
        dateTime(values::combineDateAndTime(values::encodeDate(2010, 5, 1), values::encodeTime(8, 30, 15))),
        dateTime(0), dateTime(values::encodeDate(1, 1, 1)), dateTime(-1.25),
    };
    return all;
}

// Each entry becomes the type of column v in SetUp's create table, so the suite runs once per
// entry; the name generator at the end turns it into a test name.
const char* const kColumnTypes[] = {
    "int",         "tinyint",      "bigint unsigned", "double",        "float",         "decimal(10,2)",
    "varchar(30)", "char(2)",      "date",            "datetime",      "time",          "year",
    "enum('a','b')", "set('a','b')", "blob",          "bit(8)",        "varchar(3) not null",
};

// Gives the trace text that tells which value failed; any kind outside the switch falls back to
// "?".
std::string describe(const db::ParamValue& value) {
    switch (value.kind) {
        case db::ParamValue::Kind::Unset: return "NULL";
        case db::ParamValue::Kind::Text: return "text '" + value.text + "'";
        case db::ParamValue::Kind::Integer: return "integer " + std::to_string(value.integer);
        case db::ParamValue::Kind::UnsignedInteger: return "unsigned " + std::to_string(value.unsignedInteger);
        case db::ParamValue::Kind::Float: return "float " + std::to_string(value.number);
        case db::ParamValue::Kind::DateTime: return "date-time " + std::to_string(value.number);
    }
    return "?";
}

// Compared with == across the two paths, so acceptance and then the message or warning count must
// all match; literalInsert leaves the member it does not use at its default ("" or 0).
struct Outcome {
    bool accepted = false;
    std::string message;  // refused: the server's text
    long warnings = 0;    // accepted: the statement's warning count
    bool operator==(const Outcome&) const = default;
};

// gtest prints a mismatched Outcome through this, showing either the warning count or the refusal
// text.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << (outcome.accepted ? "accepted, warnings " + std::to_string(outcome.warnings)
                                    : "refused: " + outcome.message);
}

// Both paths write to the same table, so that the server's texts (which name the table) compare.
class PreparedInsertTest : public ::testing::TestWithParam<const char*> {
protected:
    // Each test gets a fresh table t whose v column has the parameter's type; the auto-increment
    // id keeps insertion order for takeStored. The connection is configured fully before connect.
    void SetUp() override {
        database_.sql().exec(std::string("create table t (id int auto_increment primary key, v ") + GetParam() + ")");
        connection_.setHostName("127.0.0.1");
        connection_.setPort(database_.port());
        connection_.setUser("root");
        connection_.setDatabase(database_.name());
        connection_.connect();
    }

    void setMode(const std::string& mode) { connection_.executeStatement("set session sql_mode = '" + mode + "'"); }

    // The text path: appendLiteral renders the value into the statement, and on success the
    // warning count is read right after with show count(*) warnings. On a db::Error the
    // connection's last error text becomes the message.
    Outcome literalInsert(const db::ParamValue& value) {
        std::string sql = "insert into t(v) values (";
        db::appendLiteral(sql, value, connection_);
        sql += ")";
        try {
            connection_.executeStatement(sql);
        } catch (const db::Error&) {
            return {false, connection_.lastErrorText(), 0};
        }
        // Parses the single cell of the one-row warning count result.
        return {true, "", std::stol(*connection_.textRows("show count(*) warnings").at(0).at(0))};
    }

    // Reduces the prepared path's result to the same three members, so it compares directly with
    // literalInsert's Outcome.
    static Outcome outcomeOf(const db::BatchResult& result) {
        return {result.accepted(), refusalText(result), static_cast<long>(result.warnings)};
    }

    // What the table holds, emptied for the next insert.
    std::vector<Row> takeStored() {
        // Hex of the binary cast compares stored bytes exactly whatever the column type, and
        // ordering by id keeps insert order; the delete empties t so the next insert is judged
        // alone.
        auto rows = database_.sql().rows("select hex(cast(v as binary)) from t order by id");
        database_.sql().exec("delete from t");
        return rows;
    }

    // Declared before connection_, which SetUp configures from its port and name.
    ScratchDatabase database_{"prep"};
    db::Connection connection_{"destino"};
};

TEST_P(PreparedInsertTest, EachValueAloneLeavesWhatItsLiteralLeaves) {
    // Four runs: relaxed and strict mode, each through the Offered path and the MultiRow path.
    for (const auto& [mode, path] : {std::pair{"", db::InsertPath::Offered}, {"STRICT_ALL_TABLES", db::InsertPath::Offered},
                                     {"", db::InsertPath::MultiRow}, {"STRICT_ALL_TABLES", db::InsertPath::MultiRow}}) {
        setMode(mode);
        // One insert with a single column and one row per set serves every value; clear before
        // each addRow leaves it holding only the current row.
        db::PreparedInsert insert(connection_, "t", {"v"}, 1, {}, path);
        for (const db::ParamValue& value : values()) {
            SCOPED_TRACE(std::string(GetParam()) + " mode '" + mode + "'" +
                         (path == db::InsertPath::MultiRow ? " multi-row: " : ": ") + describe(value));
            // The literal runs first and its rows are taken out, so t is empty again when the
            // prepared insert runs and both are compared on their own rows.
            const Outcome literal = literalInsert(value);
            const auto literalRows = takeStored();
            const db::ParamValue* row[] = {&value};
            insert.clear();
            const auto added = insert.addRow(row);
            // A value the prepared path cannot bind must also be refused as a literal; nothing is
            // executed for it.
            if (added == db::PreparedInsert::Add::NotBindable) {
                // NAN and INF: the literal path writes a word the server cannot read as a number.
                EXPECT_FALSE(literal.accepted);
                continue;
            }
            ASSERT_EQ(added, db::PreparedInsert::Add::Added);
            EXPECT_EQ(outcomeOf(insert.executeRow(0)), literal);
            EXPECT_EQ(takeStored(), literalRows);
        }
    }
}

// Rows gathered into statements (split where a column's values must travel differently), one or
// several rows to an array element, store the same as one literal insert per row, and each
// statement's warning count is the sum of its rows' counts.
TEST_P(PreparedInsertTest, BatchesLeaveWhatTheRowsLeaveOneByOne) {
    // Relaxed mode only; values refused even here are left out below, so every batch is expected
    // to be accepted.
    setMode("");
    std::vector<const db::ParamValue*> accepted;
    long expectedWarnings = 0;
    // Three rounds of the whole list give enough rows for sets of four: with 30 accepted values,
    // accepted holds 90 pointers into the static list.
    for (int round = 0; round < 3; ++round) {
        for (const db::ParamValue& value : values()) {
            const Outcome literal = literalInsert(value);
            if (!literal.accepted) continue;
            accepted.push_back(&value);
            expectedWarnings += literal.warnings;
        }
    }
    // The literal rows of all three rounds, in insert order, are what each run below must
    // reproduce.
    const auto literalRows = takeStored();

    // Three runs: Offered with one and with four rows per set, and MultiRow with one.
    for (const auto& [rowsPerSet, path] : {std::pair{std::size_t{1}, db::InsertPath::Offered},
                                           {std::size_t{4}, db::InsertPath::Offered},
                                           {std::size_t{1}, db::InsertPath::MultiRow}}) {
        SCOPED_TRACE(std::to_string(rowsPerSet) + " rows per set" + (path == db::InsertPath::MultiRow ? ", multi-row" : ""));
        db::PreparedInsert insert(connection_, "t", {"v"}, rowsPerSet, {}, path);
        long warnings = 0;
        std::size_t statements = 0;
        // Sends what is gathered, checks that every gathered row was written, adds the warnings,
        // counts the statement and clears for the next batch; an ASSERT here returns only from the
        // lambda.
        auto send = [&] {
            const db::BatchResult result = insert.executeAll();
            ASSERT_TRUE(result.accepted()) << refusalText(result);
            EXPECT_EQ(result.affectedRows, insert.rowCount());
            warnings += result.warnings;
            ++statements;
            insert.clear();
        };
        for (const db::ParamValue* value : accepted) {
            const db::ParamValue* row[] = {value};
            auto added = insert.addRow(row);
            // SendFirst means the row cannot join what is gathered: the gathered rows are sent and
            // cleared, and the same row is offered again to the empty insert, where it must be
            // Added.
            if (added == db::PreparedInsert::Add::SendFirst) {
                send();
                added = insert.addRow(row);
            }
            ASSERT_EQ(added, db::PreparedInsert::Add::Added) << describe(*value);
        }
        // The last partly filled batch still has to be sent.
        send();
        EXPECT_EQ(takeStored(), literalRows);
        EXPECT_EQ(warnings, expectedWarnings);
        // With 90 rows this allows at most 44 statements, so on average more than two rows share
        // each.
        EXPECT_LT(statements, accepted.size() / 2);  // most rows travel together
    }
}

// A statement of the same rows is bound once and then only refilled: every batch must still store
// its own values, through a text that outgrows the room of those before it, a column NULL for a
// whole batch, and back.
TEST(PreparedInsertReuse, EachBatchStoresItsOwnValues) {
    // A table of its own with two nullable columns, so both kinds of column can be NULL for whole
    // batches.
    ScratchDatabase database{"reuse"};
    database.sql().exec("create table r (id int auto_increment primary key, n int, s varchar(80))");
    db::Connection connection{"destino"};
    connection.setHostName("127.0.0.1");
    connection.setPort(database.port());
    connection.setUser("root");
    connection.setDatabase(database.name());
    // Five batches of three rows: s is NULL in one row, then in a whole batch, then grows long
    // with non-ASCII bytes and shrinks to empty; the last batch has a NULL n.
    const std::vector<std::vector<std::pair<db::ParamValue, db::ParamValue>>> batches = {
        {{integer(1), text("a")}, {integer(2), text("bb")}, {integer(3), {}}},
        {{integer(4), text("cc")}, {integer(5), text("d")}, {integer(6), text("e")}},
        {{integer(7), {}}, {integer(8), {}}, {integer(9), {}}},
        {{integer(10), text("bem mais longo que os textos de antes, ç")}, {integer(11), text("")}, {integer(12), text("x")}},
        {{{}, text("f")}, {integer(14), text("g")}, {integer(15), text("h")}},
    };
    // NULL becomes nullopt, integers their decimal text and texts their bytes: {integer(3), {}}
    // expects {"3", nullopt}.
    std::vector<Row> expected;
    for (const auto& batch : batches)
        for (const auto& [n, s] : batch)
            expected.push_back({n.kind == db::ParamValue::Kind::Unset ? std::nullopt : std::optional(std::to_string(n.integer)),
                                s.kind == db::ParamValue::Kind::Unset ? std::nullopt : std::optional(s.text)});

    // Each path starts with a fresh PreparedInsert and leaves r empty for the next.
    for (const db::InsertPath path : {db::InsertPath::MultiRow, db::InsertPath::Offered}) {
        SCOPED_TRACE(path == db::InsertPath::MultiRow ? "multi-row" : "offered");
        db::PreparedInsert insert(connection, "r", {"n", "s"}, 1, {}, path);
        for (const auto& batch : batches) {
            for (const auto& [n, s] : batch) {
                const db::ParamValue* row[] = {&n, &s};
                ASSERT_EQ(insert.addRow(row), db::PreparedInsert::Add::Added);
            }
            // Each gathered batch goes through prepareToSend and then executeAll before the insert
            // is cleared for the next.
            insert.prepareToSend();
            ASSERT_TRUE(insert.executeAll().accepted());
            insert.clear();
        }
        // All fifteen rows of both runs' batches must read back in id order.
        EXPECT_EQ(database.sql().rows("select n, s from r order by id"), expected);
        database.sql().exec("delete from r");
    }
}

// Test names turn every non-alphanumeric character into an underscore: "decimal(10,2)" becomes
// "decimal_10_2_".
INSTANTIATE_TEST_SUITE_P(ColumnTypes, PreparedInsertTest, ::testing::ValuesIn(kColumnTypes),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
