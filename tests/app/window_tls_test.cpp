// The window logs in as the command line does: the option files' password and TLS settings for the
// panel's side, a certificate checked against the files' CA, with no new control on the window.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "db/Connection.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"
#include "tests/support/TlsServer.h"

using windowtest::WindowTest;

namespace {

// HOME points at a folder of the test's own while it lives, so ~/.my.cnf is the test's.
class HomeFolder {
public:
    explicit HomeFolder(const std::string& folder) {
        if (const char* home = std::getenv("HOME")) saved_ = home;
        std::filesystem::create_directories(folder);
        setenv("HOME", folder.c_str(), 1);
    }
    ~HomeFolder() {
        if (saved_) setenv("HOME", saved_->c_str(), 1);
        else unsetenv("HOME");
    }

private:
    std::optional<std::string> saved_;
};

class WindowTls : public WindowTest {
protected:
    void writeMyCnf(const std::string& text) { files.write("home/.my.cnf", text); }

    // The source panel as the operator fills it: the password field left empty.
    void connectSource(const std::string& user) {
        typeInto(window->Edit2, QStringLiteral("127.0.0.1"));
        typeInto(window->Edit3, QString::fromStdString(user));
        typeInto(window->Edit4, QString());
        typeInto(window->Edit6, QString::number(tls.port));
        pressConnect(window->Button1);
    }

    const testsupport::TlsServer& tls = testsupport::tlsServer();
    testsupport::TempFolder files;
    HomeFolder homeFolder{files.path() + "/home"};
};

TEST_F(WindowTls, LogsInWithTheFilesPasswordAndCaOverVerifiedTls) {
    testsupport::ScratchDatabase company("emptls", tls.port);
    testsupport::SqlClient admin(tls.port);
    admin.exec("CREATE USER 'janela'@'127.0.0.1' IDENTIFIED BY 'S3gredo!'; GRANT ALL ON *.* TO 'janela'@'127.0.0.1'");
    writeMyCnf("[client]\nssl-mode=VERIFY_IDENTITY\n[conversor-source]\npassword=S3gredo!\nssl-ca=" + tls.caFile +
               "\n");
    connectSource("janela");

    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    EXPECT_TRUE(items(window->ComboBox1).contains(QString::fromStdString(company.name())));
    const db::Connection& connection = window->objects().ConexaoVelmora;
    ASSERT_TRUE(connection.encryption());
    EXPECT_EQ(connection.encryption()->protocol.substr(0, 4), "TLSv");
    // [client] gave the mode, the side's group the CA.
    EXPECT_EQ(connection.tls().mode, db::SslMode::VerifyIdentity);
}

TEST_F(WindowTls, ATypedPasswordWinsOverTheFilesOne) {
    testsupport::SqlClient admin(tls.port);
    admin.exec("CREATE USER 'digitada'@'127.0.0.1' IDENTIFIED BY 'S3gredo!';"
               "GRANT ALL ON *.* TO 'digitada'@'127.0.0.1'");
    writeMyCnf("[conversor-source]\npassword=S3gredo!\n");
    connectSource("digitada");
    ASSERT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(window->objects().ConexaoVelmora.connected());

    // The same panel with a password typed: the typed one is sent, and refused.
    typeInto(window->Edit4, QStringLiteral("errada"));
    pressConnect(window->Button1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("Access denied for user 'digitada'@'127.0.0.1' (using "
                                                            "password: YES)")))
        << boxes.boxes[0].text.toStdString();
    // The destination's panel does not read the source's group.
    typeInto(window->Edit1, QStringLiteral("127.0.0.1"));
    typeInto(window->Edit5, QStringLiteral("digitada"));
    typeInto(window->Edit7, QString());
    typeInto(window->Edit8, QString::number(tls.port));
    pressConnect(window->Button2);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.contains(QStringLiteral("(using password: NO)")))
        << boxes.boxes[1].text.toStdString();
}

TEST_F(WindowTls, AWrongCaShowsTheBoxWithTheVerificationMessage) {
    writeMyCnf("[conversor-source]\nssl-mode=VERIFY_CA\nssl-ca=" + tls.otherCaFile + "\n");
    connectSource("root");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString start = QStringLiteral(
        "Não foi possível conectar no servidor MySQL\rMensagem: Erro SQL: O certificado do servidor não pôde ser "
        "verificado (");
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(start)) << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(window->objects().ConexaoVelmora.connected());
}

TEST_F(WindowTls, WithoutOptionFilesThePanelPrefersTls) {
    connectSource("root");
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_TRUE(window->objects().ConexaoVelmora.encryption());
}

}  // namespace
