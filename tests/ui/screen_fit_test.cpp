#include "ui/screen_fit.h"

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Prints rectangles readably in failures.
std::string text(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

} // namespace

TEST(ScreenFit, AWindowTakesThePreferredSizeAsFarAsTheScreenAllows)
{
    const QSize preferred(1440, 900);
    const QSize minimum(1024, 640);
    struct Case
    {
        QRect area;
        QSize expected;
    };
    const Case cases[] = {
        // Room for all of it.
        {{0, 0, 1920, 1080}, {1440, 900}},
        {{0, 0, 1920, 1080 - 27}, {1440, 900}},
        // 1920 × 1080 at 150 %: shrunk, a margin left all round.
        {{0, 0, 1280, 720}, {1280 - 64, 720 - 64}},
        {{1920, 0, 1366, 768}, {1366 - 64, 768 - 64}},
        // The margin gives way to the minimum height.
        {{0, 32, 1366, 700}, {1366 - 64, 640}},
        // Smaller than the minimum: the whole area in that direction.
        {{0, 0, 1000, 900}, {1000, 900 - 64}},
        {{0, 0, 1000, 600}, {1000, 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firstWindowSize(preferred, minimum, c.area), c.expected) << text(c.area);
}

TEST(ScreenFit, AWindowOpensCentredThenCascadesApartInsideTheArea)
{
    const QRect wide(0, 0, 1920, 1080);
    const QRect side(1920, 24, 1366, 744);
    // 1366 × 768 with a frame of 1, 1, 20 and 5 around 1302 × 704.
    const QRect small(0, 0, 1366, 768);
    const QSize framed(1304, 729);
    const QRect smallFirst(QPoint(31, 19), framed);
    const QRect smallSecond(QPoint(59, 0), framed);
    const QRect smallThird(QPoint(0, 28), framed);
    struct Case
    {
        const char *what;
        QRect area;
        QSize size;
        std::optional<QRect> previous;
        QList<QRect> others;
        QPoint expected;
    };
    const Case cases[] = {
        {"alone: centred", wide, {1440, 900}, {}, {}, {240, 90}},
        {"alone on a small area: centred", side, {1302, 680}, {}, {}, {1920 + 32, 24 + 32}},
        {"a step down and right", wide, {1440, 900}, QRect(240, 90, 1440, 900), {}, {268, 118}},
        {"as large as the room inside the margin, still a step aside",
         side,
         {1302, 680},
         QRect(1920 + 32, 24 + 32, 1302, 680),
         {},
         {1920 + 60, 24 + 60}},
        {"leaving on the right: again from the left edge",
         wide,
         {1440, 900},
         QRect(460, 140, 1440, 900),
         {},
         {0, 168}},
        {"leaving at the foot: again from the top edge",
         small,
         framed,
         smallFirst,
         {smallFirst},
         {59, 0}},
        {"leaving on both: again from the corner",
         wide,
         {1440, 900},
         QRect(470, 170, 1440, 900),
         {},
         {0, 0}},
        {"after a window on another screen: centred",
         side,
         {1302, 680},
         QRect(240, 90, 1440, 900),
         {},
         {1920 + 32, 24 + 32}},
        {"the next place near another window's corner is passed over",
         small,
         framed,
         smallSecond,
         {smallFirst, smallSecond},
         {0, 28}},
        {"so are several",
         small,
         framed,
         smallThird,
         {smallFirst, smallSecond, smallThird},
         {0, 0}},
        {"the centre taken by a window there",
         wide,
         {1440, 900},
         {},
         {QRect(240, 90, 1440, 900)},
         {268, 118}},
        {"filling the area: all of it, whatever is there",
         small,
         small.size(),
         small,
         {small},
         {0, 0}},
    };
    for (const Case &c : cases) {
        const QRect placed = firstWindowGeometry(c.size, c.area, c.previous, c.others);
        EXPECT_EQ(placed, QRect(c.expected, c.size)) << c.what << ": " << text(placed);
        EXPECT_TRUE(c.area.contains(placed)) << c.what;
    }
}

TEST(ScreenFit, ARectangleMovesTheLeastIntoTheArea)
{
    const QRect area(100, 50, 800, 600);
    struct Case
    {
        QRect rect;
        QRect expected;
    };
    const Case cases[] = {
        {{200, 100, 300, 200}, {200, 100, 300, 200}},
        {{700, 500, 300, 200}, {600, 450, 300, 200}},
        {{20, 10, 300, 200}, {100, 50, 300, 200}},
        {{700, 10, 300, 200}, {600, 50, 300, 200}},
        // Too large: its top-left corner stays reachable.
        {{300, 300, 900, 700}, {100, 50, 900, 700}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fitRect(c.rect, area), c.expected) << text(c.rect);
        if (c.rect.width() <= area.width() && c.rect.height() <= area.height()) {
            EXPECT_TRUE(area.contains(fitRect(c.rect, area))) << text(c.rect);
        }
    }
}

TEST(ScreenFit, APopupTurnsToTheAnchorsOtherSideWhereTheScreenEnds)
{
    const QRect area(0, 0, 1000, 800);
    const QSize size(200, 150);
    struct Case
    {
        const char *name;
        QRect anchor;
        QPoint wanted;
        QPoint expected;
    };
    const Case cases[] = {
        {"below, room", {400, 100, 40, 20}, {320, 125}, {320, 125}},
        {"below, screen ends", {400, 700, 40, 20}, {320, 725}, {320, 545}},
        // Its last row on the area's last row: it fits, so it stays.
        {"below, ends on the last row", {400, 625, 40, 20}, {320, 650}, {320, 650}},
        {"above, starts on the first row", {400, 155, 40, 20}, {320, 0}, {320, 0}},
        {"above, screen ends", {400, 40, 40, 20}, {320, -115}, {320, 65}},
        {"left, screen ends", {50, 300, 40, 20}, {-156, 300}, {96, 300}},
        {"right, screen ends", {900, 300, 40, 20}, {946, 300}, {694, 300}},
        {"below, past the right edge", {960, 100, 40, 20}, {880, 125}, {800, 125}},
        // No room on either side: kept on the screen all the same.
        {"below, no room anywhere", {400, 0, 40, 790}, {320, 795}, {320, 0}},
    };
    for (const Case &c : cases) {
        const QRect placed = fitPopup(QRect(c.wanted, size), c.anchor, area);
        EXPECT_EQ(placed.topLeft(), c.expected) << c.name;
        EXPECT_EQ(placed.size(), size) << c.name;
        EXPECT_TRUE(area.contains(placed)) << c.name;
    }
}
