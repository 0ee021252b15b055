// The two Conectar buttons driven as an operator drives them, against the real test server.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <unistd.h>

#include "app/DatabaseObjects.h"
#include "db/Connection.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"

using windowtest::WindowTest;

namespace {

// The fixed opening of a failed-connection box: tests match it with startsWith, so the server's
// message that follows it can vary, and the carriage return inside it is compared as it stands.
const QString kBoxStart = QStringLiteral("Não foi possível conectar no servidor MySQL\rMensagem: ");

// One panel's controls and connection; both panels run through the same cases.
struct PanelUnderTest {
    QLineEdit* host;
    QLineEdit* user;
    QLineEdit* password;
    QLineEdit* port;
    QComboBox* list;
    QPushButton* button;
    // The panel's own connection and the other panel's connection; the tests check that the other
    // one stays unconnected, so a press on one button affects only its own side.
    db::Connection* connection;
    db::Connection* otherConnection;
};

enum class Side { Source, Destination };

// Lets gtest print the parameter as Source or Destination in failure messages.
void PrintTo(Side side, std::ostream* out) { *out << (side == Side::Source ? "Source" : "Destination"); }

class PanelButton : public WindowTest, public ::testing::WithParamInterface<Side> {
protected:
    // Maps the side to its widgets. Source gets Edit2, Edit3, Edit4, Edit6, ComboBox1, Button1 and
    // ConexaoVelmora; Destination gets Edit1, Edit5, Edit7, Edit8, ComboBox2, Button2 and
    // ConexaoPortaria. Each side's otherConnection is the other side's connection. The pointers
    // point into the live window, so they are only valid while that window exists.
    PanelUnderTest panel() const {
        app::TfmMain& w = *window;
        app::DatabaseObjects& objects = w.objects();
        if (GetParam() == Side::Source)
            return {w.Edit2, w.Edit3, w.Edit4, w.Edit6, w.ComboBox1, w.Button1, &objects.ConexaoVelmora,
                    &objects.ConexaoPortaria};
        return {w.Edit1, w.Edit5, w.Edit7, w.Edit8, w.ComboBox2, w.Button2, &objects.ConexaoPortaria,
                &objects.ConexaoVelmora};
    }

    // Types the port (and optionally the password) and presses Conectar.
    void connectWith(const QString& port, const QString& password = QString()) {
        // Only the port and password are typed, and an empty password clears the field; host and
        // user keep whatever they hold, so tests that need other values type them first.
        const PanelUnderTest p = panel();
        typeInto(p.port, port);
        typeInto(p.password, password);
        pressConnect(p.button);
    }

    static QString port(int value) { return QString::number(value); }
    static QString serverPort() { return port(testsupport::serverPort()); }

    // The list's items that are among `names`, in the list's order.
    static QStringList among(const QStringList& items, const QStringList& names) {
        // Keeping the list's own order lets a test check the relative order of its databases while
        // ignoring databases made by other suites on the same server.
        QStringList kept;
        for (const QString& item : items)
            if (names.contains(item)) kept << item;
        return kept;
    }
};

TEST_P(PanelButton, ListsTheCompanyDatabasesAndSelectsTheFirst) {
    // The checks use name() rather than the prefixes given here, and the "xemp" database is the
    // one expected to be left out of the list.
    testsupport::ScratchDatabase first("Emp"), second("empresa"), other("xemp");
    const QStringList ours = {QString::fromStdString(first.name()), QString::fromStdString(second.name()),
                              QString::fromStdString(other.name())};
    // Host and user stay at the window's defaults, which the checks below expect to be localhost
    // and root, with an empty password and no database chosen.
    connectWith(serverPort());

    const PanelUnderTest p = panel();
    EXPECT_TRUE(boxes.boxes.empty());
    // Upper-case E sorts first on the server; case is kept and "xemp" is not a company database.
    EXPECT_EQ(among(items(p.list), ours), QStringList({ours[0], ours[1]}));
    // Every listed item begins with "emp" once lower-cased, so the filter ignores case while the
    // list shows each name in its own case.
    for (const QString& item : items(p.list)) EXPECT_TRUE(item.toLower().startsWith(QStringLiteral("emp")));
    EXPECT_FALSE(items(p.list).contains(QStringLiteral("mysql")));
    EXPECT_EQ(p.list->currentIndex(), 0);
    EXPECT_EQ(p.list->currentText(), items(p.list).value(0));
    EXPECT_TRUE(p.connection->connected());
    EXPECT_FALSE(p.otherConnection->connected());
    EXPECT_EQ(p.connection->hostName(), "localhost");
    EXPECT_EQ(p.connection->user(), "root");
    EXPECT_EQ(p.connection->password(), "");
    EXPECT_EQ(p.connection->database(), "");
}

TEST_P(PanelButton, TypedUserAndPasswordAreTheOnesSent) {
    testsupport::SqlClient admin;
    // Adding the process id keeps the name unique per process, and the IF EXISTS drop clears a
    // user of that name left on the server.
    const std::string user = "operador_" + std::to_string(getpid());
    admin.exec("DROP USER IF EXISTS '" + user + "'@'127.0.0.1'");
    admin.exec("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'S3gredo!'");
    testsupport::ScratchDatabase company("emp_operador");
    // The grant covers only the scratch database, which lets the check below expect a list of
    // exactly one item.
    admin.exec("GRANT ALL ON `" + company.name() + "`.* TO '" + user + "'@'127.0.0.1'");

    const PanelUnderTest p = panel();
    typeInto(p.host, QStringLiteral("127.0.0.1"));
    typeInto(p.user, QString::fromStdString(user));
    connectWith(serverPort(), QStringLiteral("S3gredo!"));
    admin.exec("DROP USER '" + user + "'@'127.0.0.1'");

    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(p.connection->connected());
    // That user sees only the database it was granted.
    EXPECT_EQ(items(p.list), QStringList({QString::fromStdString(company.name())}));
}

TEST_P(PanelButton, RefusedLoginShowsTheBoxAndKeepsTheList) {
    testsupport::ScratchDatabase company("emp_mantida");
    connectWith(serverPort());
    const PanelUnderTest p = panel();
    // The list after a good login; the refused login below must leave it identical, including the
    // selection at index 0.
    const QStringList before = items(p.list);
    ASSERT_FALSE(before.isEmpty());

    // The same port with a wrong password; the expected message names 'root', so the user field
    // keeps its default.
    connectWith(serverPort(), QStringLiteral("errada"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Plain);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Conversor Paradox/Mysql"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(kBoxStart));
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("Access denied for user 'root'")))
        << boxes.boxes[0].text.toStdString();
    // Under the design's text, the server the panel's fields name.
    EXPECT_EQ(boxes.boxes[0].detail, QStringLiteral("Servidor: root@localhost:") + serverPort());
    EXPECT_EQ(items(p.list), before);
    EXPECT_EQ(p.list->currentIndex(), 0);
    EXPECT_FALSE(p.connection->connected());
}

TEST_P(PanelButton, UnreachablePortShowsTheBoxAndKeepsTheList) {
    testsupport::ScratchDatabase company("emp_mantida");
    connectWith(serverPort());
    const PanelUnderTest p = panel();
    // Choosing the last item lets the check at the end tell a kept choice apart from a reset to
    // index 0.
    p.list->setCurrentIndex(p.list->count() - 1);  // the operator's choice stays too
    const QStringList before = items(p.list);
    const int chosen = p.list->currentIndex();

    const QString nowhere = port(testsupport::unusedPort());
    connectWith(nowhere);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Plain);
    EXPECT_EQ(boxes.boxes[0].detail, QStringLiteral("Servidor: root@localhost:") + nowhere);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(kBoxStart));
    // Some server message must follow the fixed opening, even when nothing listens on the port.
    EXPECT_GT(boxes.boxes[0].text.size(), kBoxStart.size());
    EXPECT_EQ(items(p.list), before);
    EXPECT_EQ(p.list->currentIndex(), chosen);
    EXPECT_FALSE(p.connection->connected());
}

TEST_P(PanelButton, ServerWithoutCompanyDatabasesEmptiesTheList) {
    testsupport::ScratchDatabase company("emp_antes");
    connectWith(serverPort());
    const PanelUnderTest p = panel();
    ASSERT_GT(p.list->count(), 0);

    // A second server with no company databases: the login succeeds without a box, the list
    // empties (QComboBox reports index -1 when it is empty), and the connection moves to that
    // server's port.
    testsupport::ExtraServer extra;
    connectWith(port(extra.port()));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(p.list->count(), 0);
    EXPECT_EQ(p.list->currentIndex(), -1);
    EXPECT_TRUE(p.connection->connected());
    EXPECT_EQ(p.connection->port(), extra.port());
}

TEST_P(PanelButton, PortThatIsNoIntegerGoesToTheErrorReport) {
    testsupport::ScratchDatabase company("emp_mantida");
    connectWith(serverPort());
    const PanelUnderTest p = panel();
    const QStringList before = items(p.list);

    // A port that is not an integer gives an Error box, not the Plain connection box; the password
    // typed with it is checked below.
    connectWith(QStringLiteral("abc"), QStringLiteral("nova"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Conversor Paradox/Mysql"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_FALSE(p.connection->connected());
    EXPECT_EQ(p.connection->password(), "nova");  // stored before the port failed
    EXPECT_EQ(items(p.list), before);

    // The window is live again: the same button works with a good port.
    connectWith(serverPort());
    // Still one box: the press with a good port adds none, so the window answers again after the
    // Error box.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(p.connection->connected());
}

TEST_P(PanelButton, PortTextsAsTyped) {
    const PanelUnderTest p = panel();

    // A leading space is accepted, while the trailing space below is refused, and the refused text
    // is quoted with its space.
    connectWith(QStringLiteral(" ") + serverPort());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(p.connection->connected());

    connectWith(serverPort() + QStringLiteral(" "));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("'%1 ' is not a valid integer value.").arg(serverPort()));
    EXPECT_FALSE(p.connection->connected());

    // A "$" before upper-case hex digits is read as the port; for a server on 3306 the text is
    // "$CEA", since 12×256+14×16+10 = 3306.
    connectWith(QStringLiteral("$") + QString::number(testsupport::serverPort(), 16).toUpper());
    // Still the single box from the trailing-space case: the hex port adds none.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(p.connection->connected());
    EXPECT_EQ(p.connection->port(), testsupport::serverPort());
}

TEST_P(PanelButton, EnterInThePasswordFieldPressesConectar) {
    testsupport::ScratchDatabase company("emp_enter");
    const PanelUnderTest p = panel();
    typeInto(p.port, serverPort());
    typeInto(p.password, QString());
    // The spy is made before the key press so connectEnded cannot be missed, and the wait fails
    // the test if no login ends within kWorkerEnds.
    QSignalSpy ended(window.get(), &app::TfmMain::connectEnded);
    QTest::keyClick(p.password, Qt::Key_Return);
    ASSERT_TRUE(ended.wait(kWorkerEnds)) << "Enter started no login";
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(p.connection->connected());
    EXPECT_FALSE(p.otherConnection->connected());
    EXPECT_TRUE(items(p.list).contains(QString::fromStdString(company.name())));
}

// Each TEST_P runs once per panel, with "Source" or "Destination" as the name suffix.
INSTANTIATE_TEST_SUITE_P(Panels, PanelButton, ::testing::Values(Side::Source, Side::Destination),
                         [](const auto& info) { return info.param == Side::Source ? "Source" : "Destination"; });

// Both panels on one server: the source's list does not offer the destination's own database first,
// whichever panel connects first and whatever the destination's list was set to.
TEST_F(WindowTest, OnOneServerTheSourceSkipsTheDestinationsDatabase) {
    testsupport::ScratchDatabase first("emp_um"), second("emp_dois");
    struct Case {
        bool destinationFirst;
        int destinationChoice;  // -1: as its Conectar left it
        const char* sourceHost;  // the destination's is "localhost"
    };
    const QString port = QString::number(testsupport::serverPort());
    for (const Case& c : {Case{false, -1, "localhost"}, Case{true, -1, "localhost"},
                          Case{true, 1, "localhost"}, Case{false, -1, "127.0.0.1"}}) {
        SCOPED_TRACE(testing::Message() << c.destinationFirst << " " << c.destinationChoice << " " << c.sourceHost);
        // A fresh window for each case, so connections and lists from the previous case do not
        // carry over.
        window = std::make_unique<app::TfmMain>();
        window->show();
        typeInto(window->Edit2, QString::fromLatin1(c.sourceHost));
        typeInto(window->Edit6, port);
        typeInto(window->Edit8, port);
        // The source button is pressed before or after the destination's, as the case says; any
        // destination choice is made between the two presses.
        if (!c.destinationFirst) pressConnect(window->Button1);
        pressConnect(window->Button2);
        if (c.destinationChoice >= 0) window->ComboBox2->setCurrentIndex(c.destinationChoice);
        if (c.destinationFirst) pressConnect(window->Button1);
        ASSERT_TRUE(boxes.boxes.empty());
        ASSERT_GE(window->ComboBox1->count(), 2);
        // Other suites make and drop their databases on the same server meanwhile: only ours are
        // sure to be in both lists.
        const QStringList ours{QString::fromStdString(second.name()), QString::fromStdString(first.name())};
        const auto oursIn = [&](const QComboBox* list) {
            QStringList kept;
            for (const QString& item : items(list))
                if (ours.contains(item)) kept << item;
            return kept;
        };
        EXPECT_EQ(oursIn(window->ComboBox1), ours);
        EXPECT_EQ(oursIn(window->ComboBox2), ours);
        // The source's choice: the first of its list that is not the destination's.
        const QStringList sourceItems = items(window->ComboBox1);
        const QString destinationChoice = window->ComboBox2->currentText();
        // If the destination's current item heads the source list, the source should pick index 1,
        // otherwise index 0; for example, with the destination set to its item 1, the source keeps
        // 0.
        const qsizetype expected = sourceItems.indexOf(destinationChoice) == 0 ? 1 : 0;
        EXPECT_EQ(window->ComboBox1->currentIndex(), expected);
        EXPECT_NE(window->ComboBox1->currentText(), destinationChoice);
    }
}

// Panels on two servers keep the first of each list, even with the same name on both.
TEST_F(WindowTest, OnTwoServersTheSourceKeepsTheFirst) {
    // Upper case sorts first: the name heads the test server's list.
    const std::string name = "EMP0_igual_" + std::to_string(getpid());
    testsupport::ExtraServer extra;
    // The same database name is created on both servers; its upper-case start puts it at the head
    // of the test server's list.
    testsupport::SqlClient(extra.port()).exec("CREATE DATABASE " + name);
    testsupport::SqlClient main;
    main.exec("CREATE DATABASE " + name);
    typeInto(window->Edit8, QString::number(extra.port()));
    pressConnect(window->Button2);
    typeInto(window->Edit6, QString::number(testsupport::serverPort()));
    pressConnect(window->Button1);
    // The database is dropped from the main server once both panels have connected; the checks
    // below read only the lists the window already filled.
    main.exec("DROP DATABASE " + name);
    ASSERT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(window->ComboBox2->currentText(), QString::fromStdString(name));
    ASSERT_EQ(items(window->ComboBox1).value(0), QString::fromStdString(name));
    // The destination chose the same name, but on another server, so the source keeps its first
    // item.
    EXPECT_EQ(window->ComboBox1->currentIndex(), 0);
}

}  // namespace
