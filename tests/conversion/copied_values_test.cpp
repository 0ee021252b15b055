// Values that must arrive as they were, through the Convert button's whole run, checked on the
// destination server: dates and times into the server's own temporal columns whatever the
// operator's locale, whole integers, and dates in character columns with their century.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "values/RegionalSettings.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

enum class Locale { ptBR, enUS, deDE };

const char* nameOf(Locale locale) {
    switch (locale) {
    case Locale::ptBR: return "ptBR";
    case Locale::enUS: return "enUS";
    case Locale::deDE: return "deDE";
    }
    return "";
}

// The patterns each locale gives the program, as the system hands them over.
values::RegionalSettings settingsOf(Locale locale) {
    switch (locale) {
    case Locale::ptBR: return values::makeRegionalSettings(",", "dd/MM/yyyy", "HH:mm:ss");
    case Locale::enUS: return values::makeRegionalSettings(".", "M/d/yy", "h:mm:ss AP t");
    case Locale::deDE: return values::makeRegionalSettings(",", "dd.MM.yy", "HH:mm:ss");
    }
    return {};
}

struct CopyCase {
    std::string name;
    std::string sourceType;
    std::string sourceValue;  // SQL literal
    std::string destinationType;
    std::optional<std::string> stored;  // what a plain select of the destination gives
    Locale locale = Locale::ptBR;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Dates and times into timestamp, time and year columns: the same under every locale.
const CopyCase kTemporal[] = {
    {"DatetimeIntoTimestamp", "datetime", "'2010-05-13 20:30:15'", "timestamp", "2010-05-13 20:30:15"},
    {"DatetimeIntoTime", "datetime", "'2010-05-13 20:30:15'", "time", "20:30:15"},
    {"DatetimeIntoYear", "datetime", "'2010-05-13 20:30:15'", "year(4)", "2010"},
    {"DateIntoTimestamp", "date", "'2010-05-13'", "timestamp", "2010-05-13 00:00:00"},
    {"DateIntoTime", "date", "'2010-05-13'", "time", "00:00:00"},
    {"DateIntoYear", "date", "'2010-05-13'", "year", "2010"},
    // A time alone is a time on the first day of the count, which no timestamp or year can hold.
    {"TimeIntoTimestamp", "time", "'20:30:15'", "timestamp", "0000-00-00 00:00:00"},
    {"TimeIntoTime", "time", "'20:30:15'", "time", "20:30:15"},
    {"TimeIntoYear", "time", "'20:30:15'", "year", "0000"},
    {"LongTimeIntoTime", "time", "'100:20:30'", "time", "100:20:30"},
    {"NegativeTimeIntoTime", "time", "'-01:30:00'", "time", "-01:30:00"},
    {"FractionOfTimeDropped", "time(2)", "'20:30:15.75'", "time", "20:30:15"},
    // Empty values keep the empty text, which the server stores as its zero.
    {"NullIntoTimestamp", "datetime", "NULL", "timestamp", "0000-00-00 00:00:00"},
    {"NullIntoTime", "datetime", "NULL", "time", "00:00:00"},
    {"NullIntoYear", "datetime", "NULL", "year", "0000"},
    {"ZeroIntoTimestamp", "datetime", "'0000-00-00 00:00:00'", "timestamp", "0000-00-00 00:00:00"},
    {"ZeroIntoTime", "datetime", "'0000-00-00 00:00:00'", "time", "00:00:00"},
    {"ZeroIntoYear", "datetime", "'0000-00-00 00:00:00'", "year", "0000"},
};

// Whole integers, and the server's own limit where the column cannot hold them.
const CopyCase kIntegers[] = {
    {"IntUnsignedIntoIntUnsigned", "int unsigned", "3000000000", "int(10) unsigned", "3000000000"},
    {"IntUnsignedIntoBigintUnsigned", "int unsigned", "3000000000", "bigint(20) unsigned", "3000000000"},
    {"IntUnsignedIntoInt", "int unsigned", "3000000000", "int(11)", "2147483647"},
    {"BigintIntoBigint", "bigint", "4294967297", "bigint(20)", "4294967297"},
    {"BigintIntoInt", "bigint", "4294967297", "int(11)", "2147483647"},
    {"NegativeBigintIntoInt", "bigint", "-4294967297", "int(11)", "-2147483648"},
    {"BigintUnsignedTopIntoIntUnsigned", "bigint unsigned", "18446744073709551615", "int(10) unsigned",
     "4294967295"},
    {"BigintUnsignedTopIntoTinyint", "bigint unsigned", "18446744073709551615", "tinyint(4)", "127"},
};

// Character columns keep the operator's form, with the whole year.
const CopyCase kCharacter[] = {
    {"DateIntoVarchar", "date", "'2010-05-13'", "varchar(20)", "5/13/2010", Locale::enUS},
    {"DateIntoVarchar", "date", "'2010-05-13'", "varchar(20)", "13.05.2010", Locale::deDE},
    {"DateIntoVarchar", "date", "'2010-05-13'", "varchar(20)", "13/05/2010", Locale::ptBR},
    {"DatetimeIntoVarchar", "datetime", "'2010-05-13 20:30:15'", "varchar(30)", "5/13/2010 8:30:15 pm",
     Locale::enUS},
};

std::vector<CopyCase> allCases() {
    std::vector<CopyCase> cases;
    for (const Locale locale : {Locale::ptBR, Locale::enUS})
        for (CopyCase c : kTemporal) {
            c.locale = locale;
            cases.push_back(c);
        }
    cases.insert(cases.end(), std::begin(kIntegers), std::end(kIntegers));
    cases.insert(cases.end(), std::begin(kCharacter), std::end(kCharacter));
    for (CopyCase& c : cases) c.name += std::string("_") + nameOf(c.locale);
    return cases;
}

class CopiedValueTest : public ::testing::TestWithParam<CopyCase> {
protected:

    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    app::DatabaseObjects objects;
    testsupport::RecordingObserver window;
    conversion::RunResult result;
};

TEST_P(CopiedValueTest, ArrivesOnTheServer) {
    const CopyCase& c = GetParam();
    objects.regional = settingsOf(c.locale);
    // Two rows, so that they travel together as a table's rows usually do.
    source.sql().exec("SET SESSION sql_mode = ''; CREATE TABLE valores (v " + c.sourceType + ");"
                      "INSERT INTO valores VALUES (" + c.sourceValue + "), (" + c.sourceValue + ");");
    destination.sql().exec("CREATE TABLE valores (idponto INT AUTO_INCREMENT PRIMARY KEY, v " +
                           c.destinationType + ")");
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              window, destination.name(), source.name(), result);

    // A value the column cannot hold is the server's to adjust, and the log then says so.
    ASSERT_GE(window.log.size(), 1u);
    EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Tabela: valores OK!"), window.log.end());
    EXPECT_EQ(destination.sql().rows("SELECT v FROM valores ORDER BY idponto"),
              (std::vector<Row>{Row{c.stored}, Row{c.stored}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopiedValueTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

}  // namespace

// Midnight in a TIME column is a value like any other: it arrives as it was, and the log counts no
// value as adjusted, on every way rows travel.
struct MidnightCase {
    std::string name;
    conversion::CopyOptions options;
};

void PrintTo(const MidnightCase& c, std::ostream* os) { *os << c.name; }

class MidnightTimeTest : public ::testing::TestWithParam<MidnightCase> {
protected:
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    app::DatabaseObjects objects;
    testsupport::RecordingObserver window;
    conversion::RunResult result;
};

TEST_P(MidnightTimeTest, ArrivesUnadjusted) {
    source.sql().exec("CREATE TABLE marcas (id INT, hora TIME);"
                      "INSERT INTO marcas VALUES (1, '00:00:00'), (2, '00:00:00'), (3, '08:15:00'), (4, '00:00:00');");
    destination.sql().exec("CREATE TABLE marcas (id INT, hora TIME)");
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              window, destination.name(), source.name(), result, GetParam().options);

    EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Tabela: marcas OK!"), window.log.end());
    for (const std::string& line : window.log) EXPECT_EQ(line.rfind("Valores ajustados", 0), std::string::npos) << line;
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].adjusted, 0);
    EXPECT_EQ(destination.sql().rows("SELECT hora FROM marcas ORDER BY id"),
              (std::vector<Row>{Row{"00:00:00"}, Row{"00:00:00"}, Row{"08:15:00"}, Row{"00:00:00"}}));
}

conversion::CopyOptions midnightOptions(bool onePerRow, std::size_t streamAbove) {
    conversion::CopyOptions options;
    options.oneInsertPerRow = onePerRow;
    options.streamAbove = streamAbove;
    return options;
}

INSTANTIATE_TEST_SUITE_P(Paths, MidnightTimeTest,
                         ::testing::Values(MidnightCase{"ArrayBound", midnightOptions(false, 2000)},
                                           MidnightCase{"OneInsertPerRow", midnightOptions(true, 2000)},
                                           MidnightCase{"Streamed", midnightOptions(false, 1)}),
                         [](const ::testing::TestParamInfo<MidnightCase>& info) { return info.param.name; });
