/*
 * Paints the program's pictures with QPainter at run time: a gradient panel with a clock mark and
 * three lines of text, an orange arrow, and an icon at six sizes. The clock mark is drawn by one
 * helper that both the logo and the icon call, placing its ticks and hands through handTip, so
 * both pictures show the same mark at any radius. The shared colour constants make the logo's
 * background and the icon's match.
 */
#include "app/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "app/Fonts.h"

namespace app {

namespace {

const QColor kNavy(0x0f, 0x2c, 0x4c);
const QColor kTeal(0x0b, 0x63, 0x73);
const QColor kOrange(0xf2, 0x8c, 0x1c);

// Angles run clockwise from twelve o'clock; the sine and the negated cosine suit the painter's
// downward y axis. At 90 degrees and length 10 the tip lies 10 to the right of centre; at 0
// degrees it lies 10 above it.
QPointF handTip(QPointF centre, double degreesFromTwelve, double length) {
    const double radians = degreesFromTwelve * std::numbers::pi / 180.0;
    return centre + QPointF(std::sin(radians) * length, -std::cos(radians) * length);
}

// A clock face whose two hands stand in a V: the product's mark.
void drawClockMark(QPainter& p, QPointF centre, double radius) {
    // save and the closing restore leave the caller's pen and brush as they were, so the logo can
    // go on drawing text after the mark.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(centre, radius, radius);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, radius * 0.11));
    p.drawEllipse(centre, radius, radius);

    // Twelve ticks, one every 30 degrees, run from an inner end out to 0.80 of the radius. Hours
    // 0, 3, 6 and 9 get longer ticks (from 0.64), which are also wider and more opaque.
    for (int hour = 0; hour < 12; ++hour) {
        const bool quarter = hour % 3 == 0;
        const double outer = radius * 0.80;
        const double inner = radius * (quarter ? 0.64 : 0.71);
        p.setPen(QPen(QColor(255, 255, 255, quarter ? 230 : 150), radius * (quarter ? 0.055 : 0.03),
                      Qt::SolidLine, Qt::RoundCap));
        p.drawLine(handTip(centre, hour * 30.0, inner), handTip(centre, hour * 30.0, outer));
    }

    // Both hands reach 0.60 of the radius at 42 degrees either side of twelve, the left white and
    // the right orange. All widths scale with the radius, so the mark keeps its look from 16 to
    // 256 pixels.
    const double handWidth = radius * 0.13;
    p.setPen(QPen(Qt::white, handWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, handTip(centre, -42.0, radius * 0.60));
    p.setPen(QPen(kOrange, handWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, handTip(centre, 42.0, radius * 0.60));

    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(centre, radius * 0.10, radius * 0.10);
    p.setBrush(kNavy);
    p.drawEllipse(centre, radius * 0.04, radius * 0.04);
    p.restore();
}

QFont logoFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return withSystemFallback(font);
}

}  // namespace

QPixmap velmoraLogo(qreal scale) {
    // Drawn at the display's scaling, so that a 150 % display shows it sharp, not magnified.
    const QRectF area(0, 0, 265, 327);
    // The pixmap holds area times scale in device pixels, and the device pixel ratio lets every
    // later coordinate stay in the 265 by 327 logical area; at 1.5 the pixmap is 398 by 491.
    QPixmap logo((area.size() * scale).toSize());
    logo.setDevicePixelRatio(scale);
    QPainter p(&logo);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, 0, area.height());
    background.setColorAt(0.0, kNavy);
    background.setColorAt(1.0, kTeal);
    p.fillRect(area, background);

    QRadialGradient glow(QPointF(132.5, 108), 150);
    glow.setColorAt(0.0, QColor(255, 255, 255, 40));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(area, glow);

    drawClockMark(p, QPointF(132.5, 106), 62);

    p.setPen(Qt::white);
    p.setFont(logoFont(38, true));
    p.drawText(QRectF(0, 186, area.width(), 48), Qt::AlignCenter, QStringLiteral("Velmora"));

    p.fillRect(QRectF(92, 240, 81, 3), kOrange);

    p.setPen(QColor(0xd4, 0xe9, 0xee));
    p.setFont(logoFont(13, false));
    p.drawText(QRectF(0, 250, area.width(), 20), Qt::AlignCenter, QStringLiteral("Ponto e Portaria"));

    p.setPen(QColor(0xa9, 0xcf, 0xd8));
    p.setFont(logoFont(11, false));
    p.drawText(QRectF(0, 290, area.width(), 16), Qt::AlignCenter, QStringLiteral("Conversor de dados MySQL"));
    return logo;
}

QPixmap convertArrow() {
    QPixmap arrow(48, 48);
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);

    // An arrow pointing right, turned 45 degrees clockwise so that it points down and right.
    QPainterPath shape;
    shape.moveTo(-18, -5.5);
    shape.lineTo(3, -5.5);
    shape.lineTo(3, -13);
    shape.lineTo(19, 0);
    shape.lineTo(3, 13);
    shape.lineTo(3, 5.5);
    shape.lineTo(-18, 5.5);
    shape.closeSubpath();

    p.translate(23, 23);
    p.rotate(45);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(shape.translated(1.5, 1.5));

    QLinearGradient fill(0, -13, 0, 13);
    fill.setColorAt(0.0, QColor(0xff, 0xc4, 0x6b));
    fill.setColorAt(0.5, QColor(0xf5, 0x8a, 0x1f));
    fill.setColorAt(1.0, QColor(0xd4, 0x5a, 0x08));
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x9c, 0x40, 0x00), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shape);
    return arrow;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QLinearGradient background(0, 0, 0, size);
        background.setColorAt(0.0, kNavy);
        background.setColorAt(1.0, kTeal);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
        drawClockMark(p, QPointF(size / 2.0, size / 2.0), size * 0.36);
        // The painter has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace app
