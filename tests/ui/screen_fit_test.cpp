/*
 * Checks the helpers that fit windows and popups to a screen area: the first window's size, where
 * windows open and cascade, moving a rectangle into an area, and flipping a popup to its anchor's
 * other side. Each test runs table cases through one function, checks the exact result and, where
 * possible, that it stays inside the area. The cascade cases pass a WindowCascade holding the
 * previous window, the other windows, the smallest allowed frame and the title bar height. One
 * test chains ten calls and checks that every window keeps some title bar uncovered.
 */
#include "ui/screen_fit.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestova;

namespace {

// Prints rectangles readably in failures.
std::string text(const QRect &rect)
{
    // Formats as "x,y wxh", for example "0,0 1920x1080".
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
    // The preferred size is kept when it fits with a 32 pixel margin on each side; otherwise the
    // margin is kept: 1280 × 720 gives 1216 × 656. The minimum overrides the margin (700 - 64 =
    // 636 gives 640), and an area below the minimum is used whole in that direction.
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
    // 1366 × 768 with a frame of 1, 1, 20 and 5 around 1302 × 704, at the
    // least 1024 × 640.
    const QRect small(0, 0, 1366, 768);
    // framed is 1302 × 704 plus the 1 + 1 wide and 20 + 5 high frame, so 1304 × 729; smallest is
    // 1024 × 640 plus the same, so 1026 × 665.
    const QSize framed(1304, 729);
    const QSize smallest(1026, 665);
    // A restart from the top edge moves right by a step plus this height.
    const int titleBar = 20;
    // Each cascade step is 28 right and 28 down: x 31, 59, 87 and y 12, 40, 68; the second loses
    // one row and the third shrinks to 1279 × 700 so both end on the area's edges.
    const QRect smallFirst(QPoint(31, 12), framed);
    const QRect smallSecond(QPoint(59, 40), QSize(1304, 728));
    const QRect smallThird(QPoint(87, 68), QSize(1279, 700));
    const QRect tiny(0, 0, 1000, 600);
    struct Case
    {
        const char *what;
        QRect area;
        QSize size;
        std::optional<QRect> previous;
        QList<QRect> others;
        QRect expected;
    };
    // Windows are centred when alone: (1920 - 1440) / 2 = 240. Near an edge the window shrinks:
    // 460 + 28 = 488 leaves 1432 columns. Below the smallest height it restarts at the top: 768 -
    // 124 = 644 < 665, so x = 115 + 28 + 20 = 163. Below the smallest width it restarts at the
    // left one step lower: 200 + 28 = 228.
    const Case cases[] = {
        {"alone: centred", wide, {1440, 900}, {}, {}, {240, 90, 1440, 900}},
        {"alone on a small area: centred",
         side,
         {1302, 680},
         {},
         {},
         {1920 + 32, 24 + 32, 1302, 680}},
        {"a step down and right",
         wide,
         {1440, 900},
         QRect(240, 90, 1440, 900),
         {},
         {268, 118, 1440, 900}},
        {"as large as the room inside the margin, still a step aside",
         side,
         {1302, 680},
         QRect(1920 + 32, 24 + 32, 1302, 680),
         {},
         {1920 + 60, 24 + 60, 1302, 680}},
        {"nearing the right edge: narrower",
         wide,
         {1440, 900},
         QRect(460, 140, 1440, 900),
         {},
         {488, 168, 1432, 900}},
        {"nearing the foot: lower", small, framed, smallFirst, {smallFirst}, smallSecond},
        {"nearing both", small, framed, smallSecond, {smallFirst, smallSecond}, smallThird},
        {"the foot reached at the smallest size: on from the top, past the title bar's start",
         small,
         framed,
         QRect(115, 96, 1251, 672),
         {},
         {115 + 28 + titleBar, 0, 1366 - 163, 729}},
        {"the right edge reached at the smallest size: on from the left edge, a step below",
         QRect(0, 0, 1366, 1366),
         framed,
         QRect(320, 200, 1046, 729),
         {},
         {0, 228, 1304, 729}},
        {"the foot reached, a window further right: past where that one starts",
         small,
         framed,
         QRect(115, 96, 1251, 672),
         {smallFirst, QRect(191, 28, 1175, 729)},
         {191 + 28 + titleBar, 0, 1366 - 239, 729}},
        {"the right edge reached, a window lower down: a step below that one",
         QRect(0, 0, 1366, 1366),
         framed,
         QRect(320, 200, 1046, 729),
         {QRect(0, 400, 1304, 729)},
         {0, 428, 1304, 729}},
        {"no room either way: again from the corner",
         small,
         framed,
         QRect(323, 96, 1043, 672),
         {},
         {0, 0, 1304, 729}},
        {"after a window on another screen: centred",
         side,
         {1302, 680},
         QRect(240, 90, 1440, 900),
         {},
         {1920 + 32, 24 + 32, 1302, 680}},
        {"the next place near another window's corner is passed over",
         small,
         framed,
         smallFirst,
         {smallFirst, smallSecond},
         smallThird},
        {"the centre taken by a window there",
         wide,
         {1440, 900},
         {},
         {QRect(240, 90, 1440, 900)},
         {268, 118, 1440, 900}},
        {"smaller than the smallest window: all of it, whatever is there",
         tiny,
         tiny.size(),
         tiny,
         {tiny},
         tiny},
    };
    for (const Case &c : cases) {
        // The previous window steps the cascade, others block the places they already occupy, and
        // smallest sets when a shrinking window restarts instead.
        const QRect placed = firstWindowGeometry(c.size, c.area,
                                                 {.previous = c.previous,
                                                  .others = c.others,
                                                  .smallest = smallest,
                                                  .titleBarHeight = titleBar});
        EXPECT_EQ(placed, c.expected) << c.what << ": " << text(placed);
        // Whatever the case, the result must stay inside the area.
        EXPECT_TRUE(c.area.contains(placed)) << c.what;
    }
}

// Each new window opens from the one before. On a small screen taken up by
// one window, ten of them each keep a stretch of their title bar that no
// later window covers, beside an icon at its start and buttons at its end
// as high as the bar.
TEST(ScreenFit, TenWindowsInACascadeEachKeepSomeOfTheirTitleBarToGrab)
{
    const QRect area(0, 0, 1366, 768);
    const QMargins frame(1, 20, 1, 5);
    const QSize framing(frame.left() + frame.right(), frame.top() + frame.bottom());
    // The same 1304 × 729 framed window as in the cascade cases, on a 1366 × 768 screen.
    const QSize size = QSize(1302, 704) + framing;
    const WindowCascade start{.smallest = QSize(1024, 640) + framing,
                              .titleBarHeight = frame.top()};
    // The first window has no previous or others; each later one cascades from the last and avoids
    // every earlier one.
    QList<QRect> frames{firstWindowGeometry(size, area, start)};
    while (frames.size() < 10) {
        WindowCascade cascade = start;
        cascade.previous = frames.last();
        cascade.others = frames;
        frames.append(firstWindowGeometry(size, area, cascade));
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRect &window = frames.at(i);
        EXPECT_TRUE(area.contains(window)) << text(window);
        // The columns of the title bar between its icon and its buttons
        // that no later window covers.
        int free = 0;
        // Columns from one title-bar height in, past the icon, to three heights before the right
        // edge, before the buttons: left + 20 to right - 60.
        for (int x = window.left() + frame.top(); x <= window.right() - 3 * frame.top(); ++x) {
            // A column is free when no later window spans it with its top above the bottom of this
            // window's title bar.
            free += std::none_of(frames.cbegin() + i + 1, frames.cend(), [&](const QRect &later) {
                return later.left() <= x && x <= later.right() &&
                       later.top() < window.top() + frame.top();
            });
        }
        // At least 24 uncovered columns per window leave a stretch of title bar to grab.
        EXPECT_GE(free, 24) << "window " << i + 1 << " at " << text(window);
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
    // The least move in each direction: in an area reaching 900 across and 650 down, a 300 × 200
    // rectangle at (700, 500) overhangs by 100 and 50, so it goes to (600, 450).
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
        // A rectangle larger than the area cannot fit, so containment is checked only for those
        // that can; the oversized one goes to the area's top-left corner.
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
    // The wanted place keeps a gap from the anchor, and a flip keeps the same gap: below an anchor
    // at 700 to 720, 725 + 150 passes 800, so it goes to 700 - 5 - 150 = 545. Sideways the gap is
    // 6: 50 + 40 + 6 = 96. Without room on either side it is only moved back inside.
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
        // Only the top-left moves; the popup keeps its size.
        EXPECT_EQ(placed.size(), size) << c.name;
        EXPECT_TRUE(area.contains(placed)) << c.name;
    }
}
