/*
 * Tests the symbol icon helpers by painting into white images and counting the pixels that
 * changed. A known name must draw in the given colour inside its rect. An unknown name must leave
 * every pixel white. Each SVG in the icon resources must parse and cover most of a square.
 */
#include "resources/symbol_icons.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestova;

namespace {

// Counts pixels of exactly that colour (fully opaque).
int countPixels(const QImage &image, QRgb rgb)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == rgb;
    }
    return count;
}

QImage draw(QStringView name, const QRectF &rect)
{
    // At 64 by 32, a 32-pixel square at x 32 covers only the right half, so the left half shows
    // any stray paint.
    QImage image(64, 32, QImage::Format_ARGB32);
    // White is the baseline: any pixel that is not white was painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintSymbol(painter, name, rect, QColor(200, 0, 0));
    return image;
}

} // namespace

TEST(SymbolIcons, DrawsKnownSymbolsTintedInsideTheirRect)
{
    EXPECT_TRUE(hasSymbol(u"globe"));
    const QImage image = draw(u"globe", QRectF(32, 0, 32, 32));
    // More than 20 pixels in exactly the tint show the shape was drawn and recoloured; antialiased
    // edge pixels do not match and are not counted.
    EXPECT_GT(countPixels(image, qRgb(200, 0, 0)), 20);
    // The square symbol stays in the right half of the wide image.
    EXPECT_EQ(countPixels(image.copy(0, 0, 32, 32), qRgb(255, 255, 255)), 32 * 32);
}

TEST(SymbolIcons, UnknownSymbolsDrawNothing)
{
    EXPECT_FALSE(hasSymbol(u"no.such.symbol"));
    const QImage image = draw(u"no.such.symbol", QRectF(0, 0, 64, 32));
    // 64 * 32 = 2048 is every pixel, so an unknown name must leave the whole image untouched.
    EXPECT_EQ(countPixels(image, qRgb(255, 255, 255)), 64 * 32);
}

TEST(SymbolIcons, EveryIconIsAValidShapeThatFillsItsSquare)
{
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({"*.svg"});
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        // The symbol name is the file name without its four-character ".svg" suffix.
        const QString name = file.chopped(4);
        EXPECT_TRUE(QSvgRenderer(symbolPath(name)).isValid());
        // Drawn on its own, the shape reaches across most of the square.
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            paintSymbol(painter, name, QRectF(0, 0, 48, 48), Qt::black);
        }
        // The starting values are out of range, so the first dark pixel sets all four; if no pixel
        // is dark, the span is -49 and the check fails.
        int left = 48, right = -1, top = 48, bottom = -1;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // 48 * 0.55 = 26.4, so the larger of the horizontal and vertical spans must be at least 27
        // pixels; a wide, flat icon passes on its width alone.
        EXPECT_GE(std::max(right - left, bottom - top), 48 * 0.55);
    }
}
