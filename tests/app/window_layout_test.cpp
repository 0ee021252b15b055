// The window as it opens: caption, title, every control where the layout puts it with its text and
// default, the keyboard order and the Convert button's Alt+C.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "tests/app/WindowTesting.h"

using windowtest::WindowTest;

namespace {

// Checks the caption, the application name and version, the object name, the class name the
// meta-object reports and that an application icon is set. The caption's trailing blank is part of
// the expected text, so trimming it fails the test.
TEST_F(WindowTest, CaptionTitleAndVersion) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Conversor Velmora Oficial - (MySQL/Mysql) "));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Conversor Paradox/Mysql"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.44"));
    EXPECT_EQ(window->objectName(), QStringLiteral("fmMain"));
    EXPECT_STREQ(window->metaObject()->className(), "app::TfmMain");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

// Equal size, minimum and maximum pin the window at 661 by 326. The flags must drop the minimise
// and maximise buttons and keep the close button.
TEST_F(WindowTest, FixedClientAreaWithoutMinimiseOrMaximise) {
    EXPECT_EQ(window->size(), QSize(661, 326));
    EXPECT_EQ(window->minimumSize(), QSize(661, 326));
    EXPECT_EQ(window->maximumSize(), QSize(661, 326));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
}

// Compares the window's centre with the centre of the screen's available area. Up to one pixel of
// difference on each axis is accepted, so rounding of integer centres does not fail the test.
TEST_F(WindowTest, CentredOnTheScreen) {
    const QRect screen = window->screen()->availableGeometry();
    const QPoint offset = window->geometry().center() - screen.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

// The window uses Verdana 8 with an auto-filled background in the button palette role. Edit2 is
// checked to show that controls inherit that font. Memo1 sets its own Tahoma 8 with grey text,
// keeps both scroll bars, never wraps and stays editable. Only Convert is bold.
TEST_F(WindowTest, ButtonFaceBackgroundAndFonts) {
    EXPECT_TRUE(window->autoFillBackground());
    EXPECT_EQ(window->backgroundRole(), QPalette::Button);
    EXPECT_EQ(window->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(window->font().pointSize(), 8);
    EXPECT_EQ(window->Edit2->font().family(), QStringLiteral("Verdana"));  // the controls inherit it

    EXPECT_EQ(window->Memo1->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(window->Memo1->font().pointSize(), 8);
    EXPECT_EQ(window->Memo1->palette().color(QPalette::Text), QColor(54, 54, 54));
    EXPECT_EQ(window->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(window->Memo1->isReadOnly());

    EXPECT_TRUE(window->btConverter->font().bold());
    EXPECT_FALSE(window->Button1->font().bold());
}

// One expected placement: the control's object name, the object name of its direct parent widget,
// and its geometry in that parent's coordinates.
struct Placement {
    const char* control;
    const char* parent;
    QRect geometry;
};

// Every control that the layout places, by name, relative to its parent.
const Placement kPlacements[] = {
    {"Panel1", "fmMain", {0, 0, 269, 326}},
    {"Image1", "Panel1", {1, 1, 267, 324}},
    {"GroupBox2", "fmMain", {280, 1, 185, 165}},
    {"GroupBox1", "fmMain", {472, 1, 185, 165}},
    {"CheckBox1", "fmMain", {280, 170, 171, 17}},
    {"GroupBox3", "fmMain", {280, 190, 289, 119}},
    {"Memo1", "GroupBox3", {2, 12, 285, 105}},
    {"btConverter", "fmMain", {572, 200, 83, 107}},
    {"Edit2", "GroupBox2", {64, 16, 100, 21}},
    {"Edit3", "GroupBox2", {64, 40, 100, 21}},
    {"Edit4", "GroupBox2", {64, 64, 100, 21}},
    {"Edit6", "GroupBox2", {64, 88, 100, 21}},
    {"ComboBox1", "GroupBox2", {64, 112, 100, 21}},
    {"Button1", "GroupBox2", {64, 136, 89, 25}},
    {"Edit1", "GroupBox1", {64, 16, 100, 21}},
    {"Edit5", "GroupBox1", {64, 40, 100, 21}},
    {"Edit7", "GroupBox1", {64, 64, 100, 21}},
    {"Edit8", "GroupBox1", {64, 88, 100, 21}},
    {"ComboBox2", "GroupBox1", {64, 112, 100, 21}},
    {"Button2", "GroupBox1", {64, 136, 89, 25}},
};

// Looks up each control by object name anywhere under the window, then checks its direct parent,
// its exact geometry and that it is shown. A missing control ends the whole test, because ASSERT
// returns from the test body. SCOPED_TRACE adds the control's name to any failure.
TEST_F(WindowTest, EveryControlAtItsPlace) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.control);
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(placement.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(placement.parent));
        EXPECT_EQ(control->geometry(), placement.geometry);
        EXPECT_TRUE(control->isVisible());
    }
    // Only the status label's top-left corner is pinned. Its bottom row must be 325 or less, the
    // last row inside the 326-pixel-high client area.
    EXPECT_EQ(window->lbstatus->pos(), QPoint(280, 309));
    EXPECT_LE(window->lbstatus->geometry().bottom(), 325);
}

// One caption row: the label's name, the panel holding it, its expected text and the field it sits
// beside.
struct LabelRow {
    const char* label;
    const char* panel;
    const char* text;
    const char* field;
};

const LabelRow kLabels[] = {
    {"Label6", "GroupBox2", "Host", "Edit2"},      {"Label7", "GroupBox2", "User", "Edit3"},
    {"Label8", "GroupBox2", "Password", "Edit4"},  {"Label9", "GroupBox2", "Port", "Edit6"},
    {"Label10", "GroupBox2", "Database", "ComboBox1"},
    {"Label1", "GroupBox1", "Host", "Edit1"},      {"Label2", "GroupBox1", "User", "Edit5"},
    {"Label3", "GroupBox1", "Password", "Edit7"},  {"Label4", "GroupBox1", "Port", "Edit8"},
    {"Label5", "GroupBox1", "Database", "ComboBox2"},
};

// Each label must end exactly at x = 60, must be right-aligned, and must share its field's
// vertical centre. QRect::right() is inclusive, so right() + 1 is the first column past the label.
// The text's advance must also fit the width, because with right alignment any overflow would be
// clipped on the left.
TEST_F(WindowTest, PanelLabelsRightAlignedAtSixtyBesideTheirFields) {
    for (const LabelRow& row : kLabels) {
        SCOPED_TRACE(row.label);
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(row.label));
        auto* field = window->findChild<QWidget*>(QString::fromLatin1(row.field));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(row.text));
        EXPECT_EQ(label->parentWidget()->objectName(), QString::fromLatin1(row.panel));
        EXPECT_EQ(label->geometry().right() + 1, 60);
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignRight));
        EXPECT_EQ(label->geometry().center().y(), field->geometry().center().y());
        // The text fits: nothing of it is cut at the left.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
}

// scripts/run may start the sample server on another port; the window it opens shows that one.
TEST_F(WindowTest, PanelsShowTheSampleServersPort) {
    // Each pair is the value put in CONVERSOR_SAMPLE_PORT and the port both panels should show. An
    // empty value, a non-numeric value, 0 and anything above 65535 all fall back to 3309. 65535
    // itself is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"3310", "3310"}, {"65535", "65535"}, {"", "3309"}, {"abc", "3309"}, {"0", "3309"}, {"70000", "3309"}};
    for (const auto& [chosen, shown] : cases) {
        SCOPED_TRACE(chosen);
        qputenv("CONVERSOR_SAMPLE_PORT", chosen);
        // A fresh window is built for each case, because the fixture's window already exists and
        // the variable is only expected to take effect when a window is constructed.
        const app::TfmMain other;
        for (QLineEdit* port : {other.Edit6, other.Edit8}) EXPECT_EQ(port->text(), QString::fromLatin1(shown));
    }
    // Clears the variable so that windows built by later tests show the default port.
    qunsetenv("CONVERSOR_SAMPLE_PORT");
}

// The panels start from what the user's option file gives each side; never from its password.
TEST_F(WindowTest, PanelsStartFromTheOptionFiles) {
    // Builds a temporary home with a .my.cnf holding three groups. The source panel is expected to
    // take [client] values. The destination panel takes [conversor-destination] values and falls
    // back to [client] for its user. The [mysqldump] user is ignored, and neither password field
    // is ever filled.
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/conversor-home-XXXXXX")};
    ASSERT_TRUE(home.isValid());
    QFile file(home.filePath(QStringLiteral(".my.cnf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[client]\nhost=db.example\nuser=ana\nport=3310\npassword=segredo\n"
               "[conversor-destination]\nhost=portaria.example\nport=3311\n[mysqldump]\nuser=other\n");
    file.close();
    const QByteArray savedHome = qgetenv("HOME");
    // HOME is swapped only while the window is constructed and is restored at once, so the option
    // file must be read by the constructor.
    qputenv("HOME", QFile::encodeName(home.path()));
    const app::TfmMain other;
    qputenv("HOME", savedHome);
    EXPECT_EQ(other.Edit2->text(), QStringLiteral("db.example"));
    EXPECT_EQ(other.Edit3->text(), QStringLiteral("ana"));
    EXPECT_EQ(other.Edit6->text(), QStringLiteral("3310"));
    EXPECT_EQ(other.Edit1->text(), QStringLiteral("portaria.example"));
    EXPECT_EQ(other.Edit5->text(), QStringLiteral("ana"));
    EXPECT_EQ(other.Edit8->text(), QStringLiteral("3311"));
    for (QLineEdit* password : {other.Edit4, other.Edit7}) EXPECT_TRUE(password->text().isEmpty());
}

// Checks the group titles, the delete check box text and its unchecked default (also as read
// through deleteBeforeCopy), Convert's text, and the default values of both panels. The & in
// Convert's text makes C its mnemonic.
TEST_F(WindowTest, TextsAndDefaults) {
    EXPECT_EQ(window->GroupBox2->title(), QStringLiteral("EmpVelm Atual"));
    EXPECT_EQ(window->GroupBox1->title(), QStringLiteral("Velmora Portaria"));
    EXPECT_EQ(window->GroupBox3->title(), QStringLiteral("Histórico"));
    EXPECT_EQ(window->CheckBox1->text(), QStringLiteral("Apagar dados ao importar"));
    EXPECT_FALSE(window->CheckBox1->isChecked());
    EXPECT_FALSE(window->deleteBeforeCopy());
    EXPECT_EQ(window->btConverter->text(), QStringLiteral("&Converter!"));
    EXPECT_TRUE(window->btConverter->isEnabled());
    EXPECT_EQ(window->Button1->text(), QStringLiteral("Conectar"));
    EXPECT_EQ(window->Button2->text(), QStringLiteral("Conectar"));

    for (QLineEdit* host : {window->Edit2, window->Edit1}) EXPECT_EQ(host->text(), QStringLiteral("localhost"));
    for (QLineEdit* user : {window->Edit3, window->Edit5}) EXPECT_EQ(user->text(), QStringLiteral("root"));
    for (QLineEdit* password : {window->Edit4, window->Edit7}) EXPECT_EQ(password->text(), QString());
    for (QLineEdit* port : {window->Edit6, window->Edit8}) EXPECT_EQ(port->text(), QStringLiteral("3309"));
    // Both database lists start empty with no selection (index -1) and accept no typed text, so a
    // database can only be picked from the entries loaded into them.
    for (QComboBox* list : {window->ComboBox1, window->ComboBox2}) {
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_FALSE(list->isEditable());
    }

    EXPECT_EQ(window->Memo1->toPlainText(), QString());
    EXPECT_TRUE(window->logLines().isEmpty());
    // The status label starts blank. The second check fails if the label's object name ended up as
    // its text.
    EXPECT_EQ(window->lbstatus->text(), QString());  // not the label's name
    EXPECT_FALSE(window->lbstatus->text().contains(QStringLiteral("lbstatus")));
}

// Neither connection is up, and neither qySQL nor tbParadox is open, when the window appears.
TEST_F(WindowTest, ConnectionsStartDisconnected) {
    EXPECT_FALSE(window->objects().ConexaoPortaria.connected());
    EXPECT_FALSE(window->objects().ConexaoVelmora.connected());
    EXPECT_FALSE(window->objects().qySQL.isOpen());
    EXPECT_FALSE(window->objects().tbParadox.isOpen());
}

// Each password field keeps the text as typed but displays one star per character, which is seven
// for "segredo".
TEST_F(WindowTest, PasswordFieldsShowStars) {
    for (QLineEdit* password : {window->Edit4, window->Edit7}) {
        SCOPED_TRACE(password->objectName().toStdString());
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        typeInto(password, QStringLiteral("segredo"));
        EXPECT_EQ(password->text(), QStringLiteral("segredo"));
        EXPECT_EQ(password->displayText(), QStringLiteral("*******"));
    }
}

// Starts at Memo1 and presses Tab once per expected name. After ComboBox2 the order runs through
// CheckBox1 and back to Memo1. btConverter never appears, because its focus policy is NoFocus,
// which is checked at the end.
TEST_F(WindowTest, TabWalksTheLayoutOrderAndSkipsConvert) {
    window->Memo1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window->Memo1);
    const QStringList expected = {"Edit2", "Edit3", "Edit4",     "Edit6",     "Button1", "ComboBox1", "Edit1",
                                  "Edit5", "Edit7", "Edit8",     "Button2",   "ComboBox2", "CheckBox1", "Memo1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, expected);

    // Backwards as well, from the log box to the check box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Tab from Memo1 goes back to CheckBox1, the control just before it in the order.
    EXPECT_EQ(QApplication::focusWidget(), window->CheckBox1);
    EXPECT_EQ(window->btConverter->focusPolicy(), Qt::NoFocus);
}

// Right after construction, the fixture's window has Memo1 focused.
TEST_F(WindowTest, LogBoxHasTheFocusWhenTheWindowOpens) {
    EXPECT_EQ(QApplication::focusWidget(), window->Memo1);
}

// Convert takes no focus, so clicking it leaves Edit3 focused. The single recorded box shows the
// click reached the handler, which refuses with a plain box while nothing is connected.
TEST_F(WindowTest, ClickingConvertLeavesTheFocusWhereItWas) {
    window->Edit3->setFocus();
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), window->Edit3);
    EXPECT_EQ(boxes.boxes.size(), 1u);  // the click did reach the handler
}

// Alt+C presses Convert from every control that can hold the focus; with no panel connected the
// run refuses at once with its plain box, which shows the handler ran.
TEST_F(WindowTest, AltCPressesConvertFromAnywhere) {
    // The same fourteen controls that the Tab test walks through.
    const QList<QWidget*> focusable = {window->Memo1,   window->Edit2,     window->Edit3, window->Edit4,
                                       window->Edit6,   window->Button1,   window->ComboBox1,
                                       window->Edit1,   window->Edit5,     window->Edit7, window->Edit8,
                                       window->Button2, window->ComboBox2, window->CheckBox1};
    // For each control, the test focuses it, presses Alt+C and waits for exactly one more box. The
    // refusal text proves the handler ran, and the focus must stay on the control.
    for (QWidget* control : focusable) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus();
        const std::size_t before = boxes.boxes.size();
        QTest::keyClick(control, Qt::Key_C, Qt::AltModifier);
        // QTRY keeps processing events and re-checking until the count matches or 20000 ms pass,
        // because the shortcut may be delivered through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), before + 1, 20000);  // a bound for a slow machine
        EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Conecte no banco de dados da Portaria!"));
        EXPECT_EQ(QApplication::focusWidget(), control);
    }
    // Edit3 still holds its default and Memo1 is still empty, so the key press was taken as the
    // shortcut and inserted no "c" anywhere.
    EXPECT_EQ(window->Edit3->text(), QStringLiteral("root"));  // Alt+C typed nothing
    EXPECT_EQ(window->Memo1->toPlainText(), QString());
}

// With Convert disabled, neither a click nor Alt+C from Edit2 may produce a box. The 300 ms wait
// lets any queued delivery happen before the check. After re-enabling, a click must produce
// exactly one box.
TEST_F(WindowTest, DisabledConvertIgnoresClicksAndAltC) {
    window->setConvertEnabled(false);
    EXPECT_FALSE(window->btConverter->isEnabled());
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    QTest::keyClick(window->Edit2, Qt::Key_C, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_TRUE(boxes.boxes.empty());

    window->setConvertEnabled(true);
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
