#include "resources/symbol_icons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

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
    QImage image(64, 32, QImage::Format_ARGB32);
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
    EXPECT_GT(countPixels(image, qRgb(200, 0, 0)), 20);
    // The square symbol stays in the right half of the wide image.
    EXPECT_EQ(countPixels(image.copy(0, 0, 32, 32), qRgb(255, 255, 255)), 32 * 32);
}

TEST(SymbolIcons, UnknownSymbolsDrawNothing)
{
    EXPECT_FALSE(hasSymbol(u"no.such.symbol"));
    const QImage image = draw(u"no.such.symbol", QRectF(0, 0, 64, 32));
    EXPECT_EQ(countPixels(image, qRgb(255, 255, 255)), 64 * 32);
}
