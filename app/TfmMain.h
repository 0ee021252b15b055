#pragma once
// The program's one window, fmMain: the two server panels, the delete option, the run log, the
// status line and the Convert button. It owns the database objects for the program's whole life
// and watches the conversion run as its RunObserver. The run and each panel's login work on
// threads of their own while the window goes on with its event loop: a timer takes what the run
// said from its session's relay, and each end is handled once its thread is done. Its controls
// are public, with their classes complete, so that tests can use them as an operator sees them.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <memory>
#include <string>

#include "app/DatabaseObjects.h"
#include "app/PictureButton.h"
#include "app/RunSession.h"
#include "app/StepStatus.h"
#include "app/WindowWorker.h"
#include "conversion/RunObserver.h"
#include "db/LinkLoan.h"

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
    // Starts the run and returns; runEnded() is emitted once it is over and its end handled.
    void btConverterClick();
    // The log's menu entry "Conferir com a origem": a verify of the chosen databases instead of a
    // run, started and ended as a run is, but its end shows what it found and keeps the window.
    void ConferirClick();

    // The window's own operations.
    void appendLogLine(const std::string& line);
    void appendToLastLogLine(const std::string& text);
    void setStatus(const std::string& text);
    void letPendingEventsRun();  // runs the window's pending events now (tests)
    void setConvertEnabled(bool enabled);
    // detail: what the box adds under the design's text (empty: nothing).
    void plainBox(const std::string& text, const std::string& detail = {});
    void infoBox(const std::string& text, const std::string& detail = {});
    void closeWindow();

    // conversion::RunObserver
    void logLine(const std::string& line) override { appendLogLine(line); }
    void appendToLastLine(const std::string& text) override { appendToLastLogLine(text); }
    void progress(const std::string& table, long long done, long long total) override;
    void inWork(const conversion::WorkInProgress& work) override;
    void tick() override;
    bool deleteBeforeCopy() override;
    void tableStarted(long long place, long long count) override;
    void stepStarted(const std::string& text) override;
    void stepEnded() override;
    void serverState(const std::string& state, long long seconds) override;

    DatabaseObjects& objects() { return objects_; }
    // The log's lines; a line break at the very end closes the last line rather than opening one.
    QStringList logLines() const;
    bool runInProgress() const { return session_ != nullptr; }
    bool connectInProgress() const { return connects_[0].thread || connects_[1].thread; }

signals:
    // The run's end has been handled: its box shown (or skipped while closing), its record kept.
    void runEnded();
    // A panel's login has ended and its list or box is updated.
    void connectEnded();

public:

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
    static constexpr QSize kClientSize{661, 326};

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
    void startFromOptionFiles();
    void setKeyboardOrder();
    void connectHandlers();
    // The log's context menu: its standard entries, and the verify's.
    void showLogMenu(const QPoint& position);
    bool verifyAllowed() const;
    // The Convert button's run, or a verify; each ends in endRun().
    void startRun(bool verify);
    // A verify's end: its box, and the window kept (unless closing was asked meanwhile).
    void endVerify(const conversion::VerifyResult& verify);
    void centreOnScreen();
    // One panel's login on a worker; its list and box are updated when it ends.
    struct PanelConnect {
        std::unique_ptr<db::LinkLoan> loan;  // the panel's link, the worker's while it logs in
        std::unique_ptr<WindowWorker> thread;
        std::vector<std::string> names;
        std::string refusal;  // the box's text for a login or listing that failed
        std::string server;   // "user@host:port" the login went to, for that box
    };
    void connectPanel(int panel, QLineEdit* host, QLineEdit* user, QLineEdit* password, QLineEdit* port,
                      QComboBox* databases, QPushButton* button, db::Connection& connection,
                      db::Query& listQuery, const std::string& side);
    // failure: what else the login threw, for the general error report.
    void endConnect(int panel, QComboBox* databases, QPushButton* button, std::exception_ptr failure);
    // At every beat of the run's timer: what the run said, the step's seconds, and its end.
    void watchRun();
    void endRun();
    // What must not change under a run: the panels, their lists and buttons, the delete option.
    void holdForRun(bool running);
    // Points the source's list away from the destination's database on the same server.
    void preselectSource();
    // The status line's text, after the table's place in the run.
    std::string placed(const std::string& text) const;
    void stopWorkers();

    DatabaseObjects objects_;
    StepStatus step_;

    // The run in progress (none between runs): its worker, stop request and record.
    std::unique_ptr<RunSession> session_;
    qsizetype firstLogLine_ = 0;
    bool closeAfterRun_ = false;  // the operator chose to stop the run and close the window
    std::string tablePlace_;  // "Tabela 37 de 300" while the run is at a table
    QTimer* runTimer_ = nullptr;  // watchRun() while the run goes on
    PanelConnect connects_[2];      // source, destination
};

}  // namespace app
