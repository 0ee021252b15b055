/*
 * Paints a push button by hand. The style draws only frame and face; the picture is centred at a
 * fixed top, with the one-line caption a fixed gap below it.
 */
#include "app/PictureButton.h"

#include <QIcon>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace app {

PictureButton::PictureButton(const QString& text, const QPixmap& picture, int pictureTop, int captionGap,
                             QWidget* parent)
    : QPushButton(text, parent), picture_(picture), pictureTop_(pictureTop), captionGap_(captionGap) {}

void PictureButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The frame and face only; picture and caption are placed below, not where the style puts them.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    // A pressed button moves picture and caption one pixel right and down.
    const int shift = isDown() ? 1 : 0;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // Passing through QIcon gives the style's greyed rendering when the button is disabled.
    const QPixmap shown = QIcon(picture_).pixmap(picture_.size(), devicePixelRatio(), mode);
    const int pictureLeft = (width() - picture_.width()) / 2;
    painter.drawPixmap(pictureLeft + shift, pictureTop_ + shift, shown);

    // Example: pictureTop 4, a 32-pixel picture and gap 2 put the caption's top at 38.
    // TextShowMnemonic underlines the letter after '&'.
    const int captionTop = pictureTop_ + picture_.height() + captionGap_;
    const QRect captionRect(shift, captionTop + shift, width(), fontMetrics().height());
    style()->drawItemText(&painter, captionRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                          palette(), isEnabled(), text(), QPalette::ButtonText);
}

}  // namespace app
