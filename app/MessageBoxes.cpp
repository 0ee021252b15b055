/*
 * Routes every message box and question through one presenter. The presenter is the one set by
 * setBoxPresenter, or else a lazily made modal one. A shared closing flag makes boxes return at
 * once, and questions answer no, once closing is set. The modal presenter builds a screen-centred
 * QMessageBox with Portuguese button texts and plain-text content.
 */
#include "app/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include "app/AppInfo.h"

namespace app {

namespace {

// Function-local static: made on first use and shared by every call that finds no presenter set.
ModalBoxPresenter& modalPresenter() {
    static ModalBoxPresenter presenter;
    return presenter;
}

// Not owned: whoever sets the presenter keeps it alive until it is reset to nullptr.
BoxPresenter* currentPresenter = nullptr;
bool closing = false;

QString captionFor(BoxKind kind) {
    return kind == BoxKind::Information ? QStringLiteral("Informação") : applicationTitle();
}

QMessageBox::Icon iconFor(BoxKind kind) {
    switch (kind) {
    case BoxKind::Plain: return QMessageBox::NoIcon;
    case BoxKind::Information: return QMessageBox::Information;
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Centred on the screen rather than over the window; the size is only final once shown.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Before it is shown, a box may have no screen, so the primary screen stands in. Geometry
        // is set after the base showEvent because the size is only final then.
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
    }
};

// A lone carriage return is a line break in the program's texts.
QString withLineFeeds(QString text) {
    // "\r\n" is replaced first, so it becomes one line feed. For example, "a\r\nb" gives "a\nb"
    // rather than "a\n\nb".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace

void ModalBoxPresenter::present(const Box& box) {
    CentredMessageBox dialog(iconFor(box.kind), box.caption, withLineFeeds(box.text), QMessageBox::Ok,
                             QApplication::activeWindow());
    dialog.setTextFormat(Qt::PlainText);
    // The informative text takes the text's format: plain, so a name from a server stays text.
    if (!box.detail.isEmpty()) dialog.setInformativeText(withLineFeeds(box.detail));
    QPushButton* ok = qobject_cast<QPushButton*>(dialog.button(QMessageBox::Ok));
    // The button's text is set explicitly, so it reads "OK" whatever the platform's translation.
    ok->setText(QStringLiteral("OK"));
    dialog.setDefaultButton(ok);
    dialog.setEscapeButton(ok);
    dialog.exec();
}

bool ModalBoxPresenter::ask(const Box& box) {
    CentredMessageBox dialog(iconFor(box.kind), box.caption, box.text, QMessageBox::Yes | QMessageBox::No,
                             QApplication::activeWindow());
    dialog.setTextFormat(Qt::PlainText);
    dialog.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    dialog.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    dialog.setDefaultButton(QMessageBox::Yes);
    dialog.setEscapeButton(QMessageBox::No);
    return dialog.exec() == QMessageBox::Yes;
}

void setBoxPresenter(BoxPresenter* presenter) { currentPresenter = presenter; }

void showBox(BoxKind kind, const QString& text, const QString& detail) {
    // Returns without showing anything, so nothing waits on the operator while the program closes.
    if (closing) return;
    BoxPresenter& presenter = currentPresenter ? *currentPresenter : modalPresenter();
    presenter.present(Box{kind, captionFor(kind), text, detail});
}

bool askQuestion(const QString& text) {
    if (closing) return false;
    BoxPresenter& presenter = currentPresenter ? *currentPresenter : modalPresenter();
    return presenter.ask(Box{BoxKind::Question, captionFor(BoxKind::Question), text});
}

void setProgramClosing(bool value) { closing = value; }
bool programClosing() { return closing; }

void reportFailure(const std::string& message) { showBox(BoxKind::Error, errorReportText(message)); }

}  // namespace app
