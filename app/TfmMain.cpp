#include "app/TfmMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QtGlobal>
#include <array>
#include <chrono>
#include <exception>

#include "app/AppInfo.h"
#include "app/Application.h"
#include "app/Artwork.h"
#include "app/CommandLine.h"
#include "app/JsonReport.h"
#include "app/MessageBoxes.h"
#include "app/PictureButton.h"
#include "app/RunArchive.h"
#include "app/SystemLocale.h"
#include "app/WindowRelay.h"
#include "conversion/ConversionRun.h"
#include "conversion/RunResult.h"
#include "conversion/StopRequest.h"
#include "panels/ServerPanel.h"

namespace app {

namespace {

constexpr QSize kClientSize(661, 326);

QString fromBytes(const std::string& text) { return QString::fromStdString(text); }

// The database as the server named it, byte for byte, kept beside the text the list shows.
std::string selectedDatabase(const QComboBox* list) {
    if (list->currentIndex() < 0) return {};
    const QVariant bytes = list->currentData();
    return bytes.isValid() ? bytes.toByteArray().toStdString() : list->currentText().toStdString();
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The panels' port: the sample server's, 3309 unless it was started on another
// (CONVERSOR_SAMPLE_PORT, as scripts/run and scripts/sample-server take it).
QString defaultPort() {
    bool isNumber = false;
    const int port = qEnvironmentVariable("CONVERSOR_SAMPLE_PORT").toInt(&isNumber);
    return isNumber && port > 0 && port <= 65535 ? QString::number(port) : QStringLiteral("3309");
}

// "user@host:port/database" as the console's report writes it, from what the panel connected with.
std::string connectedAddress(const db::Connection& connection, const std::string& database) {
    return addressText({connection.user(), connection.hostName(), std::to_string(connection.port()), database, {}, {}});
}

// "user@host:port", the server a panel connected to, as a failure on it names it.
std::string connectedServer(const db::Connection& connection) {
    return serverText({connection.user(), connection.hostName(), std::to_string(connection.port()), {}, {}, {}});
}

// Whether two host names as typed name one machine: the same text, or this machine's loopback
// under either of its names.
bool sameHost(const std::string& one, const std::string& other) {
    const auto loopback = [](const std::string& host) {
        return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1";
    };
    return one == other || (loopback(one) && loopback(other));
}

std::string failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& escaped) {
        return escaped.what();
    } catch (...) {
        return "Erro desconhecido";
    }
}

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

TfmMain::TfmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fmMain"));
    setProgramClosing(false);
    setWindowTitle(windowCaption());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Verdana where it is installed; elsewhere the font system picks its nearest match and the
    // fixed geometry keeps the layout.
    setFont(QFont(QStringLiteral("Verdana"), 8));

    createControls();
    setKeyboardOrder();
    connectHandlers();
    centreOnScreen();
    objects_.regional = systemRegionalSettings();
    stepTicker_ = new QTimer(this);
    stepTicker_->setInterval(20);
    connect(stepTicker_, &QTimer::timeout, this, &TfmMain::keepResponsive);
    FormCreate();
}

TfmMain::~TfmMain() { stopWorkers(); }

void TfmMain::stopWorkers() {
    // The workers use the window's database objects: they end before the objects go.
    if (runThread_) {
        stop_->request();
        runThread_->wait();
    }
    for (PanelConnect& panel : connects_)
        if (panel.thread) panel.thread->wait();
}

void TfmMain::createControls() {
    Panel1 = place(new QFrame(this), "Panel1", 0, 0, 269, 326);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Image1 = place(new QLabel(Panel1), "Image1", 0, 0, 0, 0);
    Image1->setGeometry(Panel1->contentsRect());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // unscaled: what does not fit is cut off
    Image1->setPixmap(velmoraLogo());

    GroupBox2 = place(new QGroupBox(QStringLiteral("EmpVelm Atual"), this), "GroupBox2", 280, 1, 185, 165);
    const PanelControls source = createServerPanel(
        GroupBox2, {{"Label6", "Label7", "Label8", "Label9", "Label10"}, "Edit2", "Edit3", "Edit4", "Edit6",
                    "ComboBox1", "Button1"});
    GroupBox1 = place(new QGroupBox(QStringLiteral("Velmora Portaria"), this), "GroupBox1", 472, 1, 185, 165);
    const PanelControls destination = createServerPanel(
        GroupBox1, {{"Label1", "Label2", "Label3", "Label4", "Label5"}, "Edit1", "Edit5", "Edit7", "Edit8",
                    "ComboBox2", "Button2"});

    Label6 = source.labels[0], Label7 = source.labels[1], Label8 = source.labels[2];
    Label9 = source.labels[3], Label10 = source.labels[4];
    Edit2 = source.host, Edit3 = source.user, Edit4 = source.password, Edit6 = source.port;
    ComboBox1 = source.databases, Button1 = source.connectButton;
    Label1 = destination.labels[0], Label2 = destination.labels[1], Label3 = destination.labels[2];
    Label4 = destination.labels[3], Label5 = destination.labels[4];
    Edit1 = destination.host, Edit5 = destination.user, Edit7 = destination.password, Edit8 = destination.port;
    ComboBox2 = destination.databases, Button2 = destination.connectButton;
    startFromOptionFiles();

    CheckBox1 = place(new QCheckBox(QStringLiteral("Apagar dados ao importar"), this), "CheckBox1", 280, 170,
                      171, 17);

    GroupBox3 = place(new QGroupBox(QStringLiteral("Histórico"), this), "GroupBox3", 280, 190, 289, 119);
    Memo1 = place(new QPlainTextEdit(GroupBox3), "Memo1", 2, 12, 285, 105);
    Memo1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Text, QColor(54, 54, 54));
    Memo1->setPalette(memoColours);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);

    btConverter = place(new PictureButton(QStringLiteral("&Converter!"), convertArrow(), 10, 20, this),
                        "btConverter", 572, 200, 83, 107);
    QFont bold = btConverter->font();
    bold.setBold(true);
    btConverter->setFont(bold);
    btConverter->setFocusPolicy(Qt::NoFocus);  // Alt+C still works: it is a window-wide shortcut

    lbstatus = place(new QLabel(this), "lbstatus", 280, 309, kClientSize.width() - 280, 14);
}

// The host, user and port the option files give each side, as the MySQL tools would use them. Not
// when the sample's port was chosen: the panels then point at the sample server.
void TfmMain::startFromOptionFiles() {
    if (qEnvironmentVariableIsSet("CONVERSOR_SAMPLE_PORT")) return;
    const std::pair<const char*, std::array<QLineEdit*, 3>> sides[] = {{"source", {Edit2, Edit3, Edit6}},
                                                                       {"destination", {Edit1, Edit5, Edit8}}};
    for (const auto& [side, fields] : sides) {
        const auto& [host, user, port] = fields;
        const panels::ServerFields start = panels::startingFields(
            {host->text().toStdString(), user->text().toStdString(), "", port->text().toStdString()}, side);
        host->setText(QString::fromStdString(start.host));
        user->setText(QString::fromStdString(start.user));
        port->setText(QString::fromStdString(start.port));
        for (QLineEdit* field : fields) field->setCursorPosition(0);
    }
}

TfmMain::PanelControls TfmMain::createServerPanel(QGroupBox* panel, const PanelNames& names) {
    static const char* const captions[5] = {"Host", "User", "Password", "Port", "Database"};
    PanelControls controls{};
    for (int row = 0; row < 5; ++row) {
        // Right-aligned at 60, level with the row's field.
        QLabel* label = place(new QLabel(QString::fromLatin1(captions[row]), panel), names.labels[row], 0,
                              16 + 24 * row, 60, 21);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        controls.labels[row] = label;
    }
    controls.host = place(new QLineEdit(QStringLiteral("localhost"), panel), names.host, 64, 16, 100, 21);
    controls.user = place(new QLineEdit(QStringLiteral("root"), panel), names.user, 64, 40, 100, 21);
    controls.password = place(new QLineEdit(panel), names.password, 64, 64, 100, 21);
    controls.password->setEchoMode(QLineEdit::Password);
    // Each character shows as "*", whatever mask character the platform prefers.
    controls.password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    controls.port = place(new QLineEdit(defaultPort(), panel), names.port, 64, 88, 100, 21);
    controls.databases = place(new QComboBox(panel), names.databases, 64, 112, 100, 21);
    controls.databases->setEditable(false);
    controls.connectButton =
        place(new QPushButton(QStringLiteral("Conectar"), panel), names.connectButton, 64, 136, 89, 25);
    for (QLineEdit* field : {controls.host, controls.user, controls.password, controls.port})
        field->setCursorPosition(0);
    return controls;
}

void TfmMain::setKeyboardOrder() {
    QWidget* const order[] = {Memo1, Edit2, Edit3, Edit4, Edit6,   Button1,   ComboBox1,
                              Edit1, Edit5, Edit7, Edit8, Button2, ComboBox2, CheckBox1};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // The first in the order has the focus when the window opens.
    Memo1->setFocus();
}

void TfmMain::connectHandlers() {
    connect(Button1, &QPushButton::clicked, this, [this] { runHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runHandler([this] { Button2Click(); }); });
    connect(btConverter, &QPushButton::clicked, this, [this] { runHandler([this] { btConverterClick(); }); });
    // Enter in a password field presses its panel's Conectar (a disabled one stays unpressed).
    connect(Edit4, &QLineEdit::returnPressed, Button1, &QPushButton::click);
    connect(Edit7, &QLineEdit::returnPressed, Button2, &QPushButton::click);
}

void TfmMain::centreOnScreen() {
    if (QScreen* s = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

void TfmMain::FormCreate() { lbstatus->setText(QString()); }

void TfmMain::Button1Click() {
    connectPanel(0, Edit2, Edit3, Edit4, Edit6, ComboBox1, Button1, objects_.ConexaoVelmora, objects_.tbParadox,
                 "source");
}

void TfmMain::Button2Click() {
    connectPanel(1, Edit1, Edit5, Edit7, Edit8, ComboBox2, Button2, objects_.ConexaoPortaria, objects_.qySQL,
                 "destination");
}

void TfmMain::connectPanel(int panel, QLineEdit* host, QLineEdit* user, QLineEdit* password, QLineEdit* port,
                           QComboBox* databases, QPushButton* button, db::Connection& connection,
                           db::Query& listQuery, const std::string& side) {
    // The run works on these connections; pulling one from under it would spoil the copy.
    if (runInProgress_ || connects_[panel].thread) return;
    panels::ServerFields fields;
    try {
        // The option files the MySQL tools read give a stored password and the TLS settings.
        const panels::ServerFields typed{host->text().toStdString(), user->text().toStdString(),
                                         password->text().toStdString(), port->text().toStdString()};
        fields = panels::withOptionFiles(typed, side);
    } catch (const panels::ConnectFailure& failure) {
        plainBox(panels::connectFailureText(failure.what()));
        return;
    }
    // The login may wait for the server up to its timeout: the window goes on painting meanwhile,
    // and the connection is the worker's until it ends.
    PanelConnect& work = connects_[panel];
    work.names.clear();
    work.refusal.clear();
    work.failure = nullptr;
    // The panel's link is the worker's until the login ends.
    work.connection = &connection;
    connection.handOver();
    work.thread = std::make_unique<WindowWorker>(this, [&work, &connection, &listQuery, fields] {
        connection.adopt();
        try {
            work.names = panels::connectServerPanel(connection, listQuery, fields);
        } catch (const panels::ConnectFailure& failure) {
            work.refusal = panels::connectFailureText(failure.what());
        } catch (...) {
            work.failure = std::current_exception();
        }
        connection.handOver();
    }, [this, panel, databases, button] { endConnect(panel, databases, button); });
    button->setEnabled(false);
}

void TfmMain::endConnect(int panel, QComboBox* databases, QPushButton* button) {
    PanelConnect& work = connects_[panel];
    // Over and joined: the worker goes once its own call has returned.
    work.thread.release()->deleteLater();
    work.connection->adopt();
    button->setEnabled(true);
    if (work.failure) {
        reportFailure(failureMessage(work.failure));
    } else if (!work.refusal.empty()) {
        // the list keeps what it held: only a successful listing replaces it
        plainBox(work.refusal);
    } else {
        databases->clear();
        for (const std::string& name : work.names)
            databases->addItem(fromBytes(name), QByteArray::fromStdString(name));
        databases->setCurrentIndex(databases->count() > 0 ? 0 : -1);
        preselectSource();
    }
    emit connectEnded();
}

void TfmMain::preselectSource() {
    const db::Connection& source = objects_.ConexaoVelmora;
    const db::Connection& destination = objects_.ConexaoPortaria;
    if (!source.connected() || !destination.connected() || !sameHost(source.hostName(), destination.hostName()) ||
        source.port() != destination.port())
        return;
    // One server: copying a database onto itself is never what is meant.
    const std::string chosen = selectedDatabase(ComboBox2);
    if (chosen.empty() || selectedDatabase(ComboBox1) != chosen) return;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (ComboBox1->itemData(i).toByteArray().toStdString() != chosen) {
            ComboBox1->setCurrentIndex(i);
            return;
        }
    }
}

void TfmMain::holdForRun(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8,
                                                            ComboBox1, ComboBox2, Button1, Button2, CheckBox1})
        control->setEnabled(!running);
}

void TfmMain::btConverterClick() {
    // A login in progress owns its connection until it ends.
    if (runInProgress_ || connectInProgress()) return;
    if (!objects_.ConexaoPortaria.connected()) {
        plainBox("Conecte no banco de dados da Portaria!");
        return;
    }
    if (!objects_.ConexaoVelmora.connected()) {
        plainBox("Conecte no banco de dados do Velmora!");
        return;
    }

    runInProgress_ = true;
    setConvertEnabled(false);
    holdForRun(true);
    tablePlace_.clear();
    const std::string destination = selectedDatabase(ComboBox2);
    const std::string source = selectedDatabase(ComboBox1);
    record_ = RunRecord{};
    record_.source = connectedAddress(objects_.ConexaoVelmora, source);
    record_.destination = connectedAddress(objects_.ConexaoPortaria, destination);
    record_.deleteFirst = CheckBox1->isChecked();
    firstLogLine_ = logLines().size();
    record_.started = QDateTime::currentDateTimeUtc();
    try {
        archiveRunStart(record_);
    } catch (const std::exception& failure) {
        qWarning("%s", failure.what());  // the record only: the run goes on
    }
    closeAfterRun_ = false;
    runFailure_ = nullptr;
    stop_ = std::make_unique<conversion::StopRequest>();
    // The run takes the delete option as it is now, for all its tables.
    relay_ = std::make_unique<WindowRelay>(*this, record_.deleteFirst);
    // The copy works on its own thread while the window goes on with its events; the log, the
    // counter and the delete option stay with the window.
    // Both links are the run's until it ends.
    objects_.ConexaoPortaria.handOver();
    objects_.ConexaoVelmora.handOver();
    const std::optional<unsigned> netTimeout = optionFilesNetTimeout();
    runThread_ = std::make_unique<WindowWorker>(this, [this, destination, source, netTimeout] {
        objects_.ConexaoPortaria.adopt();
        objects_.ConexaoVelmora.adopt();
        try {
            conversion::CopyOptions options;
            options.stop = stop_.get();
            if (netTimeout) options.watch.silence = std::chrono::seconds(*netTimeout);
            conversion::runStoppable(*stop_, record_.result, [&] {
                conversion::runConversion(objects_.ConexaoPortaria, objects_.ConexaoVelmora, objects_.regional, *relay_,
                                          destination, source, record_.result, options);
            });
        } catch (...) {
            runFailure_ = std::current_exception();
        }
        objects_.ConexaoPortaria.handOver();
        objects_.ConexaoVelmora.handOver();
    }, [this] { endRun(); }, [this] { relay_->deliver(); });
    stepTicker_->start();
}

void TfmMain::endRun() {
    // Over and joined: what the run said last, then the worker goes once its own call has returned.
    relay_->deliver();
    runThread_.release()->deleteLater();
    objects_.ConexaoPortaria.adopt();
    objects_.ConexaoVelmora.adopt();
    relay_.reset();
    stepTicker_->stop();
    RunRecord record = std::move(record_);
    record.finished = QDateTime::currentDateTimeUtc();
    // What protected each link, as the run's own logins left it.
    record.sourceTls = objects_.ConexaoVelmora.encryption();
    record.destinationTls = objects_.ConexaoPortaria.encryption();
    runInProgress_ = false;
    std::string failure;
    if (runFailure_) {
        try {
            std::rethrow_exception(runFailure_);
        } catch (const conversion::RunStopped& stopped) {
            record.interrupted = true;
            record.failure = stopped.what();
            appendLogLine(stopped.what());
        } catch (const std::exception& escaped) {
            failure = runFailureMessage(escaped, connectedServer(objects_.ConexaoVelmora),
                                        connectedServer(objects_.ConexaoPortaria));
            record.failure = errorReportText(failure).toStdString();
        } catch (...) {
            failure = failureMessage(std::current_exception());
            record.failure = errorReportText(failure).toStdString();
        }
    } else {
        record.succeeded = true;
    }
    appendLogLine(keepRecord(record, logLines().mid(firstLogLine_)));
    holdForRun(false);
    setConvertEnabled(true);
    if (record.succeeded) {
        infoBox("Fim da conversão! Obrigado por usar o Velmora!");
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

void TfmMain::appendLogLine(const std::string& line) {
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    // Text the operator typed after the last line break is a line of its own.
    if (!cursor.block().text().isEmpty()) cursor.insertBlock();
    cursor.insertText(fromBytes(line));
    cursor.insertBlock();
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}

void TfmMain::appendToLastLogLine(const std::string& text) {
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    // Lines end with a line break: the last line is the one before it.
    if (cursor.block().text().isEmpty() && cursor.block().previous().isValid())
        cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.insertText(fromBytes(text));
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}

QStringList TfmMain::logLines() const {
    const QString text = Memo1->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

void TfmMain::setStatus(const std::string& text) {
    lbstatus->setText(fromBytes(text));
    // The line is as wide as the window leaves it: what it cuts off, its tip shows.
    lbstatus->setToolTip(lbstatus->text());
}

void TfmMain::letPendingEventsRun() { QCoreApplication::processEvents(); }

void TfmMain::progress(const std::string&, long long done, long long total) {
    setStatus(step_.line(placed("Registro: " + std::to_string(done) + "/" + std::to_string(total))));
}

void TfmMain::tableStarted(long long place, long long count) {
    tablePlace_ = "Tabela " + std::to_string(place) + " de " + std::to_string(count);
    setStatus(step_.line(tablePlace_));
}

std::string TfmMain::placed(const std::string& text) const {
    return tablePlace_.empty() ? text : tablePlace_ + " - " + text;
}

// A run answers with the option it started with; between runs, the box as it is.
bool TfmMain::deleteBeforeCopy() { return runInProgress_ ? record_.deleteFirst : CheckBox1->isChecked(); }

void TfmMain::keepResponsive() {
    if (const auto text = step_.tick(StepStatus::Clock::now())) setStatus(*text);
}

void TfmMain::stepStarted(const std::string& text) {
    step_.start(placed(text), lbstatus->text().toStdString(), StepStatus::Clock::now());
}

void TfmMain::stepEnded() {
    if (const auto before = step_.end()) setStatus(*before);
}

void TfmMain::serverState(const std::string& state, long long seconds) {
    if (const auto text = step_.server(state, seconds, lbstatus->text().toStdString())) setStatus(*text);
}

void TfmMain::setConvertEnabled(bool enabled) { btConverter->setEnabled(enabled); }

void TfmMain::plainBox(const std::string& text) { showBox(BoxKind::Plain, fromBytes(text)); }

void TfmMain::infoBox(const std::string& text) { showBox(BoxKind::Information, fromBytes(text)); }

void TfmMain::closeWindow() {
    // Boxes from here on close at once; the window itself goes with the next event processing.
    setProgramClosing(true);
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfmMain::changeEvent(QEvent* event) {
    // A run reads values with the settings it started with; a change waits for its end.
    if (event->type() == QEvent::LocaleChange && !runInProgress_) objects_.regional = systemRegionalSettings();
    QWidget::changeEvent(event);
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (runInProgress_) {
        // The window goes once the run is over; the operator is asked whether to stop it first.
        event->ignore();
        if (closeAfterRun_) return;
        const bool stop = askQuestion(QStringLiteral("Interromper a conversão?"));
        if (!stop) return;
        if (!runInProgress_) {  // it ended while the question was open
            closeWindow();
            return;
        }
        closeAfterRun_ = true;
        setProgramClosing(true);
        stop_->request();
        return;
    }
    setProgramClosing(true);
    event->accept();
}

}  // namespace app
