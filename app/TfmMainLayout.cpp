// The window's controls as it lays them out, and where its fields start.

#include "app/TfmMain.h"

#include <QScreen>
#include <QStyle>
#include <QtGlobal>
#include <array>

#include "app/Artwork.h"
#include "app/Fonts.h"
#include "panels/ServerPanel.h"

namespace app {

namespace {

// Sets the design's object name and the geometry in the parent's coordinates, then returns the
// same pointer, so that creating, naming and placing a control fit in one expression of the
// caller.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The panels' port: the sample server's, 3309 unless it was started on another
// (CONVERSOR_SAMPLE_PORT, as scripts/run and scripts/sample-server take it).
QString defaultPort() {
    // toInt leaves isNumber false for an unset or non-numeric variable; a number outside 1 to
    // 65535, such as "70000" or "0", parses but fails the range check, so the field shows 3309.
    bool isNumber = false;
    const int port = qEnvironmentVariable("CONVERSOR_SAMPLE_PORT").toInt(&isNumber);
    return isNumber && port > 0 && port <= 65535 ? QString::number(port) : QStringLiteral("3309");
}

}  // namespace

// The panels come first: startFromOptionFiles() rewrites their fields through the public members,
// which must be assigned before it runs, and the constructor's keyboard order and handlers then
// use every pointer set here.
void TfmMain::createControls() {
    Panel1 = place(new QFrame(this), "Panel1", 0, 0, 269, 326);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Image1 = place(new QLabel(Panel1), "Image1", 0, 0, 0, 0);
    // Created empty and then sized to Panel1's contents rectangle, so the picture sits inside the
    // raised one-pixel frame instead of over it.
    Image1->setGeometry(Panel1->contentsRect());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // unscaled: what does not fit is cut off
    // The window's device pixel ratio goes to the artwork, so the logo is drawn for the screen the
    // window is on.
    Image1->setPixmap(velmoraLogo(devicePixelRatioF()));

    GroupBox2 = place(new QGroupBox(QStringLiteral("EmpVelm Atual"), this), "GroupBox2", 280, 1, 185, 165);
    const PanelControls source = createServerPanel(
        GroupBox2, {{"Label6", "Label7", "Label8", "Label9", "Label10"}, "Edit2", "Edit3", "Edit4", "Edit6",
                    "ComboBox1", "Button1"});
    GroupBox1 = place(new QGroupBox(QStringLiteral("Velmora Portaria"), this), "GroupBox1", 472, 1, 185, 165);
    const PanelControls destination = createServerPanel(
        GroupBox1, {{"Label1", "Label2", "Label3", "Label4", "Label5"}, "Edit1", "Edit5", "Edit7", "Edit8",
                    "ComboBox2", "Button2"});

    // The panel's controls go into the design-named members that the handlers and tests use; each
    // panel's rows are named in the design's own order.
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
    Memo1->setFont(withSystemFallback(QFont(QStringLiteral("Tahoma"), 8)));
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

    // The width is the window's 661 less 280, that is 381, so the status line reaches the right
    // edge.
    lbstatus = place(new QLabel(this), "lbstatus", 280, 309, kClientSize.width() - 280, 14);
}

// The host, user and port the option files give each side, as the MySQL tools would use them. Not
// when the sample's port was chosen: the panels then point at the sample server.
void TfmMain::startFromOptionFiles() {
    // A set sample port wins even when its value was rejected by defaultPort(), as only whether
    // the variable is set is checked here.
    if (qEnvironmentVariableIsSet("CONVERSOR_SAMPLE_PORT")) return;
    const std::pair<const char*, std::array<QLineEdit*, 3>> sides[] = {{"source", {Edit2, Edit3, Edit6}},
                                                                       {"destination", {Edit1, Edit5, Edit8}}};
    for (const auto& [side, fields] : sides) {
        const auto& [host, user, port] = fields;
        // The password goes in empty and whatever password comes back is not shown; only host,
        // user and port are written back to the fields.
        const panels::ServerFields start = panels::startingFields(
            {host->text().toStdString(), user->text().toStdString(), "", port->text().toStdString()}, side);
        host->setText(QString::fromStdString(start.host));
        user->setText(QString::fromStdString(start.user));
        port->setText(QString::fromStdString(start.port));
        // Long values then show from their beginning instead of their end.
        for (QLineEdit* field : fields) field->setCursorPosition(0);
    }
}

TfmMain::PanelControls TfmMain::createServerPanel(QGroupBox* panel, const PanelNames& names) {
    static const char* const captions[5] = {"Host", "User", "Password", "Port", "Database"};
    // Value-initialised, so every pointer is null until the loop and the lines below fill it.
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
    // Each control is chained after the one before it, from Memo1 to CheckBox1; btConverter is
    // left out, as it never takes focus.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // The first in the order has the focus when the window opens.
    Memo1->setFocus();
}

void TfmMain::centreOnScreen() {
    // A window with no screen keeps its place; otherwise its fixed size is centred in the screen's
    // available area, which leaves out task bars and docks.
    if (QScreen* s = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

}  // namespace app
