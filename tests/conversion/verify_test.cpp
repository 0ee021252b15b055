// A verify puts the source through the run's own plan and rules and compares the result with the
// destination: after a clean run every table agrees, each kind of difference is found and counted
// exactly, what the server adjusted at the copy is adjusted alike, and nothing is ever written.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/MysqlFace.h"
#include "tests/support/TestServer.h"

namespace {

// A company database and a gatehouse database that take the copy's main branches: fallbacks,
// refusals, a cut text, a rounded DECIMAL, blobs, TIMESTAMP instants, the controle rule, a MyISAM
// table, and a table without any key holding duplicate rows.
constexpr const char* kSource = R"(
    SET SESSION sql_mode = '';
    CREATE TABLE funcionarios (matricula INT, nome VARCHAR(40), salario DOUBLE, adm DATE, foto BLOB,
                               visto TIMESTAMP NULL, ativo ENUM('Y','N'));
    INSERT INTO funcionarios VALUES
        (1, 'Ana', 1500.55, '2010-05-01', X'00FF275C00', '2024-03-01 10:00:00', 'Y'),
        (2, 'Bruno de Souza Lima Filho', 2000, '0000-00-00', NULL, NULL, 'N'),
        (3, 'Zoë', NULL, NULL, '', '2024-03-02 23:30:00', NULL),
        (3, 'Zoë repetida', 1, '2011-01-01', NULL, NULL, 'Y');
    CREATE TABLE pontos (matricula INT, controle VARCHAR(1), quando DATETIME);
    INSERT INTO pontos VALUES (1, 'X', '2024-01-01 08:00:00'), (1, 'X', '2024-01-01 08:00:00'),
                              (2, NULL, '2024-01-02 09:00:00'), (2, '', '2024-01-02 18:00:00');
    CREATE TABLE avisos (codigo INT, texto VARCHAR(20));
    INSERT INTO avisos SELECT seq, CONCAT('aviso ', seq) FROM seq_1_to_3000;
)";

// Each destination table differs from its source in a way the copy has to handle. UNIQUE matricula
// refuses the second 3, nome keeps 10 characters, DECIMAL(8,1) turns 1500.55 into 1500.6, ativo
// becomes CHAR(1), and ramal has no source. avisos is MyISAM. turnos has no source table and
// resumo is a view, so neither gets a verdict.
constexpr const char* kDestination = R"(
    CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT NOT NULL, nome VARCHAR(10),
                               salario DECIMAL(8,1), adm DATE, foto BLOB, visto TIMESTAMP NULL, ativo CHAR(1),
                               ramal VARCHAR(4), UNIQUE KEY (matricula));
    CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1), quando DATETIME);
    CREATE TABLE avisos (id INT AUTO_INCREMENT PRIMARY KEY, codigo INT, texto VARCHAR(20)) ENGINE=MyISAM;
    CREATE TABLE turnos (a INT);
    CREATE VIEW resumo AS SELECT COUNT(*) n FROM funcionarios;
)";

// Returns a reference into result, so result must outlive it; throws if the verify gave no verdict
// for the table. VerifyAcrossRuns uses this one, since it has no access to the fixture's static
// copy.
const conversion::TableDifference& of(const conversion::VerifyResult& result, const std::string& table) {
    const auto found = std::find_if(result.tables.begin(), result.tables.end(),
                                    [&](const conversion::TableVerdict& verdict) { return verdict.table == table; });
    if (found == result.tables.end()) throw std::runtime_error("no verdict for " + table);
    return found->difference;
}

// The parameter picks the route to the destination: false logs in to the destination server
// directly (ArrayBinding), true puts a MysqlFace in front of it (MultiRow).
class VerifyTest : public ::testing::TestWithParam<bool> {
protected:
    // Each test starts from a finished run: both schemas are built and then converted once.
    void SetUp() override {
        source.sql().exec(kSource);
        destination.sql().exec(kDestination);
        // The face must exist before convert(), because logIn() chooses its port whenever it is
        // present.
        if (GetParam()) face.emplace();  // the multi-row path of a MySQL destination
        convert();
    }

    // Called before every run and every verify. It points the source connection at the source
    // server and the destination connection at the face if there is one, otherwise at the
    // destination server.
    void logIn() {
        testsupport::logIn(objects.ConexaoVelmora, source.port());
        testsupport::logIn(objects.ConexaoPortaria, face ? face->port() : destination.port());
    }
    void convert() {
        logIn();
        testsupport::RecordingObserver observer;
        // With deletion ticked the run empties the destination tables first. Each later convert()
        // then starts again from the source, instead of adding to what an earlier change left.
        observer.deleteTicked = true;
        conversion::RunResult result;
        conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                  destination.name(), source.name(), result);
    }
    conversion::VerifyResult verify() {
        logIn();
        conversion::VerifyResult result;
        // The log member is shared by every verify in a test, so it is cleared first and then
        // holds only this verify's lines.
        log.log.clear();
        conversion::verifyConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, log,
                                     destination.name(), source.name(), result);
        return result;
    }
    static const conversion::TableDifference& of(const conversion::VerifyResult& result, const std::string& table) {
        const auto found =
            std::find_if(result.tables.begin(), result.tables.end(),
                         [&](const conversion::TableVerdict& verdict) { return verdict.table == table; });
        if (found == result.tables.end()) throw std::runtime_error("no verdict for " + table);
        return found->difference;
    }
    // CHECKSUM TABLE returns a name and a checksum per table. Joining the checksums, with NULL
    // written out, gives a string that changes if any of the three tables is written.
    std::string checksums() {
        std::string text;
        for (const auto& row : destination.sql().rows("CHECKSUM TABLE funcionarios, pontos, avisos EXTENDED"))
            text += row[1].value_or("NULL") + ",";
        return text;
    }

    testsupport::ScratchDatabase source{"emp"};
    testsupport::ScratchDatabase destination{"emp"};
    // Empty on the ArrayBinding path; emplaced in SetUp only for MultiRow.
    std::optional<testsupport::MysqlFace> face;
    app::DatabaseObjects objects;
    testsupport::RecordingObserver log;
};

TEST_P(VerifyTest, ACleanRunAgreesOnEveryTableItCopiedAndWritesNothing) {
    const std::string before = checksums();
    const conversion::VerifyResult result = verify();
    EXPECT_EQ(checksums(), before);

    EXPECT_TRUE(result.agrees());
    // Three verdicts: funcionarios, pontos and avisos.
    ASSERT_EQ(result.tables.size(), 3u);  // not turnos, not the view
    // Four source rows, minus the second matricula 3 that the UNIQUE key refused, gives 3.
    EXPECT_EQ(of(result, "funcionarios").expectedRows, 3);  // the repeated matricula was refused at the copy
    // Only the auto-increment key is unique here, so both identical rows for matricula 1 were
    // kept, giving 4.
    EXPECT_EQ(of(result, "pontos").expectedRows, 4);
    EXPECT_EQ(of(result, "avisos").expectedRows, 3000);
    // A blank line, the heading, a blank line, then one verdict per table in name order.
    const std::vector<std::string> expected = {"",
                                               "Iniciando conferência",
                                               "",
                                               "Tabela: avisos - CONFERE (3000 registros)",
                                               "Tabela: funcionarios - CONFERE (3 registros)",
                                               "Tabela: pontos - CONFERE (4 registros)"};
    EXPECT_EQ(log.log, expected);
    // The twin went with its session: nothing of the verify stays on the server.
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" +
                                      destination.name() + "'"),
              "5");
}

// One edit made after a fresh copy, with the exact counts it must produce for its table; every
// other table must still agree.
struct Change {
    const char* name;
    const char* onDestination;  // run on the destination after the copy
    const char* onSource;  // run on the source after the copy
    const char* table;
    // missing counts expected rows absent from the destination, extra counts destination rows not
    // expected, different counts rows matched but with a changed column.
    long long missing, extra, different;
    // nullptr when no example is fixed; the check is then skipped.
    const char* example;  // the first example line
};

class VerifyChangeTest : public VerifyTest {};

// The examples follow the copy's rules. The source's 1600 is checked as 1600.0 against the stored
// 1500.6. 'ana' against 'Ana' counts as a difference even though the column's collation compares
// them equal. In pontos, a changed row shows as one missing plus one extra, and removing one of
// two identical rows leaves one missing. codigo 2991 to 3000 are 10 rows.
const Change kChanges[] = {
    {"DestinationRowDeleted", "DELETE FROM funcionarios WHERE matricula = 2", "", "funcionarios", 1, 0, 0,
     "  faltando: matricula=2"},
    {"DestinationRowAdded", "INSERT INTO funcionarios (matricula, nome) VALUES (9, 'Nova')", "", "funcionarios", 0, 1,
     0, "  a mais: matricula=9"},
    {"OneColumnChanged", "UPDATE funcionarios SET nome = 'Ana Maria' WHERE matricula = 1", "", "funcionarios", 0, 0, 1,
     "  diferente: matricula=1: nome esperado 'Ana', no destino 'Ana Maria'"},
    {"ACaseThatTheCollationCallsEqual", "UPDATE funcionarios SET nome = 'ana' WHERE matricula = 1", "", "funcionarios",
     0, 0, 1, "  diferente: matricula=1: nome esperado 'Ana', no destino 'ana'"},
    {"ABlobsLastByte", "UPDATE funcionarios SET foto = X'00FF275C01' WHERE matricula = 1", "", "funcionarios", 0, 0, 1,
     "  diferente: matricula=1: foto esperado 0x00FF275C00, no destino 0x00FF275C01"},
    {"AnInstantMovedAnHour", "UPDATE funcionarios SET visto = visto + INTERVAL 1 HOUR WHERE matricula = 3", "",
     "funcionarios", 0, 0, 1, nullptr},
    {"SourceChangedAfterTheCopy", "", "UPDATE funcionarios SET salario = 1600 WHERE matricula = 1", "funcionarios", 0,
     0, 1, "  diferente: matricula=1: salario esperado 1600.0, no destino 1500.6"},
    {"OneDuplicateOfAKeylessTableRemoved", "DELETE FROM pontos WHERE controle = 'X' LIMIT 1", "", "pontos", 1, 0, 0,
     "  faltando: (1, 'X', 2024-01-01 08:00:00)"},
    {"AKeylessRowChanged", "UPDATE pontos SET quando = '2024-01-02 18:00:01' WHERE quando = '2024-01-02 18:00:00'", "",
     "pontos", 1, 1, 0, nullptr},
    {"MyIsamRowsGone", "DELETE FROM avisos WHERE codigo > 2990", "", "avisos", 10, 0, 0, nullptr},
};

TEST_P(VerifyChangeTest, EachDifferenceIsFoundAndCountedExactly) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        // Recopies before each change, so one change's edit does not carry into the next.
        convert();
        // An empty string means no edit on that side.
        if (*change.onDestination) destination.sql().exec(change.onDestination);
        if (*change.onSource) source.sql().exec(change.onSource);
        const conversion::VerifyResult result = verify();
        const conversion::TableDifference& difference = of(result, change.table);
        EXPECT_EQ(difference.missing, change.missing);
        EXPECT_EQ(difference.extra, change.extra);
        EXPECT_EQ(difference.different, change.different);
        if (change.example) {
            ASSERT_FALSE(difference.examples.empty());
            EXPECT_EQ(difference.examples.front(), change.example);
        }
        // Every change must make the overall result disagree while leaving the other tables
        // agreeing.
        EXPECT_FALSE(result.agrees());
        for (const conversion::TableVerdict& other : result.tables)
            if (other.table != change.table) {
                EXPECT_TRUE(other.difference.agrees()) << other.table;
            }
        // Puts the source salary back to 1500.55, so the next convert() copies the original value
        // again.
        if (*change.onSource) source.sql().exec("UPDATE funcionarios SET salario = 1500.55 WHERE matricula = 1");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VerifyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiRow" : "ArrayBinding"; });
// Both suites run on both destination paths, with the same suffixes.
INSTANTIATE_TEST_SUITE_P(Paths, VerifyChangeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiRow" : "ArrayBinding"; });

// The source on a server of another zone: a TIMESTAMP's instant and a DECIMAL's rounding come out of
// the verify's session as they came out of the run's, whatever zone each session is in.
TEST(VerifyZones, AnotherZonesSourceAgreesAndAMovedInstantDoesNot) {
    // The source server runs at -03:00, so its sessions read TIMESTAMPs in a zone unlike the
    // destination's.
    testsupport::ExtraServer other({"--default-time-zone=-03:00"});
    testsupport::ScratchDatabase source{"emp", other.port()};
    testsupport::ScratchDatabase destination{"emp"};
    source.sql().exec(
        R"(CREATE TABLE marcas (k INT PRIMARY KEY, visto TIMESTAMP NULL, valor DECIMAL(10,4), hora DATETIME);
        INSERT INTO marcas VALUES (1, '2024-03-01 10:00:00', 12.3456, '2024-03-01 10:00:00'),
                                  (2, '2024-10-27 01:30:00', 0.05, NULL);)");
    // valor narrows to DECIMAL(6,1), so 12.3456 is stored as 12.3, as checked below; hora goes
    // from DATETIME to TIMESTAMP.
    destination.sql().exec(
        "CREATE TABLE marcas (k INT PRIMARY KEY, visto TIMESTAMP NULL, valor DECIMAL(6,1), hora TIMESTAMP NULL)");
    app::DatabaseObjects objects;
    // verifyOnly chooses between a verify into verdicts and a copy into copied; after a copy the
    // returned verdicts are empty and go unused.
    auto run = [&](bool verifyOnly) {
        testsupport::logIn(objects.ConexaoVelmora, other.port());
        testsupport::logIn(objects.ConexaoPortaria, destination.port());
        testsupport::RecordingObserver observer;
        observer.deleteTicked = true;
        conversion::VerifyResult verdicts;
        conversion::RunResult copied;
        if (verifyOnly)
            conversion::verifyConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                         destination.name(), source.name(), verdicts);
        else
            conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                      destination.name(), source.name(), copied);
        return verdicts;
    };
    run(false);
    ASSERT_EQ(destination.sql().value("SELECT valor FROM marcas WHERE k = 1"), "12.3");
    const conversion::VerifyResult agreeing = run(true);
    ASSERT_EQ(agreeing.tables.size(), 1u);
    EXPECT_TRUE(agreeing.agrees());

    // Adds an hour to k = 2's stored instant in a UTC session, so the instant itself moves,
    // whatever zone later sessions read it in.
    destination.sql().exec("SET time_zone = '+00:00'; UPDATE marcas SET visto = visto + INTERVAL 1 HOUR WHERE k = 2");
    const conversion::VerifyResult moved = run(true);
    ASSERT_EQ(moved.tables.size(), 1u);
    // k is the primary key, so the moved row still pairs with its source row: one different, none
    // missing or extra.
    EXPECT_EQ(moved.tables[0].difference.different, 1);
    EXPECT_EQ(moved.tables[0].difference.missing + moved.tables[0].difference.extra, 0);
}

}  // namespace

namespace {

// On several lanes a verify finds what it finds on one, its lines in the destination's order; after
// a run it reads the source in the run's own snapshot, so that rows another client commits meanwhile
// are neither copied nor missing, while a verify of its own later sees them.
class VerifyAcrossRuns : public ::testing::Test {
protected:
    void SetUp() override {
        source.sql().exec(kSource);
        destination.sql().exec(kDestination);
    }
    void logIn() {
        testsupport::logIn(objects.ConexaoVelmora, source.port());
        testsupport::logIn(objects.ConexaoPortaria, destination.port());
    }
    // jobs is the number of lanes the verify works on.
    conversion::VerifyResult verify(unsigned jobs, testsupport::RecordingObserver& observer) {
        logIn();
        conversion::CopyOptions options;
        options.jobs = jobs;
        conversion::VerifyResult result;
        conversion::verifyConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                     destination.name(), source.name(), result, options);
        return result;
    }
    // Keeps only verdict lines and their indented examples, so logs from one and from four lanes
    // are compared on verdicts alone.
    static std::vector<std::string> verdictLines(const std::vector<std::string>& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log)
            if (line.starts_with("Tabela: ") || line.starts_with("  ")) lines.push_back(line);
        return lines;
    }

    testsupport::ScratchDatabase source{"emp"};
    testsupport::ScratchDatabase destination{"emp"};
    app::DatabaseObjects objects;
};

TEST_F(VerifyAcrossRuns, FourLanesFindWhatOneFinds) {
    logIn();
    testsupport::RecordingObserver copying;
    copying.deleteTicked = true;
    conversion::RunResult copied;
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, copying,
                              destination.name(), source.name(), copied);
    // One edit per table: a changed name, a deleted avisos row, and one of the two identical
    // pontos rows removed.
    destination.sql().exec("UPDATE funcionarios SET nome = 'Ana Maria' WHERE matricula = 1;"
                           "DELETE FROM avisos WHERE codigo = 7; DELETE FROM pontos WHERE controle = 'X' LIMIT 1");

    testsupport::RecordingObserver one, four;
    const conversion::VerifyResult onOne = verify(1, one);
    const conversion::VerifyResult onFour = verify(4, four);
    ASSERT_EQ(onFour.tables.size(), 3u);
    EXPECT_EQ(verdictLines(four.log), verdictLines(one.log));
    // With codigo 7 gone, avisos is first in order and 1 row short.
    EXPECT_EQ(verdictLines(four.log).front(), "Tabela: avisos - DIFERE: 1 faltando, 0 a mais, 0 diferentes");
    // Verdicts must match position by position, so both runs report the tables in the same order.
    for (std::size_t i = 0; i < onOne.tables.size(); ++i) {
        EXPECT_EQ(onFour.tables[i].table, onOne.tables[i].table);
        EXPECT_EQ(onFour.tables[i].difference.missing, onOne.tables[i].difference.missing);
        EXPECT_EQ(onFour.tables[i].difference.different, onOne.tables[i].difference.different);
    }
}

TEST_F(VerifyAcrossRuns, AfterARunItReadsTheSourceAsTheRunDid) {
    logIn();
    testsupport::SqlClient writer(source.port(), source.name());
    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    bool written = false;
    // Another client commits into the source once the copy is over and the verify about to start.
    observer.onEvents = [&] {
        if (written || std::find(observer.log.begin(), observer.log.end(), "Iniciando conferência") == observer.log.end())
            return;
        writer.exec("INSERT INTO avisos VALUES (9001, 'durante')");
        written = true;
    };
    conversion::RunResult copied;
    conversion::VerifyResult after;
    // The pointer to after asks the run to verify once copying is done, filling after.
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                              destination.name(), source.name(), copied, {}, &after);
    ASSERT_TRUE(written);
    ASSERT_EQ(after.tables.size(), 3u);
    // Agrees even though 9001 was committed, because this verify reads the run's snapshot, in
    // which the row did not exist.
    EXPECT_TRUE(after.agrees());

    testsupport::RecordingObserver later;
    const conversion::VerifyResult alone = verify(1, later);
    // A verify of its own reads the source as it is now, so 9001, never copied, counts as missing.
    EXPECT_EQ(of(alone, "avisos").missing, 1);
}

}  // namespace
