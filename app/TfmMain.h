#pragma once
// The program's one window, fmMain: the two server panels, the delete option, the run log, the
// status line and the Convert button. It owns the database objects for the program's whole life
// and watches the conversion run as its RunObserver. Its controls are public, with their classes
// complete, so that tests can use them as an operator sees them.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <string>

#include "app/DatabaseObjects.h"
#include "app/PictureButton.h"
#include "app/StepStatus.h"
#include "conversion/RunObserver.h"

namespace app {

class TfmMain : public QWidget, public conversion::RunObserver {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // Event handlers.
    void FormCreate();
    void Button1Click();      // source panel
    void Button2Click();      // destination panel
    void btConverterClick();

    // The window's own operations.
    void appendLogLine(const std::string& line);
    void appendToLastLogLine(const std::string& text);
    void setStatus(const std::string& text);
    void letPendingEventsRun();
    void setConvertEnabled(bool enabled);
    void plainBox(const std::string& text);
    void infoBox(const std::string& text);
    void closeWindow();

    // conversion::RunObserver
    void logLine(const std::string& line) override { appendLogLine(line); }
    void appendToLastLine(const std::string& text) override { appendToLastLogLine(text); }
    void progress(const std::string& table, long long done, long long total) override;
    void keepResponsive() override;
    bool deleteBeforeCopy() override;
    void stepStarted(const std::string& text) override;
    void stepEnded() override;
    void serverState(const std::string& state, long long seconds) override;

    DatabaseObjects& objects() { return objects_; }
    // The log's lines; a line break at the very end closes the last line rather than opening one.
    QStringList logLines() const;
    bool runInProgress() const { return runInProgress_; }

    // The controls, named as the program's design names them.
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;  // destination server ("Velmora Portaria")
    QGroupBox* GroupBox2 = nullptr;  // source server ("EmpVelm Atual")
    QGroupBox* GroupBox3 = nullptr;  // "Histórico"
    QLabel* Label1 = nullptr;        // Label1 to Label5: GroupBox1's rows
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;        // Label6 to Label10: GroupBox2's rows
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Edit1 = nullptr;      // destination host
    QLineEdit* Edit2 = nullptr;      // source host
    QLineEdit* Edit3 = nullptr;      // source user
    QLineEdit* Edit4 = nullptr;      // source password
    QLineEdit* Edit5 = nullptr;      // destination user
    QLineEdit* Edit6 = nullptr;      // source port
    QLineEdit* Edit7 = nullptr;      // destination password
    QLineEdit* Edit8 = nullptr;      // destination port
    QComboBox* ComboBox1 = nullptr;  // source databases
    QComboBox* ComboBox2 = nullptr;  // destination databases
    QPushButton* Button1 = nullptr;  // source "Conectar"
    QPushButton* Button2 = nullptr;  // destination "Conectar"
    QCheckBox* CheckBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    PictureButton* btConverter = nullptr;
    QLabel* lbstatus = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct PanelNames {
        const char* labels[5];
        const char* host;
        const char* user;
        const char* password;
        const char* port;
        const char* databases;
        const char* connectButton;
    };
    struct PanelControls {
        QLabel* labels[5];
        QLineEdit* host;
        QLineEdit* user;
        QLineEdit* password;
        QLineEdit* port;
        QComboBox* databases;
        QPushButton* connectButton;
    };

    void createControls();
    PanelControls createServerPanel(QGroupBox* panel, const PanelNames& names);
    void setKeyboardOrder();
    void connectHandlers();
    void centreOnScreen();
    void connectPanel(QLineEdit* host, QLineEdit* user, QLineEdit* password, QLineEdit* port,
                      QComboBox* databases, db::Connection& connection, db::Query& listQuery,
                      const std::string& side);

    DatabaseObjects objects_;
    bool runInProgress_ = false;
    StepStatus step_;
};

}  // namespace app
