#pragma once

#include "model/deck.h"
#include "support/picture_checks.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace kestova {

inline void PrintTo(Theme theme, std::ostream *stream)
{
    *stream << rawValue(theme).toStdString();
}

} // namespace kestova

namespace kestova::testing {

// The two sizes the snapshots are drawn at.
inline const QList<QSize> snapshotSizes{{1440, 810}, {960, 540}};

// Probes take points in slide units of a 1440-wide slide, origin at the bottom
// left, so one table of points serves every image size.
QColor pixelAt(const QImage &image, qreal x, qreal y);

// `top` composited over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom);
QColor grey(qreal white, qreal alpha = 1);

// True when some pixel in the box (slide units, x and y of its bottom left
// corner) is clearly not the colour.
bool drawsIn(const QImage &image, QRectF box, const QColor &except);

::testing::AssertionResult colorsNear(const char *actualText, const char *expectedText,
                                      const QColor &actual, const QColor &expected);
#define EXPECT_COLOR(actual, expected) EXPECT_PRED_FORMAT2(colorsNear, actual, expected)

using test::pngBytes;
// An opaque image of one colour.
QByteArray solidImage(QSize size, const QColor &color);

// A deck holding every layout, every position, 1, 3, 9 and 12 decision cards,
// images with and without alpha and web slides, for looking at and probing.
struct FixtureSlide
{
    QString name;
    Slide slide;
};
QList<FixtureSlide> fixtureSlides();
Deck fixtureDeck(Theme theme, const QList<FixtureSlide> &slides);

// Where people look at drawn images; empty when the test runs without it.
QString outputFolder(const QString &subfolder);

} // namespace kestova::testing
