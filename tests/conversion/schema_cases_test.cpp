// Destination and source layouts as real databases have them: views, ids the server numbers,
// generated columns, foreign keys, newer column types. Each case is planned, then run, and the
// destination is compared with the source; the plan must have said what the run did.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "conversion/Plan.h"
#include "conversion/TableCopy.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;
using testsupport::ScratchDatabase;

// One pair of layouts and what planning and running them must show. The selects, expected rows and
// texts are checked independently, so a case lists only what matters to it.
struct SchemaCase {
    const char* name;
    const char* source;  // set-up SQL of the source database
    const char* destination;  // and of the destination's
    // Whether "Apagar dados ao importar" is ticked. It is passed both to planLines and, through
    // the observer, to the run.
    bool deleteFirst;
    // destination select, source select: the same rows after the run
    std::vector<std::pair<std::string, std::string>> sameRows;
    // destination select and the rows it must give (what the run must leave alone)
    std::vector<std::pair<std::string, std::vector<Row>>> keeps;
    std::vector<std::string> logLines;  // each once in the run's log
    std::vector<std::string> planLines;  // each in --plan's text
    std::vector<std::string> notInLog;  // no log line starts with one of these
    std::vector<std::pair<std::string, std::string>> outcomes;  // table, report outcome
    std::vector<std::string> brokenKeys;  // "name table referenced rows", in the run's result
};

void PrintTo(const SchemaCase& c, std::ostream* out) { *out << c.name; }

// Builds a Row from a braced list of optional strings, so a NULL cell can be written as
// std::nullopt next to text cells.
Row row(std::initializer_list<std::optional<std::string>> values) { return Row(values); }

// In ForeignKeyChildWithoutParent, destination f keeps its 1 and gains 2, and p gains 1 and 3.
// Only 3 lacks a parent, hence "fk_p_matricula p f 1". In ForeignKeyParentsDeleted, deleting pai x
// leaves only (1,1). filho's rows 2 and 3 then lose their parents, while row 4's NULL k2 exempts
// it, hence 2.
const std::vector<SchemaCase> kCases = {
    {"View",
     "CREATE TABLE v (a INT); INSERT INTO v VALUES (9);",
     "CREATE TABLE base (a INT); INSERT INTO base VALUES (1), (2); CREATE VIEW v AS SELECT a FROM base;",
     true,
     {},
     {{"select a from base order by a", {row({"1"}), row({"2"})}}},
     {"Tabela: base - NÃO ENCONTRADA ", "Tabela: v - VISÃO, ignorada"},
     {"v: visão, ignorada", "base: não encontrada na origem"},
     {"Tabela: v OK!"},
     {{"base", "not_found"}, {"v", "skipped_view"}},
     {}},
    // A sequence is never written through: its next value stays, with the delete option or without.
    {"Sequence",
     "CREATE SEQUENCE s START WITH 5000; CREATE TABLE a (x INT); INSERT INTO a VALUES (1);",
     "CREATE SEQUENCE s START WITH 101; CREATE TABLE a (x INT);",
     false,
     {{"select x from a", "select x from a"}},
     {{"select next_not_cached_value from s", {row({"101"})}}},
     {"Tabela: s - SEQUÊNCIA, ignorada", "Tabela: a OK!"},
     {"s: sequência, ignorada", "a: copiada, 1 registros da origem"},
     {"Tabela: s OK!"},
     {{"a", "copied"}, {"s", "skipped_sequence"}},
     {}},
    {"SequenceWithDelete",
     "CREATE SEQUENCE s START WITH 5000; CREATE TABLE a (x INT); INSERT INTO a VALUES (1);",
     "CREATE SEQUENCE s START WITH 101; CREATE TABLE a (x INT); INSERT INTO a VALUES (9);",
     true,
     {{"select x from a", "select x from a"}},
     {{"select next_not_cached_value from s", {row({"101"})}}},
     {"Tabela: s - SEQUÊNCIA, ignorada", "Tabela: a OK!"},
     {"s: sequência, ignorada", "a: copiada, 1 registros da origem, apagada antes"},
     {"Tabela: s OK!"},
     {{"a", "copied"}, {"s", "skipped_sequence"}},
     {}},
    // A trigger of a table copied first writes a table the run empties afterwards: what it wrote
    // is lost, which the plan and the log say; a trigger that writes no such table is only named.
    {"TriggerIntoATableTheRunEmpties",
     "CREATE TABLE a (x INT); INSERT INTO a VALUES (1), (2); CREATE TABLE b (y INT); INSERT INTO b VALUES (7);"
     "CREATE TABLE c (z INT); INSERT INTO c VALUES (3);",
     "CREATE TABLE a (x INT); CREATE TABLE b (y INT); CREATE TABLE c (z INT); CREATE TABLE registro (z INT);"
     "CREATE TRIGGER tg_a AFTER INSERT ON a FOR EACH ROW INSERT INTO b (y) VALUES (NEW.x);"
     "CREATE TRIGGER tg_c BEFORE INSERT ON c FOR EACH ROW INSERT INTO registro VALUES (NEW.z);",
     true,
     {{"select y from b", "select y from b"}, {"select z from registro", "select z from c"}},
     {},
     {"Aviso: o gatilho tg_a da tabela a grava em b, que esta conversão apaga (Apagar dados ao importar)",
      "Tabela: a OK!", "Tabela: b OK!"},
     {"  gatilho tg_a (AFTER INSERT): grava em b, que esta conversão apaga",
      "  gatilho tg_c (BEFORE INSERT): grava em registro"},
     {"Aviso: o gatilho tg_c"},
     {{"a", "copied"}, {"b", "copied"}, {"c", "copied"}, {"registro", "not_found"}},
     {}},
    {"ViewThatCannotBeUpdated",
     // a source view feeds the destination table of its name
     "CREATE TABLE base (a INT); INSERT INTO base VALUES (5), (6), (6);"
     "CREATE TABLE w (a INT, n INT); INSERT INTO w VALUES (9, 1);"
     "CREATE VIEW fonte AS SELECT a * 10 AS a FROM base;",
     "CREATE TABLE base (a INT); INSERT INTO base VALUES (1), (2);"
     "CREATE VIEW w AS SELECT a, count(*) AS n FROM base GROUP BY a;"
     "CREATE TABLE fonte (a INT); INSERT INTO fonte VALUES (3);",
     true,
     {{"select a from base order by a", "select a from base order by a"},
      {"select a from fonte order by a", "select a from fonte order by a"}},
     {},
     {"Tabela: base OK!", "Tabela: fonte OK!", "Tabela: w - VISÃO, ignorada"},
     {"w: visão, ignorada", "base: copiada, 3 registros da origem, apagada antes",
      "fonte: copiada, 3 registros da origem, apagada antes"},
     {},
     {{"base", "copied"}, {"fonte", "copied"}, {"w", "skipped_view"}},
     {}},
    {"AutoIncrement",
     "CREATE TABLE visitas (nome VARCHAR(20)); INSERT INTO visitas VALUES ('Ana'), ('Bia'), ('Caio');"
     "CREATE TABLE cadastros (id INT, nome VARCHAR(20)); INSERT INTO cadastros VALUES (5, 'x'), (7, 'y');",
     "CREATE TABLE visitas (id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20));"
     "CREATE TABLE cadastros (id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20));",
     false,
     {{"select nome from visitas order by nome", "select nome from visitas order by nome"},
      {"select count(distinct id) from visitas where id > 0", "select count(*) from visitas"},
      // with the id in the source, it is copied
      {"select id, nome from cadastros order by id", "select id, nome from cadastros order by id"}},
     {},
     {"Tabela: visitas OK!", "Tabela: cadastros OK!"},
     {"  id int(11): não copiada, ausente na origem: o servidor a numera (auto_increment)", "  id int(11): inteiro"},
     {"Registros recusados"},
     {{"visitas", "copied"}, {"cadastros", "copied"}},
     {}},
    {"GeneratedColumns",
     "CREATE TABLE g (a INT, b INT, c INT, d INT); INSERT INTO g VALUES (1, 99, 99, 99), (5, 0, 0, 0);",
     "CREATE TABLE g (a INT, b INT AS (a * 2) VIRTUAL, c INT AS (a + 1) STORED, d INT AS (a - 1) PERSISTENT);",
     true,
     {{"select a, b, c, d from g order by a", "select a, a * 2, a + 1, a - 1 from g order by a"}},
     {},
     {"Tabela: g OK!"},
     {"  a int(11): inteiro", "  b int(11): não copiada, coluna gerada: o servidor a calcula",
      "  c int(11): não copiada, coluna gerada: o servidor a calcula",
      "  d int(11): não copiada, coluna gerada: o servidor a calcula"},
     {"Valores ajustados", "Registros recusados"},
     {{"g", "copied"}},
     {}},
    {"ForeignKeyChildWithoutParent",
     "CREATE TABLE f (matricula INT); INSERT INTO f VALUES (2);"
     "CREATE TABLE p (matricula INT); INSERT INTO p VALUES (1), (3);",
     "CREATE TABLE f (matricula INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO f VALUES (1);"
     "CREATE TABLE p (id INT AUTO_INCREMENT PRIMARY KEY, matricula INT,"
     "  CONSTRAINT fk_p_matricula FOREIGN KEY (matricula) REFERENCES f (matricula)) ENGINE=InnoDB;",
     false,
     {{"select matricula from p order by matricula", "select matricula from p order by matricula"}},
     {{"select matricula from f order by matricula", {row({"1"}), row({"2"})}}},
     {"Tabela: f OK!", "Tabela: p OK!", "Chave estrangeira fk_p_matricula: 1 registro de p sem correspondente em f"},
     {},
     {},
     {{"f", "copied"}, {"p", "copied"}},
     {"fk_p_matricula p f 1"}},
    {"ForeignKeyParentsDeleted",
     // names that need quoting, a key of two columns, a NULL that exempts its row, and a broken key
     // between tables the run never wrote, which is not its to tell
     "CREATE TABLE `pai x` (`k 1` INT, k2 INT); INSERT INTO `pai x` VALUES (1, 1);",
     "CREATE TABLE `pai x` (`k 1` INT, k2 INT, PRIMARY KEY (`k 1`, k2)) ENGINE=InnoDB;"
     "INSERT INTO `pai x` VALUES (1, 1), (2, 2), (3, 3);"
     "CREATE TABLE filho (id INT PRIMARY KEY, `k 1` INT, k2 INT,"
     "  CONSTRAINT `fk composta` FOREIGN KEY (`k 1`, k2) REFERENCES `pai x` (`k 1`, k2)) ENGINE=InnoDB;"
     "INSERT INTO filho VALUES (1, 1, 1), (2, 2, 2), (3, 3, 3), (4, 2, NULL);"
     "CREATE TABLE outro_pai (a INT PRIMARY KEY) ENGINE=InnoDB;"
     "CREATE TABLE outro_filho (a INT, CONSTRAINT fk_outro FOREIGN KEY (a) REFERENCES outro_pai (a)) ENGINE=InnoDB;"
     "SET SESSION foreign_key_checks = 0; INSERT INTO outro_filho VALUES (7); SET SESSION foreign_key_checks = 1;",
     true,
     {{"select `k 1`, k2 from `pai x` order by 1", "select `k 1`, k2 from `pai x` order by 1"}},
     {{"select id from filho order by id", {row({"1"}), row({"2"}), row({"3"}), row({"4"})}}},
     {"Tabela: pai x OK!", "Chave estrangeira fk composta: 2 registros de filho sem correspondente em pai x"},
     {},
     {"Chave estrangeira fk_outro"},
     {{"filho", "not_found"}, {"pai x", "copied"}},
     {"fk composta filho pai x 2"}},
    {"NewerSourceTypes",
     "CREATE TABLE enderecos (a INT, ip INET6, u UUID, v4 INET4);"
     "INSERT INTO enderecos VALUES (1, '2001:db8::1', '123e4567-e89b-12d3-a456-426614174000', '10.0.0.1'),"
     "  (2, '::ffff:1.2.3.4', UUID(), '0.0.0.0');"
     "CREATE TABLE so_usadas (a INT, ip INET6, u UUID); INSERT INTO so_usadas VALUES (4, '::1', UUID());",
     "CREATE TABLE enderecos (a INT, ip VARCHAR(50), u CHAR(36), v4 INET4);"
     "CREATE TABLE so_usadas (a INT);",
     false,
     {{"select a, ip, u, cast(v4 as char) from enderecos order by a",
       "select a, cast(ip as char), cast(u as char), cast(v4 as char) from enderecos order by a"},
      {"select a from so_usadas", "select a from so_usadas"}},
     {},
     {"Tabela: enderecos OK!", "Tabela: so_usadas OK!"},
     {"enderecos: copiada, 2 registros da origem", "so_usadas: copiada, 1 registros da origem"},
     {"Valores ajustados"},
     {{"enderecos", "copied"}, {"so_usadas", "copied"}},
     {}},
};

// Each SchemaCase runs as its own test, with its own scratch databases.
class SchemaCaseTest : public ::testing::TestWithParam<SchemaCase> {};

// Exact, whole-line membership; partial matches do not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_P(SchemaCaseTest, PlansAndCopiesAsTheLayoutsAllow) {
    const SchemaCase& c = GetParam();
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    source.sql().exec(c.source);
    destination.sql().exec(c.destination);
    app::DatabaseObjects objects;
    // The destination goes into ConexaoPortaria and the source into ConexaoVelmora, the same roles
    // runConversion is given below.
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::logIn(objects.ConexaoVelmora, source.port());

    // The plan is rendered to text with the delete option. That option is what adds ", apagada
    // antes" to lines such as "a: copiada, 1 registros da origem, apagada antes".
    const std::vector<std::string> plan =
        conversion::planLines(conversion::planConversion(objects.ConexaoPortaria, objects.ConexaoVelmora,
                                                         objects.regional, destination.name(), source.name()),
                              c.deleteFirst);
    // Plan lines need only appear somewhere in the text, in any order.
    for (const std::string& line : c.planLines) EXPECT_TRUE(contains(plan, line)) << "plan: " << line;

    testsupport::RecordingObserver observer;
    // The run learns of the delete option through the observer, so this must be set before
    // runConversion.
    observer.deleteTicked = c.deleteFirst;
    conversion::RunResult result;
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                              destination.name(), source.name(), result);

    // Each expected line must appear exactly once; a warning repeated per row or per table would
    // fail here.
    for (const std::string& line : c.logLines)
        EXPECT_EQ(std::count(observer.log.begin(), observer.log.end(), line), 1) << "log: " << line;
    // rfind(start, 0) returns 0 only when the line begins with start, so no log line may begin
    // with a forbidden prefix.
    for (const std::string& start : c.notInLog)
        for (const std::string& line : observer.log) EXPECT_NE(line.rfind(start, 0), 0u) << line;
    // Each destination select is compared with a source select. In GeneratedColumns the source
    // side computes a * 2, a + 1 and a - 1, because the server, not the copy, fills those columns.
    for (const auto& [destinationSelect, sourceSelect] : c.sameRows)
        EXPECT_EQ(destination.sql().rows(destinationSelect), source.sql().rows(sourceSelect)) << destinationSelect;
    for (const auto& [select, rows] : c.keeps) EXPECT_EQ(destination.sql().rows(select), rows) << select;
    // Outcomes are found by table name in the run's result and compared as text, such as
    // "skipped_view" or "not_found".
    for (const auto& [table, outcome] : c.outcomes) {
        const auto found = std::find_if(result.tables.begin(), result.tables.end(),
                                        [&](const conversion::TableResult& t) { return t.table == table; });
        ASSERT_NE(found, result.tables.end()) << table;
        EXPECT_EQ(conversion::outcomeName(found->outcome), outcome) << table;
    }
    // Broken keys are compared in the result's order, as "name table referenced rows", e.g. "fk
    // composta filho pai x 2".
    std::vector<std::string> broken;
    for (const conversion::BrokenForeignKey& key : result.brokenKeys)
        broken.push_back(key.name + " " + key.table + " " + key.referencedTable + " " + std::to_string(key.rows));
    EXPECT_EQ(broken, c.brokenKeys);
    // the checks back as the session had them: on, the server's default
    EXPECT_EQ(objects.ConexaoPortaria.textRows("select @@session.foreign_key_checks"), std::vector<Row>{row({"1"})});
}

// Each case is named after its name field, so failures read as
// Layouts/PlansAndCopiesAsTheLayoutsAllow/View and similar.
INSTANTIATE_TEST_SUITE_P(Layouts, SchemaCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

// A login that may write the destination's tables but not read them: the key cannot be counted,
// which the log and the result say, and the run succeeds as it would have.
TEST(UncheckedForeignKey, IsToldAndTheRunGoesOn) {
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE p (matricula INT); INSERT INTO p VALUES (1), (3);");
    destination.sql().exec(
        "CREATE TABLE f (matricula INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO f VALUES (1);"
        "CREATE TABLE p (matricula INT, CONSTRAINT fk_p_matricula FOREIGN KEY (matricula)"
        "  REFERENCES f (matricula)) ENGINE=InnoDB;");
    // The user name includes the destination database's name, which ties the user to this test's
    // scratch database.
    const std::string user = "conversor_fk_" + destination.name();
    testsupport::SqlClient admin;
    admin.exec("CREATE USER '" + user + "'@'127.0.0.1'");
    // INSERT and DELETE but no SELECT on the destination: the copy can write p, but counting rows
    // of p without a parent in f is refused with "SELECT command denied".
    admin.exec("GRANT INSERT, DELETE ON `" + destination.name() + "`.* TO '" + user + "'@'127.0.0.1'");
    // SELECT on the source is enough to read it.
    admin.exec("GRANT SELECT ON `" + source.name() + "`.* TO '" + user + "'@'127.0.0.1'");
    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoPortaria, destination.port(), user);
    testsupport::logIn(objects.ConexaoVelmora, source.port(), user);

    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    EXPECT_NO_THROW(conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                              observer, destination.name(), source.name(), result));
    // The user is dropped before the checks, since the ASSERT below would otherwise return early
    // and leave it on the server.
    admin.exec("DROP USER '" + user + "'@'127.0.0.1'");
    EXPECT_TRUE(contains(observer.log, "Tabela: p OK!"));
    EXPECT_EQ(destination.sql().rows("select matricula from p order by matricula"),
              source.sql().rows("select matricula from p order by matricula"));
    ASSERT_EQ(result.brokenKeys.size(), 1u);
    EXPECT_EQ(result.brokenKeys[0].name, "fk_p_matricula");
    // The failure carries the server's own error text, and the log line below repeats it after
    // "não conferida - ".
    EXPECT_NE(result.brokenKeys[0].failure.find("SELECT command denied"), std::string::npos)
        << result.brokenKeys[0].failure;
    EXPECT_TRUE(
        contains(observer.log, "Chave estrangeira fk_p_matricula: não conferida - " + result.brokenKeys[0].failure));
}

// The copy turns the foreign-key checks off and gives the session its own setting back, whichever
// it was.
class SessionKeyChecks : public ::testing::TestWithParam<const char*> {};

TEST_P(SessionKeyChecks, AreGivenBackAsTheyWere) {
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE f (a INT); INSERT INTO f VALUES (1);");
    destination.sql().exec(
        "CREATE TABLE f (a INT PRIMARY KEY) ENGINE=InnoDB;"
        "CREATE TABLE p (a INT, FOREIGN KEY (a) REFERENCES f (a)) ENGINE=InnoDB;");
    app::DatabaseObjects objects;
    // This ImportaTabelas overload is given no database names, so both logins select their
    // database here.
    testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
    testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
    // Sets the session's foreign-key checks before the copy, so the test sees whether the copy
    // restores this value and not simply turns the checks back on.
    objects.ConexaoPortaria.executeStatement(std::string("set session foreign_key_checks = ") + GetParam());

    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer, result);
    EXPECT_TRUE(contains(observer.log, "Tabela: f OK!"));
    // The session must end with the value it started with, "0" or "1".
    EXPECT_EQ(objects.ConexaoPortaria.textRows("select @@session.foreign_key_checks"),
              std::vector<Row>{row({GetParam()})});
}

// Both settings, so a copy that always sets the checks to 1 afterwards fails the "0" case.
INSTANTIATE_TEST_SUITE_P(Settings, SessionKeyChecks, ::testing::Values("0", "1"));

}  // namespace
