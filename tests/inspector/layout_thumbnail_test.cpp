/*
 * Checks the layout thumbnail painter by drawing into an image enlarged four times and sampling
 * single points against the colour tokens. The tests fix the thumbnail's size and content area for
 * a width, and where the media tile and text bars fall for each layout and position. They check
 * that position changes only the media layouts and that the dark appearance switches colours. The
 * last test paints every combination into one sheet per appearance, checks every cell and saves
 * the sheet.
 */
#include "stage/layout_thumbnail.h"
#include "model/enum_names.h"
#include "support/picture_checks.h"
#include "ui/color_tokens.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Enough enlargement that a sample at a fractional point such as 29.5 lands on its own pixel, 118.
constexpr int scale = 4;

// The thumbnail drawn `scale` times enlarged, so that single points can be
// sampled.
QImage drawn(SlideLayout layout, SlidePosition position, bool dark = false, qreal width = 56)
{
    // A 56-wide thumbnail is 56 × 33.6 units, so the image is 224 × 135 pixels after qCeil of
    // 134.4.
    const QSizeF size = layoutThumbnailSize(width) * scale;
    QImage image(qCeil(size.width()), qCeil(size.height()), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    // Painted at the origin in unscaled units; the painter's scale does the enlarging.
    paintLayoutThumbnail(painter, QPointF(0, 0), width, layout, position, dark);
    return image;
}

QColor at(const QImage &image, qreal x, qreal y)
{
    // Maps a point in thumbnail units to its pixel, truncating, e.g. (7, 7.5) to (28, 30).
    return image.pixelColor(int(x * scale), int(y * scale));
}

// Light-appearance colours, matched by the tests that draw with dark false.
const QColor tile = accentBackgroundColor().light();
const QColor background = subtleFillColor().light();
const QColor primaryBar = primaryTextColor().light();
const QColor secondaryBar = secondaryTextColor().light();

TEST(LayoutThumbnailTest, SizeAndContentAreaFollowTheWidth)
{
    // 33.6 is 56 × 0.6.
    EXPECT_EQ(layoutThumbnailSize(56), QSizeF(56, 33.6));
    // A 6-unit inset on every side: 56 − 12 = 44 wide and 33.6 − 12 = 21.6 high.
    const QRectF content = layoutThumbnailContentRect(56);
    EXPECT_EQ(content.topLeft(), QPointF(6, 6));
    EXPECT_DOUBLE_EQ(content.width(), 44);
    EXPECT_DOUBLE_EQ(content.height(), 21.6);
    // 72 wide gives a height of 43.2, which the widget's size hint reports as 44.
    EXPECT_EQ(LayoutThumbnail(SlideLayout::web, SlidePosition::full, 72).sizeHint(), QSize(72, 44));
}

// Points of the 56-wide thumbnail and the colour each must show; the content
// area is (6, 6) to (50, 27.6).
TEST(LayoutThumbnailTest, MediaSitsWhereThePositionPutsIt)
{
    struct Case
    {
        const char *name;
        SlideLayout layout;
        SlidePosition position;
        QList<std::pair<QPointF, QColor>> points;
    };
    // The content spans x 6 to 50, so its middle is x 28. In the image-left case the point at 29.5
    // must already be background.
    const QList<Case> cases{
        {"web full: one tile over the content area",
         SlideLayout::web,
         SlidePosition::full,
         {{{8, 8}, tile}, {{48, 26}, tile}, {{3, 16}, background}}},
        {"image left: tile on the left half, bars on the right",
         SlideLayout::image,
         SlidePosition::left,
         {{{10, 25}, tile},
          {{31, 7}, primaryBar},
          {{29.5, 25}, background},
          {{48, 25}, background}}},
        {"image right: bars on the left half, tile on the right",
         SlideLayout::image,
         SlidePosition::right,
         {{{7, 7}, primaryBar}, {{10, 25}, background}, {{46, 25}, tile}}},
        {"web topBottom: tile above, bars below",
         SlideLayout::web,
         SlidePosition::topBottom,
         {{{8, 8}, tile}, {{48, 14}, tile}, {{7, 18.5}, primaryBar}, {{48, 26}, background}}},
        {"image inText: two bars, then the tile to the bottom",
         SlideLayout::image,
         SlidePosition::inText,
         {{{7, 7}, primaryBar},
          {{7, 12.2}, secondaryBar},
          {{40, 7}, background},
          {{8, 27}, tile},
          {{48, 20}, tile}}},
        {"decisions: title bar and three cards",
         SlideLayout::decisions,
         SlidePosition::full,
         {{{7, 7.5}, primaryBar}, {{20.2, 16}, background}, {{48, 26}, background}}},
    };
    // Colours are compared by name(), which leaves out alpha, and the case name and point go into
    // the failure message.
    for (const Case &c : cases) {
        const QImage image = drawn(c.layout, c.position);
        for (const auto &[point, color] : c.points)
            EXPECT_EQ(at(image, point.x(), point.y()).name().toStdString(),
                      color.name().toStdString())
                << c.name << " at " << point.x() << "," << point.y();
    }
}

// The three layouts without media must draw the same pixels at left and inText as at full. Image
// left and right differ, and web and image differ even at full.
TEST(LayoutThumbnailTest, PositionMattersOnlyForMedia)
{
    for (const SlideLayout layout :
         {SlideLayout::regular, SlideLayout::callout, SlideLayout::decisions}) {
        const QImage full = drawn(layout, SlidePosition::full);
        for (const SlidePosition position : {SlidePosition::left, SlidePosition::inText})
            EXPECT_EQ(drawn(layout, position), full) << rawValue(layout).toStdString();
    }
    EXPECT_NE(drawn(SlideLayout::image, SlidePosition::left),
              drawn(SlideLayout::image, SlidePosition::right));
    EXPECT_NE(drawn(SlideLayout::web, SlidePosition::full),
              drawn(SlideLayout::image, SlidePosition::full));
}

TEST(LayoutThumbnailTest, FollowsTheAppearance)
{
    const QImage light = drawn(SlideLayout::regular, SlidePosition::full, false);
    const QImage dark = drawn(SlideLayout::regular, SlidePosition::full, true);
    EXPECT_EQ(at(light, 40, 25).name(), background.name());
    EXPECT_EQ(at(dark, 40, 25).name(), subtleFillColor().dark().name());
    EXPECT_EQ(at(dark, 7, 7.5).name(), primaryTextColor().dark().name());
}

// Every layout at every position, light and dark, four times enlarged.
TEST(LayoutThumbnailTest, Screenshot)
{
    // Five layouts by five positions in cells of 64 × 42, giving a 1280 × 840 sheet at scale 4.
    const QList<SlideLayout> layouts{SlideLayout::regular, SlideLayout::callout,
                                     SlideLayout::decisions, SlideLayout::web, SlideLayout::image};
    const QList<SlidePosition> positions{SlidePosition::full, SlidePosition::left,
                                         SlidePosition::right, SlidePosition::topBottom,
                                         SlidePosition::inText};
    // The sheets go to the folder named by KESTOVA_TEST_OUTPUT_DIR, created if it does not exist.
    const QString folder = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        constexpr qreal cellWidth = 64;
        constexpr qreal cellHeight = 42;
        QImage image(int(positions.size() * cellWidth * scale),
                     int(layouts.size() * cellHeight * scale), QImage::Format_ARGB32);
        image.fill(canvasColor().resolved(dark));
        QPainter painter(&image);
        painter.scale(scale, scale);
        for (qsizetype row = 0; row < layouts.size(); ++row) {
            for (qsizetype column = 0; column < positions.size(); ++column)
                paintLayoutThumbnail(painter, QPointF(column * cellWidth + 4, row * cellHeight + 4),
                                     56, layouts[row], positions[column], dark);
        }
        painter.end();
        // Every cell holds a drawing of its own.
        for (qsizetype row = 0; row < layouts.size(); ++row) {
            for (qsizetype column = 0; column < positions.size(); ++column) {
                const QRect cell(int(column * cellWidth * scale), int(row * cellHeight * scale),
                                 int(cellWidth * scale), int(cellHeight * scale));
                // Every cell must differ from the canvas colour somewhere, so no combination may
                // draw nothing.
                EXPECT_FALSE(
                    test::inkBounds(image, canvasColor().resolved(dark), cell, 8).isEmpty())
                    << row << " " << column << " dark " << dark;
            }
        }
        EXPECT_TRUE(
            image.save(folder + (dark ? QStringLiteral("/inspector-layout-thumbnails-dark.png")
                                      : QStringLiteral("/inspector-layout-thumbnails-light.png"))));
    }
}

} // namespace
