// The plan against real databases: it foretells the run table by table and column by column, and
// leaves both databases and the destination's session as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "conversion/Plan.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;
using testsupport::ScratchDatabase;

// Takes a snapshot of every table in the database: its rows, sorted so that row order does not
// matter, keyed by table name. The name is wrapped in backquotes so names with spaces or reserved
// words still select.
std::map<std::string, std::vector<Row>> contentsOf(ScratchDatabase& database) {
    std::map<std::string, std::vector<Row>> contents;
    for (const Row& table : database.sql().rows("SHOW TABLES")) {
        std::vector<Row> rows = database.sql().rows("SELECT * FROM `" + *table[0] + "`");
        std::sort(rows.begin(), rows.end());
        contents[*table[0]] = rows;
    }
    return contents;
}

// Connects without choosing a database; planConversion and runConversion are given both database
// names explicitly.
void connect(db::Connection& connection) {
    connection.setHostName("127.0.0.1");
    connection.setPort(testsupport::serverPort());
    connection.setUser("root");
    connection.connect();
}

TEST(Plan, ForetellsTheRunAndWritesNothing) {
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    // MATRICULA is upper-case here and repeats 1. The sobra column has no destination counterpart.
    // Source turnos differs only in case from destination Turnos. enderecos carries an INET6
    // column the destination lacks.
    source.sql().exec(R"(
        CREATE TABLE funcionarios (MATRICULA INT, nome VARCHAR(40), salario DECIMAL(10,2), sobra INT);
        INSERT INTO funcionarios VALUES (1, 'Ana', 1.5, 0), (1, 'Bia', 2, 0), (3, 'Caio', 3, 0);
        CREATE TABLE pontos (matricula INT, controle VARCHAR(1));
        INSERT INTO pontos VALUES (1, ''), (2, '*');
        CREATE TABLE vazia (a INT);
        CREATE TABLE turnos (a INT);
        INSERT INTO turnos VALUES (1);
        CREATE TABLE enderecos (a INT, ip INET6);
        INSERT INTO enderecos VALUES (1, '::1');)");
    // visitantes exists only in the destination, and vazia already holds a row. funcionarios has
    // IdPonto as its auto-increment key, plus admissao, codigo and ramal, which the source lacks.
    destination.sql().exec(R"(
        CREATE TABLE funcionarios (IdPonto INT AUTO_INCREMENT PRIMARY KEY, matricula INT UNIQUE, nome VARCHAR(40),
            admissao DATE, salario FLOAT, codigo DECIMAL(8,0), ramal VARCHAR(5));
        INSERT INTO funcionarios (matricula) VALUES (9);
        CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, Controle CHAR(1));
        CREATE TABLE vazia (a INT);
        INSERT INTO vazia VALUES (5);
        CREATE TABLE visitantes (nome VARCHAR(20));
        INSERT INTO visitantes VALUES ('fica');
        CREATE TABLE Turnos (a INT);
        CREATE TABLE enderecos (a INT);)");
    app::DatabaseObjects objects;
    connect(objects.ConexaoPortaria);
    connect(objects.ConexaoVelmora);

    // Snapshots taken before planning, so the comparisons below show the plan wrote nothing to
    // either side.
    const auto sourceBefore = contentsOf(source);
    const auto destinationBefore = contentsOf(destination);
    const std::vector<conversion::TablePlan> plan =
        conversion::planConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                   destination.name(), source.name());
    EXPECT_EQ(contentsOf(source), sourceBefore);
    EXPECT_EQ(contentsOf(destination), destinationBefore);
    // Checks that the plan left the destination session's foreign_key_checks on and its sql_mode
    // equal to the global one, whatever it changed while planning.
    EXPECT_EQ(objects.ConexaoPortaria.textRows("select @@session.foreign_key_checks, @@session.sql_mode = "
                                               "@@global.sql_mode"),
              (std::vector<Row>{Row{"1", "1"}}));

    // Column by column, the rule each destination column gets.
    std::map<std::string, const conversion::TablePlan*> tables;
    // Indexes the plan by table name. The pointers stay valid because plan is const and outlives
    // the map.
    for (const conversion::TablePlan& table : plan) tables[table.table] = &table;
    using conversion::DestinationKind;
    // The expected rule for one destination column, field for field against ColumnPlan: whether it
    // takes part, its form's kind and numberColumn flag, the controle flag, and inSource.
    struct Expected {
        const char* name;
        bool takesPart;
        DestinationKind kind;
        bool numberText;
        bool controle;
        bool inSource;
    };
    // Columns are listed in destination order. codigo, a DECIMAL(8,0), is expected to be Text with
    // numberColumn set. admissao, codigo and ramal take part but are absent from the source. Only
    // pontos' Controle is flagged controle.
    const std::map<std::string, std::vector<Expected>> columnsOf = {
        {"funcionarios",
         {{"IdPonto", false, DestinationKind::Integer, false, false, false},
          {"matricula", true, DestinationKind::Integer, false, false, true},  // found ignoring case
          {"nome", true, DestinationKind::Text, false, false, true},
          {"admissao", true, DestinationKind::Date, false, false, false},
          {"salario", true, DestinationKind::Decimal, false, false, true},
          {"codigo", true, DestinationKind::Text, true, false, false},
          {"ramal", true, DestinationKind::Text, false, false, false}}},
        {"pontos",
         {{"idponto", false, DestinationKind::Integer, false, false, false},
          {"matricula", true, DestinationKind::Integer, false, false, true},
          {"Controle", true, DestinationKind::Text, false, true, true}}},
        {"vazia", {{"a", true, DestinationKind::Integer, false, false, true}}},
    };
    // Column lists are compared position by position, so the plan must keep the destination's
    // column order.
    for (const auto& [table, expected] : columnsOf) {
        SCOPED_TRACE(table);
        const auto& columns = tables.at(table)->columns;
        ASSERT_EQ(columns.size(), expected.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(columns[i].name, expected[i].name);
            EXPECT_EQ(columns[i].takesPart(), expected[i].takesPart);
            EXPECT_EQ(columns[i].form.kind, expected[i].kind);
            EXPECT_EQ(columns[i].form.numberColumn, expected[i].numberText);
            EXPECT_EQ(columns[i].controle, expected[i].controle);
            // inSource is checked only for columns that take part; for the IdPonto columns the
            // test makes no claim.
            if (expected[i].takesPart) {
                EXPECT_EQ(columns[i].inSource, expected[i].inSource);
            }
        }
    }
    // visitantes exists only in the destination, so the plan reports it not found.
    EXPECT_EQ(tables.at("visitantes")->outcome, conversion::TableOutcome::NotFound);
    // a source column no destination column uses does not matter, whatever its type
    EXPECT_EQ(tables.at("enderecos")->outcome, conversion::TableOutcome::Copied);
    // The destination's Turnos, whose source table is spelled turnos, is expected to be skipped
    // rather than copied.
    EXPECT_EQ(tables.at("Turnos")->outcome, conversion::TableOutcome::Skipped);

    // The run then does what the plan said, table by table.
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    // Runs on the same connections right after planning, so any session state the plan left behind
    // would show up in the run.
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              observer, destination.name(), source.name(), result);
    // The plan and the run must list the same tables in the same order; the loop below compares
    // them by index.
    ASSERT_EQ(plan.size(), result.tables.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(plan[i].table);
        EXPECT_EQ(plan[i].table, result.tables[i].table);
        EXPECT_EQ(plan[i].outcome, result.tables[i].outcome);
        // Row counts and missing columns are only compared for tables the plan says are copied.
        if (plan[i].outcome != conversion::TableOutcome::Copied) continue;
        // The plan's source row count must equal what the run read, for example 3 for
        // funcionarios, duplicate matricula included.
        EXPECT_EQ(plan[i].sourceRows, result.tables[i].read);
        std::vector<std::string> missing;
        // Rebuilds the missing-column list from the plan: columns that take part but have no
        // source column. For funcionarios that is admissao, codigo, ramal, in destination order.
        for (const conversion::ColumnPlan& column : plan[i].columns)
            if (column.takesPart() && !column.inSource) missing.push_back(column.name);
        EXPECT_EQ(missing, result.tables[i].missingColumns);
    }
    // enderecos is copied even though its source has an INET6 column, because no destination
    // column uses it.
    EXPECT_NE(std::find(observer.log.begin(), observer.log.end(), "Tabela: enderecos OK!"), observer.log.end());
}

}  // namespace
