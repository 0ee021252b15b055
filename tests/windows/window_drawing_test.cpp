// The window as Windows draws it, at the display scaling the suite was started with: Wine's
// LogPixels 96, 120 and 144 (100 %, 125 % and 150 %; scripts/windows-test runs it at each and names
// the scaling it expects in CONVERSOR_EXPECTED_SCALE). Every text fits its control, no control
// overlaps another or leaves its panel, and what is typed into a field is drawn there.

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>

#include "tests/app/WindowTesting.h"

using windowtest::WindowTest;

namespace {

double expectedScale() {
    bool ok = false;
    const double scale = qEnvironmentVariable("CONVERSOR_EXPECTED_SCALE").toDouble(&ok);
    return ok ? scale : 1.0;
}

// The window's own controls: those the layout names (the toolkit's inner parts are named qt_...).
QList<QWidget*> namedControls(const QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) controls << child;
    }
    return controls;
}

QString shown(QString text) { return text.remove(QLatin1Char('&')); }

// How many pixels two pictures of one control differ in.
int differingPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) return before.width() * before.height();
    int count = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) count += before.pixel(x, y) != after.pixel(x, y);
    return count;
}

TEST_F(WindowTest, DrawnAtTheDisplaysScaling) {
    EXPECT_NEAR(window->devicePixelRatioF(), expectedScale(), 0.01);
    // The layout's geometry is the design's at every scaling; the system scales it as a whole.
    EXPECT_EQ(window->size(), QSize(661, 326));
    // The logo is drawn at that scaling, not magnified.
    const QPixmap logo = window->Image1->pixmap();
    EXPECT_NEAR(logo.devicePixelRatio(), expectedScale(), 0.01);
    EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(265, 327));
}

// Where the design's font is missing the system's message font draws, never whichever family the
// system lists first.
TEST_F(WindowTest, TheFontsAreTheDesignsOrTheSystems) {
    const QString system = QGuiApplication::font().family();
    for (QWidget* control : {static_cast<QWidget*>(window->Edit2), static_cast<QWidget*>(window->Memo1),
                             static_cast<QWidget*>(window->Label6)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QString drawn = QFontInfo(control->font()).family();
        EXPECT_TRUE(drawn == control->font().families().first() || drawn == system)
            << drawn.toStdString() << " (system: " << system.toStdString() << ")";
    }
}

TEST_F(WindowTest, NoControlOverlapsAnotherOrLeavesItsPanel) {
    const QList<QWidget*> controls = namedControls(window.get());
    ASSERT_GE(controls.size(), 30);
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        if (control->objectName() == QLatin1String("Image1")) continue;  // the picture fills its frame
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
        for (QWidget* other : controls) {
            if (other == control || other->parentWidget() != control->parentWidget()) continue;
            EXPECT_FALSE(control->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST_F(WindowTest, EveryTextFitsItsControl) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics metrics = label->fontMetrics();
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(metrics.height(), label->contentsRect().height());
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QFontMetrics metrics = button->fontMetrics();
        int room = button->width() - 4;  // the button's frame
        if (qobject_cast<QCheckBox*>(button))
            room = button->width() - button->style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                   button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        EXPECT_LE(metrics.horizontalAdvance(shown(button->text())), room);
        EXPECT_LE(metrics.height(), button->height() - 4);
    }
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()), box->width() - 16);
        // The first control sits below the title.
        for (QWidget* inside : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_GE(inside->y(), box->fontMetrics().height() - 2) << inside->objectName().toStdString();
    }
    // A field centres its line of text in its contents: a line taller than them is drawn outside.
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        SCOPED_TRACE(field->objectName().toStdString());
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        const QFontMetrics metrics = field->fontMetrics();
        const int line = std::max(metrics.height(), metrics.boundingRect(QStringLiteral("localhost 3309")).height());
        EXPECT_LE(line, contents.height());
    }
}

// What is typed into each of a panel's fields shows in it; so does a database in the list.
TEST_F(WindowTest, WhatIsTypedIsDrawn) {
    for (QLineEdit* field : {window->Edit2, window->Edit3, window->Edit4, window->Edit6}) {
        SCOPED_TRACE(field->objectName().toStdString());
        typeInto(field, QString());
        window->Memo1->setFocus();  // no caret in the pictures
        const QImage empty = field->grab().toImage();
        typeInto(field, QStringLiteral("localhostX"));
        window->Memo1->setFocus();
        const QImage typed = field->grab().toImage();
        // More than a caret's or a frame's worth: the characters themselves.
        EXPECT_GT(differingPixels(empty, typed), 40);
    }
    const QImage emptyList = window->ComboBox1->grab().toImage();
    window->ComboBox1->addItem(QStringLiteral("emp001"));
    window->ComboBox1->setCurrentIndex(0);
    EXPECT_GT(differingPixels(emptyList, window->ComboBox1->grab().toImage()), 40);
}

}  // namespace
