#pragma once
// The fixture of the window's whole-job suites: a source and a destination on the test server, the
// operator's presses, and what the operator could change of a run.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/RunArchive.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"

namespace windowtest {

using testsupport::Row;

inline const QString kTitle = QStringLiteral("Conversor Paradox/Mysql");

class WindowConversion : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        source.sql().exec(R"(
            CREATE TABLE pontos (id INT, matricula INT, controle VARCHAR(1));
            INSERT INTO pontos VALUES (1, 10, ''), (2, 20, '*'), (3, 30, 'X');
            CREATE TABLE funcionarios (matricula INT, nome VARCHAR(30));
            INSERT INTO funcionarios VALUES (10, 'Zoë'), (20, 'João');)");
        destination.sql().exec(R"(
            CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(30));
            INSERT INTO funcionarios (matricula, nome) VALUES (99, 'antigo');
            CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1));)");
    }

    void connectPanels() { WindowTest::connectPanels(testsupport::serverPort(), source.name(), destination.name()); }

    // Presses Converter! and waits for the run it starts, if any, to end.
    void pressConvert() {
        QTest::mouseClick(window->btConverter, Qt::LeftButton);
        waitForRunEnd();
    }

    std::vector<Row> destinationRows(const std::string& select) { return destination.sql().rows(select); }

    // The path of the one .log the runs left in the data folder.
    static QString savedLog() {
        const QDir folder(app::runArchiveFolder());
        const QStringList logs = folder.entryList({QStringLiteral("*.log")}, QDir::Files);
        EXPECT_EQ(logs.size(), 1) << logs.join(' ').toStdString();
        return folder.filePath(logs.value(0));
    }

    // Does what the operator does once the copy has started (the window keeps its events while the
    // copy works on its thread).
    void duringTheRun(std::function<void()> action) {
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, window.get(), [this, poll, action] {
            if (!window->runInProgress()) return;
            poll->stop();
            action();
        });
        poll->start(0);
    }

    // What the operator could change of a run: both panels' fields, lists and buttons, the delete option.
    std::vector<QWidget*> runControls() const {
        return {window->Edit1,   window->Edit2,   window->Edit3,    window->Edit4,     window->Edit5,
                window->Edit6,   window->Edit7,   window->Edit8,    window->ComboBox1, window->ComboBox2,
                window->Button1, window->Button2, window->CheckBox1};
    }
    QStringList enabledControls() const {
        QStringList names;
        for (QWidget* control : runControls())
            if (control->isEnabled()) names << control->objectName();
        return names;
    }

    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
};

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

}  // namespace windowtest
