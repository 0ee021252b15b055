// The Convert button's run, or the log menu's verify: its session started, watched from the
// window's timer, and its end shown and kept.

#include "app/TfmMain.h"

#include <chrono>
#include <exception>
#include <optional>

#include "app/Application.h"
#include "app/LockSourceTables.h"
#include "app/MessageBoxes.h"
#include "app/NetTimeout.h"
#include "app/RunArchive.h"
#include "app/RunSummary.h"
#include "app/ServerAddress.h"
#include "app/SystemLocale.h"
#include "app/VerifySummary.h"
#include "app/WindowText.h"

namespace app {

namespace {

// What the panel connected with, as the console's address would name it.
ServerAddress connectedSide(const db::Connection& connection, const std::string& database) {
    ServerAddress address{
        connection.user(), connection.hostName(), std::to_string(connection.port()), database, {}, {}};
    if (!connection.socket().empty()) address.options.socket = connection.socket();
    return address;
}

// "user@host:port/database" as the console's report writes it.
std::string connectedAddress(const db::Connection& connection, const std::string& database) {
    return addressText(connectedSide(connection, database));
}

// "user@host:port", the server a panel connected to, as a failure on it names it.
std::string connectedServer(const db::Connection& connection) { return serverText(connectedSide(connection, {})); }

// Keeps the run's log and report in the user's data folder; returns the log's line that says
// where. A place that cannot take them costs the record only: the run's outcome and the window
// stay as they are.
std::string keepRecord(const RunRecord& record, const QStringList& logLines) {
    try {
        return "Registro salvo em " + archiveRun(record, logLines).log.toStdString();
    } catch (const std::exception& failure) {
        qWarning("%s", failure.what());
        return std::string("Registro não salvo: ") + failure.what();
    }
}

}  // namespace

void TfmMain::holdForRun(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8,
                                                            ComboBox1, ComboBox2, Button1, Button2, CheckBox1})
        control->setEnabled(!running);
}

void TfmMain::btConverterClick() { startRun(false); }

void TfmMain::startRun(bool verify) {
    // A login in progress owns its connection until it ends.
    if (runInProgress() || connectInProgress()) return;
    if (!objects_.ConexaoPortaria.connected()) {
        plainBox("Conecte no banco de dados da Portaria!");
        return;
    }
    if (!objects_.ConexaoVelmora.connected()) {
        plainBox("Conecte no banco de dados do Velmora!");
        return;
    }

    const std::string destination = selectedDatabase(ComboBox2);
    const std::string source = selectedDatabase(ComboBox1);
    // The run takes the delete option as it is now, for all its tables; a verify deletes nothing.
    session_ = std::make_unique<RunSession>(connectedAddress(objects_.ConexaoVelmora, source),
                                            connectedAddress(objects_.ConexaoPortaria, destination),
                                            !verify && CheckBox1->isChecked());
    setConvertEnabled(false);
    holdForRun(true);
    tablePlace_.clear();
    firstLogLine_ = logLines().size();
    session_->begin();
    try {
        archiveRunStart(session_->record());
    } catch (const std::exception& failure) {
        qWarning("%s", failure.what());  // the record only: the run goes on
    }
    closeAfterRun_ = false;
    // The copy works on its own thread while the window goes on with its events; the log and the
    // counter stay with the window, which takes the run's news at every beat of its timer.
    conversion::CopyOptions options;
    if (const std::optional<unsigned> netTimeout = optionFilesNetTimeout())
        options.watch.silence = std::chrono::seconds(*netTimeout);
    options.lockSourceTables = optionFilesLockSourceTables();
    // As many tables at once as the option files say, else as the run chooses.
    options.jobs = optionFilesJobs().value_or(0);
    if (verify)
        session_->startVerify(objects_, destination, source, false, options);
    else
        session_->startCopy(objects_, destination, source, options);
    runTimer_->start();
}

void TfmMain::watchRun() {
    if (!session_) return;
    if (session_->deliver(*this)) endRun();
    else tick();
}

void TfmMain::endRun() {
    // Over and joined, all it said delivered, both links the window's again.
    runTimer_->stop();
    const std::string failure = session_->end(nullptr, connectedServer(objects_.ConexaoVelmora),
                                              connectedServer(objects_.ConexaoPortaria));
    RunRecord record = std::move(session_->record());
    session_.reset();
    // What protected each link, as the run's own logins left it.
    record.sourceTls = objects_.ConexaoVelmora.encryption();
    record.destinationTls = objects_.ConexaoPortaria.encryption();
    if (record.interrupted) appendLogLine(record.failure);
    if (record.succeeded && record.verify) appendLogLine(verifySummary(*record.verify));
    const std::string kept = keepRecord(record, logLines().mid(firstLogLine_));
    appendLogLine(kept);
    holdForRun(false);
    setConvertEnabled(true);
    if (record.succeeded && record.verify) {
        endVerify(*record.verify);
    } else if (record.succeeded) {
        // The window closes after the box, and its log with it: the box keeps what the run came to.
        infoBox("Fim da conversão! Obrigado por usar o Velmora!", runSummaryText(record.result) + "\n" + kept);
        closeWindow();
    } else {
        // a run that did not complete leaves the window usable: the operator may fix things and
        // convert again, with the system's settings of now
        objects_.regional = systemRegionalSettings();
        if (!failure.empty()) reportFailure(failure);
        if (closeAfterRun_) closeWindow();
    }
    emit runEnded();
}

}  // namespace app
