// Values that must arrive as they were, through the Convert button's whole run, checked on the
// destination server: dates and times into the server's own temporal columns whatever the
// operator's locale, whole integers, dates in character columns with their century, and values
// that only an exact read keeps (decimals, bits, the year 0, fractions of a second, wall clocks,
// JSON's NULL), compared with the source's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "conversion/Plan.h"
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
    // Empty values keep the empty text, which the server stores as its zero in a column without NULL;
    // a nullable one keeps the NULL.
    {"NullIntoTimestamp", "datetime", "NULL", "timestamp not null", "0000-00-00 00:00:00"},
    {"NullIntoTime", "datetime", "NULL", "time not null", "00:00:00"},
    {"NullIntoYear", "datetime", "NULL", "year not null", "0000"},
    {"NullIntoNullableTimestamp", "datetime", "NULL", "timestamp null", std::nullopt},
    {"NullIntoNullableTime", "datetime", "NULL", "time", std::nullopt},
    {"NullIntoNullableYear", "datetime", "NULL", "year", std::nullopt},
    // an old server's partial dates keep their parts where the column holds them
    {"PartialDateIntoYear", "date", "'2019-00-00'", "year", "2019"},
    {"PartialDatetimeIntoTime", "datetime", "'2019-05-00 08:30:00'", "time", "08:30:00"},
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
    {"DatetimeIntoVarchar", "datetime", "'2010-05-13 20:30:15'", "varchar(30)", "5/13/2010 8:30:15 pm", Locale::enUS},
    {"PartialDatetimeIntoVarchar", "datetime", "'2019-05-00 08:30:00'", "varchar(30)", "5/0/2019 8:30:00 am",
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

namespace {

// Values that a double, a text or the session's zone would change on the way: each destination
// column shows what the source shows, row for row, and nothing is refused or adjusted. Both sides
// are on a server whose sessions are on -03:00, so a wall clock and an instant differ there.
struct ExactCase {
    std::string name;
    std::string sourceType;
    std::vector<std::string> values;  // SQL literals, one row each
    std::string destinationType;
    std::string sourceShown = "v";  // the source's value the way the destination's should read
    std::string destinationShown = "v";
    // Both tables also have a TIMESTAMP copied into a TIMESTAMP, which puts the destination
    // session on UTC for the table.
    bool besideAnInstant = false;
};

const ExactCase kExactCases[] = {
    {"Decimal18_2", "decimal(18,2)", {"1234567890123456.78", "-9999999999999999.99", "0.01"}, "decimal(18,2)"},
    {"Decimal30_10", "decimal(30,10)", {"12345678901234567890.0123456789", "-0.0000000001"}, "decimal(30,10)"},
    {"Decimal65_30",
     "decimal(65,30)",
     {"99999999999999999999999999999999999.999999999999999999999999999999",
      "-12345678901234567890123456789012345.123456789012345678901234567891", "0.000000000000000000000000000001"},
     "decimal(65,30)"},
    {"DecimalIntoWiderDecimal", "decimal(18,2)", {"1234567890123456.78"}, "decimal(30,4)", "cast(v as decimal(30,4))"},
    {"DecimalUnsignedIntoBigintUnsigned", "decimal(20,0) unsigned", {"18446744073709551615"}, "bigint(20) unsigned"},
    // a text column takes the user's decimal symbol, as for any number
    {"DecimalIntoVarchar",
     "decimal(30,10)",
     {"12345678901234567890.0123456789", "-1.5"},
     "varchar(40)",
     "replace(trim(trailing '0' from v), '.', ',')"},
    {"Bit8IntoInt", "bit(8)", {"b'101'", "b'11111111'", "0"}, "int(11)", "v+0"},
    {"Bit64IntoBigintUnsigned", "bit(64)", {"18446744073709551615", "1"}, "bigint(20) unsigned", "v+0"},
    {"BitIntoBit", "bit(8)", {"b'10100101'", "0"}, "bit(8)", "v+0", "v+0"},
    {"BitIntoVarchar", "bit(8)", {"b'101'"}, "varchar(20)", "cast(v+0 as char)"},
    {"IntIntoBit", "int", {"5", "255"}, "bit(8)", "v", "v+0"},
    {"YearZeroIntoYear", "year", {"0", "2010", "1901"}, "year(4)"},
    {"YearZeroIntoInt", "year", {"0", "2155"}, "int(11)", "v+0"},
    {"Datetime6", "datetime(6)", {"'2024-05-10 08:00:01.999999'", "'2024-05-10 08:00:01.000001'"}, "datetime(6)"},
    {"Datetime6IntoDatetime3",
     "datetime(6)",
     {"'2024-05-10 08:00:01.999999'"},
     "datetime(3)",
     "cast(v as datetime(3))"},
    {"Datetime3IntoDatetime6", "datetime(3)", {"'2024-05-10 08:00:01.250'"}, "datetime(6)", "cast(v as datetime(6))"},
    {"Time6", "time(6)", {"'08:00:01.999999'", "'-838:59:58.999999'", "'00:00:00.000001'", "'-00:00:00.5'"}, "time(6)"},
    {"Timestamp6IntoDatetime6", "timestamp(6) null", {"'2024-05-10 08:00:01.999999'"}, "datetime(6)"},
    {"Datetime6IntoTimestamp6", "datetime(6)", {"'2024-05-10 08:00:01.999999'"}, "timestamp(6) null"},
    {"Timestamp6IntoTimestamp6", "timestamp(6) null", {"'2024-05-10 08:00:01.999999'"}, "timestamp(6) null"},
    // the wall clock means the destination's zone, beside a column that moves the session to UTC
    {"DatetimeIntoTimestampBesideAnInstant",
     "datetime(6)",
     {"'2024-05-10 08:00:00'", "'2024-05-10 23:59:59.5'", "'1970-01-02 00:00:00'"},
     "timestamp(6) null",
     "v",
     "v",
     true},
    {"TextIntoTimestampBesideAnInstant",
     "varchar(30)",
     {"'2024-05-10 08:00:00'", "'2024-05-10T21:30:00.25'"},
     "timestamp(2) null",
     "cast(v as datetime(2))",
     "v",
     true},
    {"JsonNull", "json", {"NULL", "'{\"a\": [1, 2]}'"}, "json"},
    {"TextNullIntoJson", "longtext", {"NULL", "'[]'"}, "json"},
};

// Each case on its own tables; one server for the whole table of cases.
void copyExactly(int port, const ExactCase& c) {
    testsupport::ScratchDatabase source{"empsrc", port};
    testsupport::ScratchDatabase destination{"empdst", port};
    const std::string beside = c.besideAnInstant ? ", instante TIMESTAMP NULL" : "";
    std::string rows;
    for (std::size_t i = 0; i < c.values.size(); ++i)
        rows += std::string(i ? ", " : "") + "(" + std::to_string(i + 1) + ", " + c.values[i] +
                (c.besideAnInstant ? ", '2024-05-10 08:00:00'" : "") + ")";
    source.sql().exec("CREATE TABLE valores (id INT, v " + c.sourceType + beside + "); INSERT INTO valores VALUES " +
                      rows + ";");
    destination.sql().exec("CREATE TABLE valores (id INT, v " + c.destinationType + beside + ")");

    app::DatabaseObjects objects;
    objects.regional = values::makeRegionalSettings(",", "dd/MM/yyyy", "HH:mm:ss");
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window,
                              destination.name(), source.name(), result);

    EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Tabela: valores OK!"), window.log.end());
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].refused, 0) << result.tables[0].firstRefusal;
    EXPECT_EQ(result.tables[0].adjusted, 0) << result.tables[0].firstWarning;
    const std::string instant = c.besideAnInstant ? ", UNIX_TIMESTAMP(instante)" : "";
    const std::vector<Row> expected =
        source.sql().rows("SELECT id, " + c.sourceShown + instant + " FROM valores ORDER BY id");
    ASSERT_EQ(expected.size(), c.values.size());
    EXPECT_EQ(destination.sql().rows("SELECT id, " + c.destinationShown + instant + " FROM valores ORDER BY id"),
              expected);
}

TEST(ExactValues, ArriveAsTheSourceHoldsThem) {
    testsupport::ExtraServer server({"--default-time-zone=-03:00"});
    for (const ExactCase& c : kExactCases) {
        SCOPED_TRACE(c.name);
        copyExactly(server.port(), c);
    }
}

// The plan says how such columns take their values.
TEST(ExactValuePlan, TellsHowEachColumnKeepsItsValue) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec(
        "CREATE TABLE v (ano YEAR, bits BIT(8), quando DATETIME(6), hora TIME(6), entrada DATETIME, "
        "saida TIMESTAMP NULL, dados JSON, valor DECIMAL(30,10))");
    destination.sql().exec(
        "CREATE TABLE v (ano YEAR(4), bits BIT(8), quando DATETIME(6), hora TIME(6), "
        "entrada TIMESTAMP NULL, saida TIMESTAMP NULL, dados JSON, obrigatorio JSON NOT NULL, "
        "valor DECIMAL(30,10))");
    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    const auto plan = conversion::planConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                                 destination.name(), source.name());
    EXPECT_EQ(conversion::planLines(plan, false),
              (std::vector<std::string>{
                  "v: copiada, 0 registros da origem",
                  "  ano year(4): texto, o número da origem, NULL mantido (o destino ajustaria o valor padrão)",
                  "  bits bit(8): texto, o número da origem",
                  "  quando datetime(6): data, com a fração de segundo da origem",
                  "  hora time(6): texto na forma do servidor (hh:nn:ss), com a fração de segundo da origem, NULL "
                  "mantido (o destino ajustaria o valor padrão)",
                  "  entrada timestamp: texto na forma do servidor (aaaa-mm-dd hh:nn:ss), no fuso do destino, NULL "
                  "mantido (o destino ajustaria o valor padrão)",
                  "  saida timestamp: texto na forma do servidor, o mesmo instante (aaaa-mm-dd hh:nn:ss em UTC), NULL "
                  "mantido (o destino ajustaria o valor padrão)",
                  "  dados longtext: texto, NULL mantido (JSON)",
                  "  obrigatorio longtext: texto, ausente na origem (valor padrão em todos os registros)",
                  "  valor decimal(30,10): texto numérico, NULL mantido (o destino ajustaria o valor padrão)",
              }));
}

}  // namespace

namespace {

// A company database restored from an old server: latin1 MyISAM tables made under sql_mode='',
// with dates whose month or day is zero, whole zero dates, a zero date with a time, accents, a
// CHAR's blanks, ENUM and SET values, and a row of NULLs into nullable columns of every kind. Each
// value arrives as the source holds it, or as the design's fallback where the column cannot hold
// it, and then the server's word counts it; a NULL stays NULL where its fallback would be adjusted
// or would point at no parent. The same whatever modes the destination server runs in.
const char* const kOldSource = R"(
    SET SESSION sql_mode = '';
    CREATE TABLE setores (id INT PRIMARY KEY, nome VARCHAR(20)) ENGINE=MyISAM DEFAULT CHARSET=latin1;
    INSERT INTO setores VALUES (1, 'Portaria');
    CREATE TABLE funcionarios (
        id INT, nome VARCHAR(40), sigla CHAR(6), admissao DATE, demissao DATE, ferias DATE,
        entrada DATETIME, marcado DATETIME, pausa DATETIME, hora TIME, ano YEAR,
        turno ENUM('manhã', 'tarde', 'noite'), dias SET('seg', 'ter', 'qua'), setor INT,
        salario DECIMAL(10,2), cracha BIGINT, nota DOUBLE
    ) ENGINE=MyISAM DEFAULT CHARSET=latin1;
    INSERT INTO funcionarios VALUES
        (1, 'José da Conceição', ' ab', '2019-00-00', '2019-05-00', '1980-02-00',
         '2019-05-00 08:30:00', '2019-05-00 08:30:00', '0000-00-00 10:30:00', '08:15:00', 2019,
         'manhã', 'seg,qua', 1, 1234.50, 9000000001, 2.5),
        (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
        (3, 'Ângela Müller', 'xy', '0000-00-00', '2010-05-13', '2010-05-13',
         '0000-00-00 00:00:00', '2010-05-13 20:30:15', '2010-05-13 20:30:15', '00:00:00', 0,
         'noite', '', 1, 0, 0, 0);
)";

const char* const kGatehouseDestination = R"(
    CREATE TABLE setores (id INT PRIMARY KEY, nome VARCHAR(20)) ENGINE=InnoDB;
    CREATE TABLE funcionarios (
        idponto INT AUTO_INCREMENT PRIMARY KEY,
        id INT, nome VARCHAR(40), sigla CHAR(6), admissao DATE, demissao DATE, ferias VARCHAR(20),
        entrada DATETIME, marcado TIMESTAMP NULL, pausa DATETIME, hora TIME, ano YEAR,
        turno ENUM('manhã', 'tarde', 'noite'), dias SET('seg', 'ter', 'qua'), setor INT NULL,
        salario DECIMAL(10,2), cracha BIGINT, nota DOUBLE,
        CONSTRAINT fk_setor FOREIGN KEY (setor) REFERENCES setores (id)
    ) ENGINE=InnoDB;
)";

class OldCompanyDatabase : public ::testing::TestWithParam<const char*> {};

TEST_P(OldCompanyDatabase, ArrivesAsItsSourceHoldsIt) {
    testsupport::ExtraServer server({std::string("--sql-mode=") + GetParam()});
    testsupport::ScratchDatabase source{"empsrc", server.port()};
    testsupport::ScratchDatabase destination{"empdst", server.port()};
    source.sql().exec("ALTER DATABASE `" + source.name() + "` CHARACTER SET latin1");
    source.sql().exec(kOldSource);
    destination.sql().exec(kGatehouseDestination);

    app::DatabaseObjects objects;
    objects.regional = values::makeRegionalSettings(",", "dd/MM/yyyy", "HH:mm:ss");
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    const auto plan =
        conversion::planLines(conversion::planConversion(objects.ConexaoPortaria, objects.ConexaoVelmora,
                                                         objects.regional, destination.name(), source.name()),
                              false);
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window,
                              destination.name(), source.name(), result);

    const std::string columns =
        "id, nome, sigla, admissao, demissao, ferias, entrada, marcado, pausa, hora, ano, turno, dias, setor, "
        "salario, cracha, nota";
    const std::optional<std::string> null;
    EXPECT_EQ(
        destination.sql().rows("SELECT " + columns + " FROM funcionarios ORDER BY id"),
        (std::vector<Row>{
            // a TIMESTAMP cannot hold 2019-05-00: the server's zero, counted below; the zero
            // date with a time is the design's 30 December 1899
            Row{"1", "José da Conceição", " ab", "2019-00-00", "2019-05-00", "00/02/1980", "2019-05-00 08:30:00",
                "0000-00-00 00:00:00", "1899-12-30 10:30:00", "08:15:00", "2019", "manhã", "seg,qua", "1", "1234.50",
                "9000000001", "2.5"},
            // the design's fallbacks where the column takes them as they are; NULL elsewhere
            Row{"2", "", "", "0000-00-00", "0000-00-00", "", "0000-00-00 00:00:00", null, "0000-00-00 00:00:00", null,
                null, null, "", null, null, null, "0"},
            Row{"3", "Ângela Müller", "xy", "0000-00-00", "2010-05-13", "13/05/2010", "0000-00-00 00:00:00",
                "2010-05-13 20:30:15", "2010-05-13 20:30:15", "00:00:00", "0000", "noite", "", "1", "0.00", "0", "0"},
        }));
    // the partial dates themselves, compared with the source's own
    EXPECT_EQ(destination.sql().rows("SELECT admissao, demissao, entrada FROM funcionarios WHERE id = 1"),
              source.sql().rows("SELECT admissao, demissao, entrada FROM funcionarios WHERE id = 1"));
    const auto table = std::find_if(result.tables.begin(), result.tables.end(),
                                    [](const conversion::TableResult& t) { return t.table == "funcionarios"; });
    ASSERT_NE(table, result.tables.end());
    EXPECT_EQ(table->refused, 0) << table->firstRefusal;
    EXPECT_EQ(table->adjusted, 1) << table->firstWarning;
    EXPECT_NE(table->firstWarning.find("Data truncated for column 'marcado'"), std::string::npos)
        << table->firstWarning;
    EXPECT_TRUE(result.brokenKeys.empty());
    for (const char* line :
         {"  marcado timestamp: texto na forma do servidor (aaaa-mm-dd hh:nn:ss), NULL mantido (o "
          "destino ajustaria o valor padrão)",
          "  setor int(11): inteiro, NULL mantido (chave estrangeira)",
          "  turno enum('manhã','tarde','noite'): texto, NULL mantido (o destino ajustaria o valor padrão)",
          "  admissao date: data", "  dias set('seg','ter','qua'): texto"})
        EXPECT_NE(std::find(plan.begin(), plan.end(), line), plan.end()) << line;
}

INSTANTIATE_TEST_SUITE_P(Destinations, OldCompanyDatabase,
                         ::testing::Values("", "STRICT_ALL_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,TRADITIONAL"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "Strict" : "Permissive");
                         });

}  // namespace
