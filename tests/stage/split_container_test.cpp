/*
 * Checks that SplitContainer gives its whole width or height to the content and text panes and
 * adds a one-pixel divider between them, for each slide position that has an arrangement. Each
 * case builds the container from SplitContainer::arrangement, sizes and shows it, then compares
 * both panes' geometry. The second test checks that the divider's place follows the width.
 */
#include "stage_fixture.h"

#include "stage/split_container.h"

#include <QFrame>
#include <QLabel>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Fills the label with its Window colour, which autoFillBackground needs, so each pane's area
// shows in the saved pictures.
QLabel *pane(const QString &text, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    label->setPalette(palette);
    return label;
}

TEST(SplitContainerTest, PanesShareTheWholeExtentAndTheDividerComesInAddition)
{
    using Orientation = SplitContainer::Orientation;
    struct Case
    {
        const char *name;
        SlidePosition position;
        QSize size;
        QRect content;
        QRect text;
    };
    // The panes split the extent 62 to 38 across or 60 to 40 down, and the divider adds one pixel.
    // At 1000 wide: content 0..619, divider at 620, text 621..1000, so 620 + 1 + 380 = 1001. At
    // 1200: 744 + 1 + 456. At zero size the text pane still starts one pixel in.
    const QList<Case> cases{
        {"left", SlidePosition::left, {1000, 600}, {0, 0, 620, 600}, {621, 0, 380, 600}},
        {"right", SlidePosition::right, {1000, 600}, {381, 0, 620, 600}, {0, 0, 380, 600}},
        {"top and bottom",
         SlidePosition::topBottom,
         {1000, 600},
         {0, 0, 1000, 360},
         {0, 361, 1000, 240}},
        {"widened", SlidePosition::left, {1200, 600}, {0, 0, 744, 600}, {745, 0, 456, 600}},
        {"zero size", SlidePosition::left, {0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // An empty result means the position has no split; full and inText give none, as checked
        // after the loop.
        const auto arrangement = SplitContainer::arrangement(c.position);
        ASSERT_TRUE(arrangement);
        SplitContainer split(*arrangement, pane(QStringLiteral("Content"), QColor("#8CB4E0")),
                             pane(QStringLiteral("Text"), QColor("#F4E3B5")));
        split.resize(c.size);
        split.show();
        EXPECT_EQ(split.content()->geometry(), c.content) << c.name;
        EXPECT_EQ(split.text()->geometry(), c.text) << c.name;
        const bool horizontal = arrangement->orientation == Orientation::horizontal;
        const QRect divider = split.divider()->geometry();
        // Only the divider's thickness along the split is fixed, at one pixel; its length is not
        // checked.
        EXPECT_EQ(horizontal ? divider.width() : divider.height(), 1) << c.name;
        // Only the 1000 by 600 cases are saved as pictures, named by the position's raw value.
        if (c.size == QSize(1000, 600)) {
            saveGrab(&split, QStringLiteral("split-%1").arg(rawValue(c.position)));
        }
    }
    EXPECT_FALSE(SplitContainer::arrangement(SlidePosition::full));
    EXPECT_FALSE(SplitContainer::arrangement(SlidePosition::inText));
}

// The divider sits at 62% of the width: 620 at 1000, then 744 at 1200, so it moves when the
// container widens.
TEST(SplitContainerTest, WideningMovesTheDivider)
{
    SplitContainer split(*SplitContainer::arrangement(SlidePosition::left), new QWidget,
                         new QWidget);
    split.resize(1000, 600);
    split.show();
    EXPECT_EQ(split.divider()->x(), 620);
    split.resize(1200, 600);
    EXPECT_EQ(split.divider()->x(), 744);
}

} // namespace
