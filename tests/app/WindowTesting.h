#pragma once
// What the window suites share: one application object for the process, a recorder in place of the
// modal boxes, and a shown, active main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "app/TfmMain.h"
#include "tests/support/ScopedEnvironment.h"

// Texts in failure messages as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace windowtest {

inline app::Application& application() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static app::Application* instance = [] {
        auto* created = new app::Application(argc, argv);
        created->setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *instance;
}

// Takes the place of the modal boxes while it lives: records each box and returns as if the
// operator had pressed "OK"; a question is answered with `answer`.
class BoxRecorder : public app::BoxPresenter {
public:
    BoxRecorder() { app::setBoxPresenter(this); }
    ~BoxRecorder() override { app::setBoxPresenter(nullptr); }
    void present(const app::Box& box) override {
        boxes.push_back(box);
        if (onPresent) onPresent(box);
    }
    bool ask(const app::Box& box) override {
        present(box);
        return answer;
    }

    std::vector<app::Box> boxes;
    bool answer = false;
    std::function<void(const app::Box&)> onPresent;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each run from the window keeps its record in the user's data folder: here one of the
        // test's own, empty, and removed afterwards.
        ASSERT_TRUE(dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        // The panels' port is the sample server's, which the sample's scripts may have moved.
        qunsetenv("CONVERSOR_SAMPLE_PORT");
        // Nor do the MySQL clients' variables of the shell that runs the tests move them.
        for (const char* name : {"MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD"}) qunsetenv(name);
        application();
        window = std::make_unique<app::TfmMain>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override { window.reset(); }

    // The run's tables `n` at a time, as the operator's option file asks ([conversor] jobs=n in
    // ~/.my.cnf, a home of the test's own), for the window and for the program it starts alike.
    void tablesAtOnce(int n) {
        ASSERT_TRUE(home.isValid());
        QFile file(home.filePath(QStringLiteral(".my.cnf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[conversor]\njobs=" + QByteArray::number(n) + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        environment.set("HOME", QFile::encodeName(home.path()).constData());
    }

    // Replaces a field's text the way an operator does: select everything, type over it.
    static void typeInto(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // The run and the logins work on threads of their own: these wait, letting the window's events
    // run, until they are over (a generous bound: a slow machine, never a measure of speed).
    static constexpr int kWorkerEnds = 300000;
    void waitForRunEnd() {
        if (!window->runInProgress()) return;
        QSignalSpy ended(window.get(), &app::TfmMain::runEnded);
        ASSERT_TRUE(ended.wait(kWorkerEnds)) << "the run did not end";
    }
    void pressConnect(QPushButton* button) {
        QSignalSpy ended(window.get(), &app::TfmMain::connectEnded);
        QTest::mouseClick(button, Qt::LeftButton);
        if (!window->connectInProgress()) return;  // refused at once (a run in progress)
        ASSERT_TRUE(ended.wait(kWorkerEnds)) << "the login did not end";
    }

    // Connects both panels to the server at `port` and picks the two databases, as an operator does.
    void connectPanels(int port, const std::string& sourceDatabase, const std::string& destinationDatabase) {
        const QString typed = QString::number(port);
        typeInto(window->Edit6, typed);
        pressConnect(window->Button1);
        typeInto(window->Edit8, typed);
        pressConnect(window->Button2);
        choose(window->ComboBox1, sourceDatabase);
        choose(window->ComboBox2, destinationDatabase);
    }
    static void choose(QComboBox* list, const std::string& name) {
        const int index = list->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        list->setCurrentIndex(index);
    }

    static QStringList items(const QComboBox* list) {
        QStringList names;
        for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
        return names;
    }

    QTemporaryDir dataHome{QDir::tempPath() + QStringLiteral("/conversor-data-XXXXXX")};
    BoxRecorder boxes;
    std::unique_ptr<app::TfmMain> window;
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/conversor-home-XXXXXX")};
    testsupport::ScopedEnvironment environment;
};

}  // namespace windowtest
