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

TEST(ScreenFit, AWindowOpensCentredThenCascadesInsideTheArea)
{
    const QRect area(1920, 24, 1366, 744);
    const QSize size(1302, 680);
    const QRect first = firstWindowGeometry(size, area);
    EXPECT_EQ(first, QRect(QPoint(1920 + 32, 24 + 32), size));

    const QRect wide(0, 0, 1920, 1080);
    const QRect centred = firstWindowGeometry({1440, 900}, wide);
    EXPECT_EQ(centred, QRect(240, 90, 1440, 900));
    const QRect second = firstWindowGeometry({1440, 900}, wide, centred);
    EXPECT_EQ(second.topLeft(), centred.topLeft() + QPoint(28, 28));
    // A cascade that would leave the area starts again at its corner.
    const QRect last = firstWindowGeometry({1440, 900}, wide, QRect(460, 140, 1440, 900));
    EXPECT_EQ(last.topLeft(), QPoint(32, 32));
    // So does one after a window on another screen.
    EXPECT_EQ(firstWindowGeometry(size, area, centred).topLeft(), QPoint(1920 + 32, 24 + 32));
    // One as large as the room inside the margin still steps aside.
    EXPECT_EQ(firstWindowGeometry(size, area, first).topLeft(), first.topLeft() + QPoint(28, 28));
    // A window that fills the area takes all of it.
    EXPECT_EQ(firstWindowGeometry(area.size(), area, first), area);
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
