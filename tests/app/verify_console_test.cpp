// The verify from the command line, as a DBA runs it days after a conversion: its lines, its exit
// status (0 all agree, 3 some table differs, 2 a verify that cannot go with the other options)
// and its part of the report.

#include <QJsonArray>
#include <QJsonObject>

#include "tests/app/ConsoleFixture.h"

namespace {

using namespace consoletest;

// Each test starts from the sources filled by fillSource and fillDestination and a fresh report
// folder. It runs the program through conversor, which is given both addresses and the report
// path.
class VerifyConsole : public ::testing::Test {
protected:
    void SetUp() override {
        fillSource(source);
        fillDestination(destination);
    }
    // The options passed in go after the fixed ones, in the order given.
    ConsoleOutcome conversor(std::vector<std::string> more) {
        ConsoleCall c;
        c.arguments = {"--source", address("root", source), "--destination", address("root", destination), "--report",
                       report()};
        c.arguments.insert(c.arguments.end(), more.begin(), more.end());
        return runConversor(c);
    }
    // Every run in a test writes to this one path, so verifyOfReport reads the latest run's
    // report.
    std::string report() { return folder.filePath("relatorio.json").toStdString(); }
    // If the report has no "verify" object, the result is empty and its fields read as false or 0.
    QJsonObject verifyOfReport() { return readReport(QString::fromStdString(report()))["verify"].toObject(); }

    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    ReportFolder folder;
};

TEST_F(VerifyConsole, AfterARunWithoutTheDeleteTheRowThatWasThereShowsThenADeletingRunAgrees) {
    // Without --delete, the destination's old row stays beside the copied ones. The verify counts
    // one row too many, and the exit status is 3.
    const ConsoleOutcome kept = conversor({"--verify-after"});
    EXPECT_EQ(kept.exitStatus, 3) << kept.out << kept.err;
    const std::vector<std::string> lines = linesOf(kept.out);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Tabela: funcionarios - DIFERE: 0 faltando, 1 a mais, 0 diferentes"),
        lines.end())
        << kept.out;
    // Each example is indented two spaces under its table's line and names the row by its key
    // column.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  a mais: matricula=99"), lines.end()) << kept.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tabela: pontos - CONFERE (3 registros)"), lines.end());
    // Guards lines.size() - 2 below against an index that wraps around.
    ASSERT_GE(lines.size(), 2u);
    // After a converting run the verify summary is second to last, followed by the completion
    // line.
    EXPECT_EQ(lines[lines.size() - 2], "Conferência: 1 de 2 tabelas diferem da origem.");
    EXPECT_EQ(lines.back(), kCompletion);
    EXPECT_FALSE(verifyOfReport()["agrees"].toBool());

    // --delete empties the destination before copying, so this run's verify agrees. Its report
    // replaces the first one at the same path.
    const ConsoleOutcome replaced = conversor({"--delete", "--verify-after"});
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.out << replaced.err;
    EXPECT_EQ(linesOf(replaced.out)[linesOf(replaced.out).size() - 2], "Conferência: 2 tabelas conferem com a origem.");
    const QJsonObject verify = verifyOfReport();
    EXPECT_TRUE(verify["agrees"].toBool());
    ASSERT_EQ(verify["tables"].toArray().size(), 2);
    const QJsonObject first = verify["tables"].toArray()[0].toObject();
    EXPECT_EQ(first["name"].toString(), "funcionarios");
    EXPECT_EQ(first["verdict"].toString(), "agrees");
    // rows counts the rows compared: funcionarios holds 2 once its old row is gone.
    EXPECT_EQ(first["rows"].toInt(), 2);
}

TEST_F(VerifyConsole, AVerifyAloneWritesNothingAndTellsADifferenceByItsExitStatus) {
    // A converting run with --delete first makes the tables agree. Then one name is changed by
    // hand.
    ASSERT_EQ(conversor({"--delete"}).exitStatus, 0);
    destination.sql().exec("UPDATE funcionarios SET nome = 'Joana' WHERE matricula = 2");
    // The snapshot taken before the verify, to show it leaves the destination as it found it.
    const auto before = contentsOf(destination);

    const ConsoleOutcome verify = conversor({"--verify"});
    EXPECT_EQ(verify.exitStatus, 3) << verify.out << verify.err;
    const std::vector<std::string> lines = linesOf(verify.out);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "  diferente: matricula=2: nome esperado 'João', no destino 'Joana'"),
        lines.end())
        << verify.out;
    // With --verify alone, the summary is the last line, with no completion line after it.
    EXPECT_EQ(lines.back(), "Conferência: 1 de 2 tabelas diferem da origem.");
    EXPECT_EQ(contentsOf(destination), before);

    // The first table is funcionarios. The example kept in the report is the printed line without
    // its indent.
    const QJsonObject table = verifyOfReport()["tables"].toArray()[0].toObject();
    EXPECT_EQ(table["verdict"].toString(), "differs");
    EXPECT_EQ(table["different"].toInt(), 1);
    EXPECT_EQ(table["missing"].toInt(), 0);
    EXPECT_EQ(table["examples"].toArray()[0].toString(),
              QString::fromUtf8("diferente: matricula=2: nome esperado 'João', no destino 'Joana'"));
}

// Each combination is rejected with exit status 2. No --report is given, so only the status is
// checked, and more[1] names the option in the failure message.
TEST_F(VerifyConsole, AVerifyDoesNotGoWithTheDeleteNorWithAPlan) {
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--verify", "--delete"}, std::vector<std::string>{"--verify", "--verify-after"}}) {
        ConsoleCall c;
        c.arguments = {"--source", address("root", source), "--destination", address("root", destination)};
        c.arguments.insert(c.arguments.end(), more.begin(), more.end());
        EXPECT_EQ(runConversor(c).exitStatus, 2) << more[1];
    }
}

}  // namespace
