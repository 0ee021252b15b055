// What the panels and the conversion ask of the window: the log, the status line, the event pump,
// the Convert switch, the boxes, the general error report and closing.

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "db/Error.h"
#include "tests/app/WindowTesting.h"

using windowtest::BoxRecorder;
using windowtest::WindowTest;

namespace {

// appendLogLine always starts a new line, even for an empty string, and appendToLastLogLine
// extends the current last line. logLines returns the lines without terminators, while Memo1's
// text ends every line with a newline, the last one included.
TEST_F(WindowTest, LogLinesAndAppendsToTheLastLine) {
    window->appendLogLine("");
    window->appendLogLine("");
    window->appendLogLine("IMPORTANDO EMPVELM001");
    window->appendLogLine("Iniciando importação");
    window->appendLogLine("");
    window->appendLogLine("Tabela: pessoas");
    window->appendToLastLogLine(" OK!");
    window->appendLogLine("Tabela: turnos2 - NÃO ENCONTRADA ");

    EXPECT_EQ(window->logLines(),
              QStringList({"", "", "IMPORTANDO EMPVELM001", "Iniciando importação", "", "Tabela: pessoas OK!",
                           "Tabela: turnos2 - NÃO ENCONTRADA "}));
    EXPECT_EQ(window->Memo1->toPlainText(), QStringLiteral("\n\nIMPORTANDO EMPVELM001\nIniciando importação\n\n"
                                                           "Tabela: pessoas OK!\nTabela: turnos2 - NÃO ENCONTRADA \n"));
}

// With no lines yet, appendToLastLogLine creates the first line, and a second call extends it.
// appendLogLine then starts a separate line.
TEST_F(WindowTest, AppendingToTheLastLineOfAnEmptyLogStartsIt) {
    window->appendToLastLogLine("abc");
    window->appendToLastLogLine("def");
    EXPECT_EQ(window->logLines(), QStringList({"abcdef"}));
    window->appendLogLine("x");
    EXPECT_EQ(window->logLines(), QStringList({"abcdef", "x"}));
}

// Text the operator types after the last newline counts as a line of its own. The next appended
// line goes after it instead of joining it.
TEST_F(WindowTest, LoggingGoesOnAfterWhatTheOperatorTypedOrCleared) {
    window->appendLogLine("primeira");
    QTest::keyClicks(window->Memo1, "nota");  // typed after the last line break
    window->appendLogLine("segunda");
    EXPECT_EQ(window->logLines(), QStringList({"primeira", "nota", "segunda"}));

    // Select-all followed by Delete empties the log. Logging must then restart from that empty
    // state, with appendToLastLogLine extending the newly added line.
    window->Memo1->setFocus();
    QTest::keyClick(window->Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->Memo1, Qt::Key_Delete);
    EXPECT_TRUE(window->logLines().isEmpty());
    window->appendLogLine("terceira");
    window->appendToLastLogLine(" OK!");
    EXPECT_EQ(window->logLines(), QStringList({"terceira OK!"}));
}

// After 200 lines the vertical bar must sit at its maximum. That maximum must be above zero, so a
// log too short to scroll cannot pass the check. processEvents lets the scroll update apply before
// the bar is read.
TEST_F(WindowTest, LogKeepsItsLastLineInView) {
    for (int i = 0; i < 200; ++i) window->appendLogLine("Tabela: t" + std::to_string(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Memo1->verticalScrollBar()->value(), window->Memo1->verticalScrollBar()->maximum());
    EXPECT_GT(window->Memo1->verticalScrollBar()->maximum(), 0);

    // A line wider than the log is kept whole and scrolls sideways; the next line brings the view
    // back to the lines' start.
    const std::string wide = "Tabela: " + std::string(300, 'x');
    // A 308-character line is appended and then extended. Memo1 never wraps, so the line scrolls
    // sideways, and the view must follow to its end, where " OK!" is.
    window->appendLogLine(wide);
    window->appendToLastLogLine(" OK!");
    QCoreApplication::processEvents();
    QScrollBar* sideways = window->Memo1->horizontalScrollBar();
    EXPECT_TRUE(sideways->isVisible());
    EXPECT_GT(sideways->maximum(), 0);
    EXPECT_EQ(sideways->value(), sideways->maximum());  // the "OK!" in view
    EXPECT_EQ(window->logLines().last(), QString::fromStdString(wide + " OK!"));
    // The next new line returns the horizontal bar to 0 while the vertical bar stays at the
    // bottom.
    window->appendLogLine("Tabela: y");
    QCoreApplication::processEvents();
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_EQ(window->Memo1->verticalScrollBar()->value(), window->Memo1->verticalScrollBar()->maximum());
}

// setStatus mirrors the text into the label's tooltip. An empty string clears the label.
TEST_F(WindowTest, StatusLineShowsWhatItIsGiven) {
    window->setStatus("Registro: 7/120");
    EXPECT_EQ(window->lbstatus->text(), QStringLiteral("Registro: 7/120"));
    EXPECT_EQ(window->lbstatus->toolTip(), QStringLiteral("Registro: 7/120"));
    window->setStatus("");
    EXPECT_EQ(window->lbstatus->text(), QString());
}

// deleteBeforeCopy reflects the check box's state at each call: a click checks the box and Space
// unchecks it again.
TEST_F(WindowTest, DeleteOptionIsReadAtTheMomentItIsAsked) {
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    EXPECT_TRUE(window->deleteBeforeCopy());
    QTest::keyClick(window->CheckBox1, Qt::Key_Space);
    EXPECT_FALSE(window->deleteBeforeCopy());
}

// letPendingEventsRun must run a zero-delay timer that is already queued. It must also return
// without blocking: the 60-second timer stays unfired, which would not hold if the call waited for
// further events.
TEST_F(WindowTest, PendingEventsRunWithoutWaiting) {
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&] { ran = true; });
    window->letPendingEventsRun();
    EXPECT_TRUE(ran);

    // Due far in the future: a call that waited for the next event would wait for it.
    bool laterRan = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] { laterRan = true; });
    later.start(60000);
    window->letPendingEventsRun();
    EXPECT_FALSE(laterRan);
}

// The recorder keeps each box's kind, caption and text in call order. Plain boxes use the
// application name as caption, and information boxes use "Informação".
TEST_F(WindowTest, PlainAndInformationBoxes) {
    window->plainBox("Conecte no banco de dados do Velmora!");
    window->infoBox("Fim da conversão! Obrigado por usar o Velmora!");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Plain);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Conversor Paradox/Mysql"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Conecte no banco de dados do Velmora!"));
    EXPECT_EQ(boxes.boxes[1].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[1].caption, QStringLiteral("Informação"));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));
}

// One message case: a name for test output, the raw message, and the text the report should show.
struct ReportCase {
    const char* name;
    std::string message;
    QString shown;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ReportCase& reportCase, std::ostream* out) { *out << reportCase.name; }

class ErrorReportText : public ::testing::TestWithParam<ReportCase> {};

// errorReportText appends "." only when the last character's code is above that of ".". A blank,
// "-", ")" and "." itself sit at or below it, so they get nothing. "/", digits and letters,
// accented ones included, sit above it. An empty message stays empty.
TEST_P(ErrorReportText, AddsAFullStopOnlyAfterACharacterAboveIt) {
    EXPECT_EQ(app::errorReportText(GetParam().message), GetParam().shown);
}

// The name generator suffixes each generated test with its case name, such as EndsInSlash.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorReportText,
    ::testing::Values(ReportCase{"Empty", "", ""},
                      ReportCase{"EndsInFullStop", "Erro SQL: tabela cheia.", "Erro SQL: tabela cheia."},
                      ReportCase{"EndsInLetter", "'abc' is not a valid integer value",
                                 "'abc' is not a valid integer value."},
                      ReportCase{"EndsInDigit", "Erro SQL: erro 1045", "Erro SQL: erro 1045."},
                      ReportCase{"EndsInClosingParenthesis", "Can't connect to server on '127.0.0.1' (111)",
                                 "Can't connect to server on '127.0.0.1' (111)"},
                      ReportCase{"EndsInBlank", "falhou ", "falhou "},
                      ReportCase{"EndsInHyphen", "falhou -", "falhou -"},
                      ReportCase{"EndsInSlash", "caminho /", "caminho /."},  // "/" comes right after "."
                      ReportCase{"EndsInAccentedLetter", "Não foi possível: ação", "Não foi possível: ação."}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure leaving a handler: a stop box with the title and the message, and the program goes on.
TEST_F(WindowTest, FailureLeavingAnEventHandlerIsReportedAndTheWindowStaysLive) {
    // The lambda throws from inside the event loop, and the 50 ms wait gives the timer time to
    // fire. One Error box is expected, captioned with the application name, with a full stop added
    // after the final "t".
    QTimer::singleShot(0, window.get(), [] { throw db::Error("Erro SQL: Table 'x.y' doesn't exist"); });
    QTest::qWait(50);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Conversor Paradox/Mysql"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Erro SQL: Table 'x.y' doesn't exist."));

    // Still answering: a click reaches the Convert handler.
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    // A click still reaches the Convert handler afterwards, so the exception left the event loop
    // working.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Conecte no banco de dados da Portaria!"));
}

// A QObject whose handler throws for QEvent::User and passes every other event to the base class.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("falha no evento");
        return QObject::event(event);
    }
};

// sendEvent delivers synchronously. The exception must be caught during delivery and reported as
// an Error box with a full stop added, and the send returns false.
TEST_F(WindowTest, FailureLeavingAnyEventGoesToTheReport) {
    ThrowingObject target;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("falha no evento."));
}

// closeWindow only schedules the close: the window is still visible right after the call and
// hidden once pending events have run.
TEST_F(WindowTest, CloseTakesEffectAtTheNextEventProcessing) {
    window->closeWindow();
    EXPECT_TRUE(window->isVisible());
    window->letPendingEventsRun();
    EXPECT_FALSE(window->isVisible());
}

// Once a close has been requested, infoBox and plainBox return without recording anything.
TEST_F(WindowTest, BoxesAfterACloseRequestDoNotWait) {
    window->closeWindow();
    window->infoBox("Fim da conversão! Obrigado por usar o Velmora!");
    window->plainBox("depois");
    EXPECT_TRUE(boxes.boxes.empty());
}

// Closing the window through QWidget::close stops later boxes the same way closeWindow does.
TEST_F(WindowTest, OperatorClosingTheWindowAlsoStopsBoxesWaiting) {
    window->close();
    EXPECT_FALSE(window->isVisible());
    window->plainBox("depois");
    EXPECT_TRUE(boxes.boxes.empty());
}

// The no-box state is tied to the closed window. A new TfmMain put in its place shows boxes again.
TEST_F(WindowTest, ANewWindowShowsBoxesAgain) {
    window->closeWindow();
    window = std::make_unique<app::TfmMain>();
    window->plainBox("nova");
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// The real modal boxes, read and dismissed from a timer as an operator would.
struct ModalCase {
    const char* name;
    app::BoxKind kind;
    // The key that dismisses the box, stored as an int and cast to Qt::Key when it is pressed.
    int key;
    QString caption;
    QMessageBox::Icon icon;
};

void PrintTo(const ModalCase& modalCase, std::ostream* out) { *out << modalCase.name; }

// Joins the window fixture with a parameter, so each modal case runs with its own fixture
// instance.
class ModalBoxes : public WindowTest, public ::testing::WithParamInterface<ModalCase> {};

// What the watcher saw in the box: caption, text, icon, button labels, the box's centre offset
// from the screen's available area, and whether it had to force the box shut.
struct SeenBox {
    bool seen = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QPoint centreOffset;
    bool forcedClosed = false;
};

// Watches for the modal box, notes what it shows and presses the key; closes it by force (and says
// so) if the key did not, so a broken box never hangs the run.
std::unique_ptr<QTimer> dismissWithKey(SeenBox& seen, int key) {
    // The timer ticks every 20 ms. On the first tick that finds a visible modal message box, it
    // records the box and presses the key. If a box is still open on a later tick, the key failed,
    // so done(0) closes it and the timer stops. The lambda holds a raw timer pointer, and seen
    // must outlive the returned timer.
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [timer = timer.get(), &seen, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before the box opens, or after it has closed, do nothing.
        if (!box || !box->isVisible()) return;
        if (!seen.seen) {
            seen.seen = true;
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
            seen.centreOffset = box->geometry().center() - box->screen()->availableGeometry().center();
            QTest::keyClick(box, static_cast<Qt::Key>(key));
            return;
        }
        seen.forcedClosed = true;
        box->done(0);
        timer->stop();
    });
    // The timer is started before the box is shown, and the box's own modal loop keeps it ticking
    // while the calling code waits.
    timer->start(20);
    return timer;
}

TEST_P(ModalBoxes, ShowTitleIconTextAndOneOkThatEnterAndEscPress) {
    // nullptr switches to the real modal boxes. Each call below blocks until the watcher dismisses
    // the box, and then the recorder is put back for the fixture.
    app::setBoxPresenter(nullptr);  // the real boxes
    SeenBox seen;
    const auto watcher = dismissWithKey(seen, GetParam().key);
    switch (GetParam().kind) {
    case app::BoxKind::Plain: window->plainBox("Não foi possível conectar no servidor MySQL\rMensagem: x"); break;
    case app::BoxKind::Information: window->infoBox("Não foi possível conectar no servidor MySQL\rMensagem: x"); break;
    case app::BoxKind::Error: app::reportFailure("Não foi possível conectar no servidor MySQL\rMensagem: x"); break;
    // The Question kind has two buttons and is left out of this table.
    case app::BoxKind::Question: break;  // two buttons: not a case of this table
    }
    app::setBoxPresenter(&boxes);

    ASSERT_TRUE(seen.seen);
    EXPECT_FALSE(seen.forcedClosed) << "the key did not close the box";
    EXPECT_EQ(seen.caption, GetParam().caption);
    EXPECT_EQ(seen.icon, GetParam().icon);
    EXPECT_EQ(seen.buttons, QStringList({"OK"}));
    QString expected = QStringLiteral("Não foi possível conectar no servidor MySQL\nMensagem: x");
    // Error boxes pass through the report's full-stop rule, and "x" is above ".", so one full stop
    // is added.
    if (GetParam().kind == app::BoxKind::Error) expected += QLatin1Char('.');
    EXPECT_EQ(seen.text, expected);  // the carriage return breaks the line
    // The box must open centred on the screen's available area, within one pixel on each axis.
    EXPECT_LE(std::abs(seen.centreOffset.x()), 1);
    EXPECT_LE(std::abs(seen.centreOffset.y()), 1);
}

// Each kind is dismissed once with Enter or Return and once with Escape, so both keys must close a
// box whose only button is OK.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ModalBoxes,
    ::testing::Values(
        ModalCase{"PlainEnter", app::BoxKind::Plain, Qt::Key_Return, "Conversor Paradox/Mysql", QMessageBox::NoIcon},
        ModalCase{"PlainEsc", app::BoxKind::Plain, Qt::Key_Escape, "Conversor Paradox/Mysql", QMessageBox::NoIcon},
        ModalCase{"InformationEnter", app::BoxKind::Information, Qt::Key_Enter, "Informação",
                  QMessageBox::Information},
        ModalCase{"InformationEsc", app::BoxKind::Information, Qt::Key_Escape, "Informação",
                  QMessageBox::Information},
        ModalCase{"ErrorEnter", app::BoxKind::Error, Qt::Key_Return, "Conversor Paradox/Mysql",
                  QMessageBox::Critical},
        ModalCase{"ErrorEsc", app::BoxKind::Error, Qt::Key_Escape, "Conversor Paradox/Mysql", QMessageBox::Critical}),
    [](const auto& info) { return std::string(info.param.name); });

// With real boxes and a close already requested, infoBox must return without opening a box or
// running the event loop. The zero-delay timer stays unfired until the processEvents call below.
TEST_F(WindowTest, RealBoxAfterACloseRequestReturnsAtOnce) {
    app::setBoxPresenter(nullptr);
    SeenBox seen;
    const auto watcher = dismissWithKey(seen, Qt::Key_Return);
    window->closeWindow();
    // A box, shown or waited for, runs the event loop: this would run in it.
    bool loopRan = false;
    QTimer::singleShot(0, window.get(), [&] { loopRan = true; });
    window->infoBox("Fim da conversão! Obrigado por usar o Velmora!");
    app::setBoxPresenter(&boxes);
    EXPECT_FALSE(seen.seen);
    EXPECT_FALSE(loopRan);
    QCoreApplication::processEvents();  // while loopRan lives
    EXPECT_TRUE(loopRan);
}

}  // namespace
