#pragma once
// A push button with its picture centred above the caption: the picture a fixed distance from the
// top edge, the caption a fixed distance below the picture.

#include <QPixmap>
#include <QPushButton>

namespace app {

class PictureButton : public QPushButton {
public:
    PictureButton(const QString& text, const QPixmap& picture, int pictureTop, int captionGap,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    int pictureTop_;
    int captionGap_;
};

}  // namespace app
