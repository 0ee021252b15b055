// The whole conversion against real databases: the run and the table copy, checked by the log line
// by line, the destination row by row and the run's result table by table.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "db/Error.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// Runs the select on the scratch database's own client, apart from the run's connections, and
// returns every row for comparison.
std::vector<Row> table(testsupport::ScratchDatabase& database, const std::string& select) {
    return database.sql().rows(select);
}

// A nullopt entry is what the helper rows give for an SQL NULL, as in the untouched columns of the
// old "Antigo" row below.
Row row(std::initializer_list<std::optional<std::string>> values) { return Row(values); }

// "IMPORTANDO EMPVELM" + the digits that end the source database's name, at least three of them.
std::string headerFor(const std::string& sourceName) {
    // Takes the digits after the last non-digit: for "empsrc0042", the last non-digit is 'c',
    // giving "0042", then "42" once the zeros are erased, then "042". A name of only digits gives
    // npos, and npos + 1 wraps to 0, so the whole name is taken.
    std::string digits = sourceName.substr(sourceName.find_last_not_of("0123456789") + 1);
    digits.erase(0, digits.find_first_not_of('0'));
    // No trailing digits, or only zeros, leaves nothing after the erase; "0" is then padded to
    // "000".
    if (digits.empty()) digits = "0";
    while (digits.size() < 3) digits.insert(0, "0");
    return "IMPORTANDO EMPVELM" + digits;
}

// Holds what a run needs: the objects with both connections, the regional settings and qySQL; a
// recording observer in the window's place; and the result the run fills. Each test builds its
// own, so nothing carries over.
class ConversionRunTest : public ::testing::Test {
protected:
    // The source side logs in first, then the destination; the port lets both sides be on one
    // server or on two.
    void connectBoth(int sourcePort, int destinationPort) {
        testsupport::logIn(objects.ConexaoVelmora, sourcePort);
        testsupport::logIn(objects.ConexaoPortaria, destinationPort);
    }
    // runConversion takes the destination before the source, both as connections and as database
    // names.
    void convert(const std::string& destinationName, const std::string& sourceName) {
        conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                  window, destinationName, sourceName, result);
    }
    // Every run's log opens with these five lines: two blanks, the header, the start line and a
    // blank.
    std::vector<std::string> runStart(const std::string& sourceName) {
        return {"", "", headerFor(sourceName), "Iniciando importação", ""};
    }
    // The destination's tables in the server's order, as the copy walks them.
    std::vector<std::string> tablesOf(testsupport::ScratchDatabase& database) {
        // The expected log follows this order, so the test needn't know how the server sorts names
        // such as "turnos" and "Turnos".
        std::vector<std::string> names;
        for (const Row& r : database.sql().rows("show tables")) names.push_back(*r[0]);
        return names;
    }

    app::DatabaseObjects objects;
    testsupport::RecordingObserver window;
    conversion::RunResult result;
};

// A source and a destination that take every branch of the copy once.
class FullCopyTest : public ConversionRunTest, public ::testing::WithParamInterface<bool> {
protected:
    // Each source table exercises one branch: a duplicate "matricula" for the destination's unique
    // key, a "sobra" column with no destination, a reserved name, a name with a space, an empty
    // table, the twins "turnos"/"Turnos", and a table only the source has.
    void SetUp() override {
        source.sql().exec(R"(
            SET SESSION sql_mode = '';
            CREATE TABLE funcionarios (id INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(40),
                admissao DATE, salario DECIMAL(10,2), ativo ENUM('Y','N'), sobra VARCHAR(10));
            INSERT INTO funcionarios (matricula, nome, admissao, salario, ativo, sobra) VALUES
                (1, 'Ana', '2010-05-01', 1500.5, 'Y', 'x'),
                (2, 'Bruno', '0000-00-00', NULL, 'N', 'y'),
                (1, 'Ana outra vez', '2011-01-01', 1, 'Y', 'z');
            CREATE TABLE pontos (idponto INT PRIMARY KEY, matricula INT, controle VARCHAR(1), `data venda` DATE);
            INSERT INTO pontos VALUES (10, 1, '', '2024-01-02'), (11, 1, NULL, NULL),
                                      (12, 2, '*', '2024-01-03'), (13, 2, 'X', '2024-01-04');
            CREATE TABLE `order` (codigo INT, descricao VARCHAR(20));
            INSERT INTO `order` VALUES (1, 'um'), (2, 'dois');
            CREATE TABLE vazia (a INT);
            CREATE TABLE so_id (x INT);
            INSERT INTO so_id VALUES (1), (2), (3);
            CREATE TABLE turnos (a INT);
            INSERT INTO turnos VALUES (100);
            CREATE TABLE Turnos (a INT);
            INSERT INTO Turnos VALUES (200);
            CREATE TABLE so_na_origem (a INT);
            INSERT INTO so_na_origem VALUES (1);
        )");
        // The destination's "idponto" columns are numbered by the server, and its rows in
        // "funcionarios" and "vazia" show what the delete option removes; "visitantes" has no
        // source table.
        destination.sql().exec(R"(
            CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(40),
                admissao DATE, salario FLOAT, ativo VARCHAR(3), ramal VARCHAR(5), UNIQUE KEY (matricula));
            INSERT INTO funcionarios (matricula, nome) VALUES (99, 'Antigo');
            CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1),
                `data venda` DATE);
            CREATE TABLE `order` (idponto INT AUTO_INCREMENT PRIMARY KEY, codigo INT, descricao VARCHAR(20));
            CREATE TABLE vazia (idponto INT AUTO_INCREMENT PRIMARY KEY, a INT);
            INSERT INTO vazia (a) VALUES (5);
            CREATE TABLE so_id (IdPonto INT AUTO_INCREMENT PRIMARY KEY);
            CREATE TABLE visitantes (idponto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20));
            INSERT INTO visitantes (nome) VALUES ('fica');
            CREATE TABLE turnos (a INT);
            INSERT INTO turnos VALUES (7);
            CREATE TABLE Turnos (a INT);
            INSERT INTO Turnos VALUES (8);
        )");
    }

    // Both scratch databases are on the default test server.
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
};

// The parameter is the delete option: true runs it ticked, false unticked.
TEST_P(FullCopyTest, CopiesEveryDestinationTableFromTheSource) {
    const bool deleteTicked = GetParam();
    window.deleteTicked = deleteTicked;
    connectBoth(source.port(), destination.port());
    convert(destination.name(), source.name());

    // The log, line by line, in the destination's table order.
    const std::map<std::string, std::vector<std::string>> linesOf = {
        {"funcionarios", {"Tabela: funcionarios OK!",
                          "Registros recusados: 1 - Duplicate entry '1' for key 'matricula'"}},
        {"order", {"Tabela: order OK!"}},
        {"pontos", {"Tabela: pontos OK!"}},
        {"so_id", {"Tabela: so_id OK!"}},
        {"vazia", {"Tabela: vazia OK!"}},
        {"visitantes", {"Tabela: visitantes - NÃO ENCONTRADA "}},
        {"turnos", {}},
        {"Turnos", {}},
    };
    // at() throws for a table missing from the map, so every destination table must be listed, the
    // skipped ones with no lines.
    std::vector<std::string> expected = runStart(source.name());
    for (const std::string& name : tablesOf(destination))
        for (const std::string& line : linesOf.at(name)) expected.push_back(line);
    EXPECT_EQ(window.log, expected);

    // Contents, row by row; "idponto" is the destination's own.
    std::vector<Row> funcionarios = {
        row({"1", "Ana", "2010-05-01", "1500.5", "Sim", ""}),
        row({"2", "Bruno", "0000-00-00", "0", "Não", ""}),
    };
    // Unticked, the old row stays and comes first by "idponto"; its unset columns are NULL, while
    // copied rows get "" for "ramal", which has no source column.
    if (!deleteTicked) funcionarios.insert(funcionarios.begin(), row({"99", "Antigo", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(table(destination, "SELECT matricula, nome, admissao, salario, ativo, ramal FROM funcionarios ORDER BY idponto"),
              funcionarios);
    // '' and NULL "controle" become "O", '*' becomes "I", 'X' stays; the NULL date is stored as
    // 0000-00-00, and the source's idponto 10 to 13 gives way to the destination's 1 to 4.
    EXPECT_EQ(table(destination, "SELECT idponto, matricula, controle, `data venda` FROM pontos ORDER BY idponto"),
              (std::vector<Row>{row({"1", "1", "O", "2024-01-02"}), row({"2", "1", "O", "0000-00-00"}),
                                row({"3", "2", "I", "2024-01-03"}), row({"4", "2", "X", "2024-01-04"})}));
    EXPECT_EQ(table(destination, "SELECT codigo, descricao FROM `order` ORDER BY idponto"),
              (std::vector<Row>{row({"1", "um"}), row({"2", "dois"})}));
    // Three rows go in even though the only destination column is the auto-numbered "IdPonto".
    EXPECT_EQ(table(destination, "SELECT COUNT(*) FROM so_id"), (std::vector<Row>{row({"3"})}));
    // Ticked, the empty source still empties the destination: its row 5 goes although nothing was
    // read.
    EXPECT_EQ(table(destination, "SELECT a FROM vazia"),
              deleteTicked ? std::vector<Row>{} : std::vector<Row>{row({"5"})});
    // Never emptied: it has no source.
    EXPECT_EQ(table(destination, "SELECT nome FROM visitantes"), (std::vector<Row>{row({"fica"})}));
    // "turnos" is never touched, in any letter case.
    EXPECT_EQ(table(destination, "SELECT a FROM turnos"), (std::vector<Row>{row({"7"})}));
    // The skip holds for both spellings.
    EXPECT_EQ(table(destination, "SELECT a FROM Turnos"), (std::vector<Row>{row({"8"})}));
    // The source is only read.
    EXPECT_EQ(table(source, "SELECT COUNT(*) FROM funcionarios"), (std::vector<Row>{row({"3"})}));

    // The counter ends on each copied table's last row; an empty table leaves it alone.
    for (const char* last : {"Registro: 3/3", "Registro: 4/4", "Registro: 2/2"})
        EXPECT_NE(std::find(window.statuses.begin(), window.statuses.end(), last), window.statuses.end()) << last;
    // No status may contain "/0", so an empty table never shows a counter.
    for (const std::string& status : window.statuses) EXPECT_EQ(status.find("/0"), std::string::npos) << status;

    // The run handed control to the observer's event handling at least once.
    EXPECT_GT(window.eventRounds, 0);

    // The result tells the same story as the log, table by table.
    std::map<std::string, const conversion::TableResult*> results;
    // Keyed by exact name; "turnos" and "Turnos" are separate entries because string comparison is
    // case-sensitive.
    for (const auto& t : result.tables) results[t.table] = &t;
    // One result per destination table, the skipped and not-found ones included.
    EXPECT_EQ(result.tables.size(), tablesOf(destination).size());
    EXPECT_EQ(results.at("funcionarios")->outcome, conversion::TableOutcome::Copied);
    EXPECT_EQ(results.at("funcionarios")->read, 3);
    EXPECT_EQ(results.at("funcionarios")->inserted, 2);
    EXPECT_EQ(results.at("funcionarios")->refused, 1);
    EXPECT_EQ(results.at("funcionarios")->firstRefusal, "Duplicate entry '1' for key 'matricula'");
    // Only destination columns with no source are listed: "ramal", not the auto-numbered
    // "idponto", and not the source-only "sobra".
    EXPECT_EQ(results.at("funcionarios")->missingColumns, std::vector<std::string>{"ramal"});
    EXPECT_EQ(results.at("visitantes")->outcome, conversion::TableOutcome::NotFound);
    EXPECT_EQ(results.at("turnos")->outcome, conversion::TableOutcome::Skipped);
    EXPECT_EQ(results.at("Turnos")->outcome, conversion::TableOutcome::Skipped);
    // Copied with nothing read: an empty table still counts as copied.
    EXPECT_EQ(results.at("vazia")->read, 0);
    EXPECT_EQ(results.at("vazia")->outcome, conversion::TableOutcome::Copied);

    // The foreign-key checks and the session's modes are back as they were.
    objects.qySQL.open("select @@session.foreign_key_checks, @@session.sql_mode, @@global.sql_mode");
    // After the run, foreign-key checks read 1 and the session mode matches the global mode.
    EXPECT_EQ(objects.qySQL.field(0).asText(), "1");
    EXPECT_EQ(objects.qySQL.field(1).asText(), objects.qySQL.field(2).asText());
}

INSTANTIATE_TEST_SUITE_P(DeleteOption, FullCopyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ticked" : "Unticked"; });

// Names come from the databases: a line break in a table's name, a tab in a key's, an escape to
// the terminal, are written out wherever the run shows them, so no line can be forged.
TEST_F(ConversionRunTest, ControlCharactersInNamesAreWrittenOut) {
    // Scratch databases built inside the test are dropped with it.
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    // A line break, a text that looks like a log line of its own, and a terminal escape that
    // clears the screen.
    const std::string name = "a\nTabela: falsa OK!\x1b[2J";
    source.sql().exec("CREATE TABLE `" + name + "` (n INT); INSERT INTO `" + name + "` VALUES (1), (1), (2);");
    // The unique key name holds a tab; the second source 1 is refused by it.
    destination.sql().exec("CREATE TABLE `" + name + "` (n INT, UNIQUE KEY `n\tx` (n));");
    connectBoth(source.port(), destination.port());
    convert(destination.name(), source.name());

    // The line break is written as \n and the escape as \x1B, with uppercase hex.
    const std::string shown = "a\\nTabela: falsa OK!\\x1B[2J";
    std::vector<std::string> expected = runStart(source.name());
    expected.push_back("Tabela: " + shown + " OK!");
    expected.push_back("Registros recusados: 1 - Duplicate entry '1' for key 'n\\tx'");
    EXPECT_EQ(window.log, expected);
    // The first step reports reading the table, under its written-out name.
    EXPECT_EQ(window.steps.front(), "+Lendo registros: " + shown);
    for (const std::string& step : window.steps) EXPECT_EQ(step.find_first_of("\n\t\x1b"), std::string::npos) << step;
    // The run's result keeps the name as it is: the report writes it as JSON does.
    ASSERT_EQ(result.tables.size(), 1u);
    // The raw name is kept here; only the displayed lines are written out.
    EXPECT_EQ(result.tables[0].table, name);
    // The refused duplicate never reaches the destination: the table holds 1 and 2 once each.
    EXPECT_EQ(table(destination, "SELECT n FROM `" + name + "` ORDER BY n"),
              (std::vector<Row>{row({"1"}), row({"2"})}));
}

// With no destination tables the log ends after its opening lines and the result is empty; the
// source's "t" is never read.
TEST_F(ConversionRunTest, DestinationWithoutTablesStillFinishes) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (a INT); INSERT INTO t VALUES (1);");
    connectBoth(source.port(), destination.port());
    convert(destination.name(), source.name());
    EXPECT_EQ(window.log, runStart(source.name()));
    EXPECT_TRUE(result.tables.empty());
}

// Both sides are one database: the two rows read come back as two more, numbered 3 and 4, so the
// rows the copy inserts are not read again.
TEST_F(ConversionRunTest, SameDatabaseOnBothSidesCopiesItsOwnRowsAgain) {
    testsupport::ScratchDatabase database{"empboth"};
    database.sql().exec(R"(
        CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(10));
        INSERT INTO t (nome) VALUES ('a'), ('b');)");
    connectBoth(database.port(), database.port());
    convert(database.name(), database.name());
    EXPECT_EQ(table(database, "SELECT idponto, nome FROM t ORDER BY idponto"),
              (std::vector<Row>{row({"1", "a"}), row({"2", "b"}), row({"3", "a"}), row({"4", "b"})}));
}

// Ticked, the old rows are gone yet "a" and "b" still arrive, so they were read before the table
// was emptied; numbering carries on at 3.
TEST_F(ConversionRunTest, SameDatabaseWithDeleteRefillsEachTableWithItsOwnRows) {
    testsupport::ScratchDatabase database{"empboth"};
    database.sql().exec(R"(
        CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(10));
        INSERT INTO t (nome) VALUES ('a'), ('b');)");
    window.deleteTicked = true;
    connectBoth(database.port(), database.port());
    convert(database.name(), database.name());
    EXPECT_EQ(table(database, "SELECT idponto, nome FROM t ORDER BY idponto"),
              (std::vector<Row>{row({"3", "a"}), row({"4", "b"})}));
}

// The option is read again for each table, so a change during a run takes effect at the next
// table.
TEST_F(ConversionRunTest, DeleteOptionIsReadAfreshForEveryTable) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE a_primeira (v INT); INSERT INTO a_primeira VALUES (1);"
                      "CREATE TABLE b_segunda (v INT); INSERT INTO b_segunda VALUES (2);");
    destination.sql().exec("CREATE TABLE a_primeira (v INT); INSERT INTO a_primeira VALUES (10);"
                           "CREATE TABLE b_segunda (v INT); INSERT INTO b_segunda VALUES (20);");
    // The operator ticks the option while the first table is being copied.
    window.onEvents = [&] {
        // rfind with position 0 tests for a prefix; once the first table's log line is out, the
        // option is ticked for the rest of the run.
        for (const std::string& line : window.log)
            if (line.rfind("Tabela: a_primeira", 0) == 0) window.deleteTicked = true;
    };
    connectBoth(source.port(), destination.port());
    convert(destination.name(), source.name());
    // Ticked too late for "a_primeira": its old 10 stays beside the copied 1, while "b_segunda" is
    // emptied first.
    EXPECT_EQ(table(destination, "SELECT v FROM a_primeira ORDER BY v"), (std::vector<Row>{row({"1"}), row({"10"})}));
    EXPECT_EQ(table(destination, "SELECT v FROM b_segunda ORDER BY v"), (std::vector<Row>{row({"2"})}));
}

// Table names are compared with their case, both when emptying and when finding a source.
TEST_F(ConversionRunTest, DeleteEmptiesATableWhoseNameHasCapitals) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE Clientes (nome VARCHAR(10)); INSERT INTO Clientes VALUES ('novo');");
    destination.sql().exec("CREATE TABLE Clientes (nome VARCHAR(10)); INSERT INTO Clientes VALUES ('velho');"
                           "CREATE TABLE clientes (nome VARCHAR(10)); INSERT INTO clientes VALUES ('outra');");
    window.deleteTicked = true;
    connectBoth(source.port(), destination.port());
    convert(destination.name(), source.name());
    EXPECT_EQ(table(destination, "SELECT nome FROM Clientes"), (std::vector<Row>{row({"novo"})}));
    // The lowercase twin is another table: the missing source "clientes" leaves it alone.
    EXPECT_EQ(table(destination, "SELECT nome FROM clientes"), (std::vector<Row>{row({"outra"})}));
}

// "contador" and "quando" have no source, so they get the fallbacks -1 and 0000-00-00, and
// midnight goes as "00:00:00".
TEST_F(ConversionRunTest, FallbacksAreStoredOnAStrictServerInsteadOfLosingTheRow) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (nome VARCHAR(10), hora TIME); INSERT INTO t VALUES ('a', '00:00:00');");
    destination.sql().exec(
        "CREATE TABLE t (nome VARCHAR(10), contador INT UNSIGNED NOT NULL, quando DATE NOT NULL, hora TIME NOT NULL)");
    // The global mode must be strict, or the row would be kept anyway and the test would show
    // nothing.
    ASSERT_NE(destination.sql().value("SELECT @@global.sql_mode")->find("STRICT_TRANS_TABLES"), std::string::npos);
    connectBoth(source.port(), destination.port());
    convert(destination.name(), source.name());
    EXPECT_EQ(table(destination, "SELECT nome, contador, quando, hora FROM t"),
              (std::vector<Row>{row({"a", "0", "0000-00-00", "00:00:00"})}));
    // The fallback -1 does not fit the unsigned column: the server stores 0 and says so.
    EXPECT_EQ(window.log[window.log.size() - 2], "Tabela: t OK!");
    EXPECT_EQ(window.log.back().rfind("Valores ajustados pelo servidor: ", 0), 0u) << window.log.back();
    EXPECT_NE(window.log.back().find("Out of range value for column 'contador'"), std::string::npos);
}

// "alunos" is done before "pontos" fails, and what it stored stays.
TEST_F(ConversionRunTest, UnguardedFailureEndsTheRunAndKeepsWhatWasDone) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE alunos (nome VARCHAR(10)); INSERT INTO alunos VALUES ('ok');"
                      "CREATE TABLE pontos (controle VARCHAR(1)); INSERT INTO pontos VALUES ('');");
    // The gatehouse's "pontos" has no "controle" column to take the "O".
    destination.sql().exec("CREATE TABLE alunos (nome VARCHAR(10)); CREATE TABLE pontos (outra INT);");
    // The controle rule's rebinding throws because the destination has no "pcontrole" parameter;
    // the error leaves the run unhandled.
    connectBoth(source.port(), destination.port());
    try {
        convert(destination.name(), source.name());
        FAIL() << "the run should have ended with a failure";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "qySQL: Parameter 'pcontrole' not found");
    }
    std::vector<std::string> expected = runStart(source.name());
    // The failing table's line is cut short: "Tabela: pontos" without "OK!".
    expected.insert(expected.end(), {"Tabela: alunos OK!", "Tabela: pontos"});
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(table(destination, "SELECT nome FROM alunos"), (std::vector<Row>{row({"ok"})}));
    ASSERT_EQ(result.tables.size(), 2u);
    // The result already holds the failed table, marked Failed.
    EXPECT_EQ(result.tables[1].outcome, conversion::TableOutcome::Failed);
}

// An empty destination name leaves no database selected, so the run fails at its first query,
// "show tables".
TEST_F(ConversionRunTest, EmptyDestinationChoiceEndsTheRunAtShowTables) {
    testsupport::ScratchDatabase source{"empsrc"};
    connectBoth(source.port(), source.port());
    try {
        convert("", source.name());
        FAIL() << "the run should have ended with a failure";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Erro SQL: No database selected");
    }
}

// The source is on a second server; text with multibyte characters and raw bytes with a zero, a
// backslash and a quote must all cross unchanged.
TEST_F(ConversionRunTest, CopiesBetweenTwoServers) {
    testsupport::ExtraServer otherServer;
    testsupport::ScratchDatabase source{"empsrc", otherServer.port()};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (id INT, nome VARCHAR(20), foto BLOB);"
                      "INSERT INTO t VALUES (1, 'Zoë 李 🪪', X'00FF005C27'), (2, NULL, NULL);");
    destination.sql().exec("CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, id INT, nome VARCHAR(20), foto BLOB)");
    connectBoth(otherServer.port(), destination.port());
    convert(destination.name(), source.name());
    // NULL text and a NULL blob in the source are stored as empty values, not NULL.
    EXPECT_EQ(table(destination, "SELECT id, nome, HEX(foto) FROM t ORDER BY idponto"),
              (std::vector<Row>{row({"1", "Zoë 李 🪪", "00FF005C27"}), row({"2", "", ""})}));
}

}  // namespace
