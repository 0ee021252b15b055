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

ModalBoxPresenter& modalPresenter() {
    static ModalBoxPresenter presenter;
    return presenter;
}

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
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
    }
};

}  // namespace

void ModalBoxPresenter::present(const Box& box) {
    // A lone carriage return is a line break in the program's texts.
    QString shown = box.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    CentredMessageBox dialog(iconFor(box.kind), box.caption, shown, QMessageBox::Ok,
                             QApplication::activeWindow());
    dialog.setTextFormat(Qt::PlainText);
    QPushButton* ok = qobject_cast<QPushButton*>(dialog.button(QMessageBox::Ok));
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

void showBox(BoxKind kind, const QString& text) {
    if (closing) return;
    BoxPresenter& presenter = currentPresenter ? *currentPresenter : modalPresenter();
    presenter.present(Box{kind, captionFor(kind), text});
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
