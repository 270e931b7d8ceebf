#include "model/colors.h"
#include "snapshot_fixture.h"
#include "snapshots/decision_drawing.h"
#include "snapshots/quick_look_theme.h"

#include <cmath>

using namespace kestova;
using namespace kestova::testing;

namespace {

QColor cardColor(int i)
{
    return QColor::fromHsv(i * 27, 200, 210);
}

Slide slideWithCards(int count)
{
    Slide slide = newSlide(SlideLayout::decisions);
    for (int i = 0; i < count; ++i) {
        SlideLink link = newSlideLink();
        link.filled = true;
        link.fillHex = *hexString(cardColor(i));
        slide.links.append(link);
    }
    return slide;
}

Deck deckWith(Theme theme, const Slide &slide)
{
    Deck deck = newDeck();
    deck.theme = theme;
    deck.accentHex = QStringLiteral("#2A9D8F");
    deck.slides = {slide};
    return deck;
}

} // namespace

// Cards fill rows of up to three from the top of a grid 12 above the content
// box's bottom and 0.58 of its height high, 18 apart, at most 124 high; only
// the first nine are drawn.
TEST(DecisionDrawing, CardsFormTheGridOfTheirCount)
{
    struct Case
    {
        int cards;
        int columns;
        int rows;
    };
    const std::vector<Case> cases{{1, 1, 1}, {2, 2, 1}, {3, 3, 1},
                                  {4, 3, 2}, {9, 3, 3}, {12, 3, 3}};
    const QuickLookTheme theme(Theme::clinical);
    const qreal gridTop = 104 + 0.58 * 626;
    for (const Case &c : cases) {
        const Slide slide = slideWithCards(c.cards);
        const Deck deck = deckWith(Theme::clinical, slide);
        const qreal width = (1176 - 18 * (c.columns - 1)) / qreal(c.columns);
        const qreal height = std::min((0.58 * 626 - 18 * (c.rows - 1)) / c.rows, 124.0);
        for (const QSize &size : snapshotSizes) {
            SCOPED_TRACE(std::to_string(c.cards) + " cards at " + std::to_string(size.width()));
            const QImage image = renderSlideImage(size, slide, deck);
            for (int row = 0; row < c.rows; ++row) {
                for (int column = 0; column < c.columns; ++column) {
                    const int i = row * c.columns + column;
                    const qreal x = 132 + column * (width + 18) + 10;
                    const qreal middle = gridTop - row * (height + 18) - height / 2;
                    EXPECT_COLOR(pixelAt(image, x, middle),
                                 i < std::min(c.cards, 9) ? cardColor(i) : theme.background)
                        << "card " << i;
                }
            }
            // Nothing between the last row and the grid's bottom.
            const qreal lastBottom = gridTop - c.rows * height - (c.rows - 1) * 18;
            if (lastBottom > 112) {
                EXPECT_COLOR(pixelAt(image, 140, lastBottom - 6), theme.background);
            }
        }
    }
}

TEST(DecisionDrawing, CardFillComesFromTheCardTheAccentOrTheTheme)
{
    struct Case
    {
        Theme theme;
        bool filled;
        std::optional<QString> fill;
        QColor expected;
    };
    const QColor accent(0x2A, 0x9D, 0x8F);
    const QColor own(0xD9, 0x4F, 0x30);
    const std::vector<Case> cases{
        {Theme::clinical, true, "#D94F30", own},
        {Theme::clinical, true, "not a colour", accent},
        {Theme::clinical, true, std::nullopt, accent},
        {Theme::monochrome, true, "#D94F30", own},
        {Theme::monochrome, true, "#D94F3", grey(0.10)},
        {Theme::clinical, false, "#D94F30", over(grey(1, 0.92), grey(0.98))},
        {Theme::editorial, false, std::nullopt,
         over(grey(1, 0.72), QColor::fromRgbF(0.97f, 0.96f, 0.93f))},
        {Theme::dark, false, std::nullopt, over(grey(0.18, 0.92), grey(0.08))},
    };
    for (const Case &c : cases) {
        Slide slide = newSlide(SlideLayout::decisions);
        SlideLink link = newSlideLink();
        link.filled = c.filled;
        link.fillHex = c.fill;
        slide.links = {link, link, link};
        const QImage image = renderSlideImage(QSize(1440, 810), slide, deckWith(c.theme, slide));
        SCOPED_TRACE(rawValue(c.theme).toStdString() + " " + c.fill.value_or("-").toStdString());
        // One row of three cards 124 high below the grid's top.
        EXPECT_COLOR(pixelAt(image, 142, 104 + 0.58 * 626 - 62), c.expected);
    }
}

TEST(DecisionDrawing, ASlideWithoutCardsDrawsNoGrid)
{
    Slide slide = newSlide(SlideLayout::decisions);
    slide.title = QStringLiteral("Nothing to choose");
    const QuickLookTheme theme(Theme::dark);
    const QImage image = renderSlideImage(QSize(960, 540), slide, deckWith(Theme::dark, slide));
    for (const QPointF point : {QPointF(142, 400), QPointF(720, 300), QPointF(1300, 120)})
        EXPECT_COLOR(pixelAt(image, point.x(), point.y()), theme.background);
    EXPECT_TRUE(decisionCardBoxes(0, {132, 92, 1176, 626}, 1).isEmpty());
}
