#include "app/TfmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>

#include "app/AppInfo.h"
#include "app/Application.h"
#include "app/Fonts.h"
#include "app/MessageBoxes.h"
#include "app/ServerStates.h"
#include "app/SystemLocale.h"
#include "app/WindowText.h"

namespace app {

TfmMain::TfmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fmMain"));
    setProgramClosing(false);
    setWindowTitle(windowCaption());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Verdana where it is installed; elsewhere the system's own font, and the fixed geometry keeps
    // the layout.
    setFont(withSystemFallback(QFont(QStringLiteral("Verdana"), 8)));

    createControls();
    setKeyboardOrder();
    connectHandlers();
    centreOnScreen();
    objects_.regional = systemRegionalSettings();
    runTimer_ = new QTimer(this);
    runTimer_->setInterval(10);
    connect(runTimer_, &QTimer::timeout, this, &TfmMain::watchRun);
    FormCreate();
}

TfmMain::~TfmMain() { stopWorkers(); }

void TfmMain::stopWorkers() {
    // The workers use the window's database objects: they end before the objects go.
    runTimer_->stop();
    session_.reset();  // asks the run to stop and waits for it
    for (PanelConnect& panel : connects_)
        if (panel.thread) panel.thread->wait();
}

void TfmMain::connectHandlers() {
    connect(Button1, &QPushButton::clicked, this, [this] { runHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runHandler([this] { Button2Click(); }); });
    connect(btConverter, &QPushButton::clicked, this, [this] { runHandler([this] { btConverterClick(); }); });
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &TfmMain::showLogMenu);
    // Enter in a password field presses its panel's Conectar (a disabled one stays unpressed).
    connect(Edit4, &QLineEdit::returnPressed, Button1, &QPushButton::click);
    connect(Edit7, &QLineEdit::returnPressed, Button2, &QPushButton::click);
}

void TfmMain::FormCreate() { lbstatus->setText(QString()); }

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

void TfmMain::inWork(const conversion::WorkInProgress& work) {
    setStatus(step_.line(conversion::workInProgressText(work)));
}

void TfmMain::tableStarted(long long place, long long count) {
    tablePlace_ = "Tabela " + std::to_string(place) + " de " + std::to_string(count);
    setStatus(step_.line(tablePlace_));
}

std::string TfmMain::placed(const std::string& text) const {
    return tablePlace_.empty() ? text : tablePlace_ + " - " + text;
}

// A run answers with the option it started with; between runs, the box as it is.
bool TfmMain::deleteBeforeCopy() { return session_ ? session_->record().deleteFirst : CheckBox1->isChecked(); }

void TfmMain::tick() {
    if (const auto text = step_.tick(StepStatus::Clock::now())) setStatus(*text);
}

void TfmMain::stepStarted(const std::string& text) {
    step_.start(placed(text), lbstatus->text().toStdString(), StepStatus::Clock::now());
}

void TfmMain::stepEnded() {
    if (const auto before = step_.end()) setStatus(*before);
}

void TfmMain::serverState(const std::string& state, long long seconds) {
    if (session_) session_->record().waits.note(tablePlace_, state, seconds);
    const std::string shown = sideStateInPortuguese(state);
    if (const auto text = step_.server(shown, seconds, lbstatus->text().toStdString())) setStatus(*text);
}

void TfmMain::setConvertEnabled(bool enabled) { btConverter->setEnabled(enabled); }

void TfmMain::plainBox(const std::string& text, const std::string& detail) {
    showBox(BoxKind::Plain, fromBytes(text), fromBytes(detail));
}

void TfmMain::infoBox(const std::string& text, const std::string& detail) {
    showBox(BoxKind::Information, fromBytes(text), fromBytes(detail));
}

void TfmMain::closeWindow() {
    // Boxes from here on close at once; the window itself goes with the next event processing.
    setProgramClosing(true);
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfmMain::changeEvent(QEvent* event) {
    // A run reads values with the settings it started with; a change waits for its end.
    if (event->type() == QEvent::LocaleChange && !session_) objects_.regional = systemRegionalSettings();
    QWidget::changeEvent(event);
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (session_) {
        // The window goes once the run is over; the operator is asked whether to stop it first.
        event->ignore();
        if (closeAfterRun_) return;
        const bool stop = askQuestion(session_->verifies() ? QStringLiteral("Interromper a conferência?")
                                                                : QStringLiteral("Interromper a conversão?"));
        if (!stop) return;
        if (!session_) {  // it ended while the question was open
            closeWindow();
            return;
        }
        closeAfterRun_ = true;
        setProgramClosing(true);
        session_->stop().request();
        return;
    }
    setProgramClosing(true);
    event->accept();
}

}  // namespace app
