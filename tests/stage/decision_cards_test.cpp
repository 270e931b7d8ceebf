/*
 * Tests of the functions behind decision cards: moveCard, removeCard, addOption, setTarget and
 * clearTarget write to a DeckDocument through a SlideBinding, and the tests count the undo steps
 * each one pushes. The pure helpers are tested beside them: displayedLinks orders the grid during
 * a drag, dropTarget picks the card under the pointer, cardColors works out a card's colours,
 * cardGridColumns sizes the grid and targetSlideIndex resolves a stored target. CardsFixture keeps
 * a two-slide document whose first slide holds cards A to D and finds cards by label, so each case
 * starts from the same order.
 */
#include "stage_fixture.h"

#include "model/colors.h"
#include "model/deck_json.h"
#include "stage/decision_cards.h"
#include "ui/color_tokens.h"

using namespace kestova;
using namespace kestova::testing;

namespace {

SlideLink card(const QString &label)
{
    SlideLink link = newSlideLink();
    link.label = label;
    return link;
}

// Reduces links to their labels so that orders compare as plain string lists.
QStringList labels(const QList<SlideLink> &links)
{
    QStringList result;
    for (const SlideLink &link : links)
        result.append(link.label);
    return result;
}

// A decisions slide with cards A, B, C, D in a document of its own.
struct CardsFixture
{
    // The second, regular slide gives setTarget a slide to point at.
    CardsFixture() : document(deckOf({decisions(), slideOf(SlideLayout::regular, "Other")})) {}

    static Slide decisions()
    {
        Slide slide = newSlide(SlideLayout::decisions);
        for (const char *label : {"A", "B", "C", "D"})
            slide.links.append(card(QString::fromLatin1(label)));
        return slide;
    }

    const Slide &slide() const { return document.deck().slides.at(0); }
    // Returns a null QUuid when no card has the label.
    QUuid id(const char *label) const
    {
        for (const SlideLink &link : slide().links) {
            if (link.label == QLatin1String(label))
                return link.id;
        }
        return {};
    }
    // A new binding on each call, naming the first slide by its id.
    SlideBinding binding() { return SlideBinding(&document, slide().id); }

    DeckDocument document;
};

TEST(DecisionCardsTest, MoveCardLandsAfterOrBeforeTheTarget)
{
    // Moving forward, the dragged card lands after the target (A onto C gives B C A D); moving
    // backward, it lands before the target (D onto B gives A D B C).
    const QList<std::tuple<const char *, const char *, QStringList>> cases{
        {"A", "C", {"B", "C", "A", "D"}}, {"D", "B", {"A", "D", "B", "C"}},
        {"B", "C", {"A", "C", "B", "D"}}, {"C", "B", {"A", "C", "B", "D"}},
        {"A", "D", {"B", "C", "D", "A"}}, {"D", "A", {"D", "A", "B", "C"}},
    };
    for (const auto &[dragged, target, expected] : cases) {
        CardsFixture fixture;
        EXPECT_TRUE(moveCard(fixture.binding(), fixture.id(dragged), fixture.id(target)));
        EXPECT_EQ(labels(fixture.slide().links), expected) << dragged << " onto " << target;
        EXPECT_EQ(fixture.document.undoStack()->count(), 1);
        // The same rule orders the grid while the card hovers there.
        fixture.document.undoStack()->undo();
        EXPECT_EQ(
            labels(displayedLinks(fixture.slide().links, fixture.id(dragged), fixture.id(target))),
            expected);
    }
}

TEST(DecisionCardsTest, MissingCardsChangeNothing)
{
    CardsFixture fixture;
    const QList<SlideLink> links = fixture.slide().links;
    const QUuid a = fixture.id("A");
    const QUuid c = fixture.id("C");
    const QUuid gone = QUuid::createUuid();
    // displayedLinks returns the links unchanged when either id is missing or unknown, or when a
    // card is dropped on itself.
    for (const auto &[dragged, target] :
         QList<std::pair<std::optional<QUuid>, std::optional<QUuid>>>{
             {a, std::nullopt}, {std::nullopt, c}, {gone, c}, {a, gone}, {a, a}})
        EXPECT_EQ(displayedLinks(links, dragged, target), links);
    // Each of these returns false and pushes no undo step.
    EXPECT_FALSE(moveCard(fixture.binding(), gone, c));
    EXPECT_FALSE(moveCard(fixture.binding(), a, a));
    EXPECT_FALSE(removeCard(fixture.binding(), gone));
    EXPECT_FALSE(setTarget(fixture.binding(), gone, fixture.document.deck().slides.at(1)));
    EXPECT_EQ(fixture.document.undoStack()->count(), 0);
    EXPECT_EQ(fixture.slide().links, links);
}

TEST(DecisionCardsTest, DropTargetHoldsLowerEdgesOnly)
{
    const QUuid dragged = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    // Two 100 by 50 frames with a gap of 14 between them, from 100 to 114.
    const QHash<QUuid, QRectF> frames{{dragged, QRectF(0, 0, 100, 50)},
                                      {other, QRectF(114, 0, 100, 50)}};
    // A point counts only inside the other card's frame, with the left and top edges included and
    // the right and bottom excluded: (114, 0) and (213.9, 49.9) hit, while (214, 25) and (150, 50)
    // miss. Points in the dragged card's own frame, in the gap or above the frames give nothing.
    const QList<std::pair<QPointF, std::optional<QUuid>>> cases{
        {{114, 0}, other},         {{150, 25}, other},        {{213.9, 49.9}, other},
        {{214, 25}, std::nullopt}, {{150, 50}, std::nullopt}, {{113.9, 25}, std::nullopt},
        {{50, 25}, std::nullopt},  {{107, 25}, std::nullopt}, {{150, -1}, std::nullopt},
    };
    for (const auto &[point, expected] : cases)
        EXPECT_EQ(dropTarget(frames, dragged, point), expected) << point.x() << "," << point.y();
}

TEST(DecisionCardsTest, LinkBindingFindsItsCardByIdentifier)
{
    CardsFixture fixture;
    const QUuid c = fixture.id("C");
    // The bindings name the card by its link id, not by its place in the list.
    const LinkFieldBinding label =
        linkBinding(fixture.binding(), c, LinkFieldBinding::Field::label);
    const LinkFieldBinding subtitle =
        linkBinding(fixture.binding(), c, LinkFieldBinding::Field::subtitle);
    EXPECT_EQ(label.read(), "C");
    // A card moved elsewhere is still the one written.
    moveCard(fixture.binding(), c, fixture.id("A"));
    // Two writes in a row count as one typing run, and so as one undo step.
    EXPECT_TRUE(label.write("C1"));
    EXPECT_TRUE(label.write("C12"));
    EXPECT_TRUE(subtitle.write("sub"));
    // C was moved backward onto A, so it stands first: C, A, B, D, relabelled C12.
    EXPECT_EQ(labels(fixture.slide().links), (QStringList{"C12", "A", "B", "D"}));
    EXPECT_EQ(fixture.slide().links[0].subtitle, "sub");
    // Move, the label's typing run, the subtitle's.
    EXPECT_EQ(fixture.document.undoStack()->count(), 3);

    removeCard(fixture.binding(), c);
    const QList<SlideLink> left = fixture.slide().links;
    // Once the card is gone, reads give an empty string, and a write returns false and leaves the
    // links as they were.
    EXPECT_EQ(label.read(), "");
    EXPECT_EQ(subtitle.read(), "");
    EXPECT_FALSE(label.write("late"));
    EXPECT_EQ(fixture.slide().links, left);
}

TEST(DecisionCardsTest, AddRemoveAndTargetsAreOneStepEach)
{
    CardsFixture fixture;
    // addOption returns the id of the card it appends at the end, with the defaults checked below.
    const std::optional<QUuid> added = addOption(fixture.binding());
    ASSERT_TRUE(added);
    const SlideLink &last = fixture.slide().links.last();
    EXPECT_EQ(last.id, *added);
    EXPECT_EQ(last.label, "New option");
    EXPECT_EQ(last.subtitle, "");
    EXPECT_EQ(last.fillHex, std::nullopt);
    EXPECT_FALSE(last.filled);
    EXPECT_EQ(last.targetId, "");

    const Slide &other = fixture.document.deck().slides.at(1);
    EXPECT_TRUE(setTarget(fixture.binding(), fixture.id("B"), other));
    // The stored target is uuidText of the slide's id, which is the id without braces in upper
    // case.
    EXPECT_EQ(fixture.slide().links[1].targetId, uuidText(other.id));
    EXPECT_EQ(fixture.slide().links[1].targetId, other.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(clearTarget(fixture.binding(), fixture.id("B")));
    EXPECT_EQ(fixture.slide().links[1].targetId, "");
    EXPECT_TRUE(removeCard(fixture.binding(), fixture.id("B")));
    EXPECT_EQ(labels(fixture.slide().links), (QStringList{"A", "C", "D", "New option"}));
    // Four steps: add, set target, clear target, remove.
    EXPECT_EQ(fixture.document.undoStack()->count(), 4);

    // A binding to a slide that is gone writes nothing.
    const SlideBinding binding = fixture.binding();
    fixture.document.deleteSlides({fixture.slide().id});
    // Once the slide is gone, addOption returns nullopt and clearTarget returns false.
    EXPECT_FALSE(addOption(binding));
    EXPECT_FALSE(clearTarget(binding, fixture.id("A")));
}

TEST(DecisionCardsTest, CardColors)
{
    const ThemeStyle &theme = themeStyle(Theme::clinical);
    const QColor accent = defaultAccentColor();
    const auto link = [](std::optional<QString> fill, bool filled) {
        SlideLink result = newSlideLink();
        result.fillHex = fill;
        result.filled = filled;
        return result;
    };
    struct Case
    {
        const char *name;
        SlideLink link;
        CardColors expected;
    };
    const QColor red(0xB9, 0x1C, 0x1C);
    // When the card's fill does not parse as a colour, the text and the last colour come from the
    // light variant of the platform's primary text colour.
    const QColor platformPrimary = primaryTextColor().light();
    // The four expected colours are compared by position; the second is nullopt in every unfilled
    // case and set in every filled one.
    const QList<Case> cases{
        {"filled white",
         link("#FFFFFF", true),
         {Qt::white, QColor(Qt::white), Qt::black, Qt::black}},
        {"filled slate", link("#3B5A7A", true), {accent, accent, Qt::white, Qt::white}},
        {"unfilled red", link("#B91C1C", false), {red, std::nullopt, theme.primaryText, red}},
        {"filled without colour", link(std::nullopt, true), {accent, accent, Qt::white, Qt::white}},
        {"filled, unreadable colour",
         link("not a colour", true),
         {accent, accent, platformPrimary, platformPrimary}},
        {"unfilled without colour",
         link(std::nullopt, false),
         {accent, std::nullopt, theme.primaryText, accent}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cardColors(c.link, accent, theme), c.expected) << c.name;
    // Without a colour of its own a filled card contrasts with the accent.
    EXPECT_EQ(cardColors(link(std::nullopt, true), QColor(Qt::yellow), theme).text,
              QColor(Qt::black));
}

TEST(DecisionCardsTest, ColumnsOfTheCardGrid)
{
    // Columns are separated by gaps of 14, and the count is the largest one that keeps columns at
    // least 220 wide: 454 gives (454 - 14) / 2 = 220 in two columns, while 453 falls back to one.
    // A single column is at most 320 wide, as 453 shows, but takes the whole width when narrower,
    // as 100 shows.
    const QList<std::tuple<qreal, int, qreal>> cases{
        // Presented at 900 and 1,400 wide: 96 on either side.
        {900 - 2 * 96, 3, (708 - 2 * 14) / 3.0},
        {1400 - 2 * 96, 5, (1208 - 4 * 14) / 5.0},
        {100, 1, 100},
        {453, 1, 320},
        {454, 2, 220},
        {3000, 12, (3000 - 11 * 14) / 12.0},
    };
    for (const auto &[width, count, columnWidth] : cases) {
        const CardGridColumns columns = cardGridColumns(width);
        EXPECT_EQ(columns.count, count) << width;
        EXPECT_NEAR(columns.width, columnWidth, 1e-9) << width;
    }
    // The two presenting widths, worked out: (708 - 28) / 3 and (1208 - 56) / 5.
    EXPECT_NEAR(cardGridColumns(708).width, 226.67, 0.01);
    EXPECT_NEAR(cardGridColumns(1208).width, 230.4, 0.01);
}

TEST(DecisionCardsTest, TargetSlideIsAnExactUpperCaseMatch)
{
    const Slide first = slideOf(SlideLayout::regular, "First");
    const Slide second = slideOf(SlideLayout::regular, "Second");
    const QList<Slide> slides{first, second};
    // Only the exact upper-case text without braces matches; lower case, the braced form from
    // QUuid::toString, "$back" and an empty string all give nullopt.
    EXPECT_EQ(targetSlideIndex(slides, uuidText(second.id)), 1);
    EXPECT_EQ(targetSlideIndex(slides, uuidText(second.id).toLower()), std::nullopt);
    EXPECT_EQ(targetSlideIndex(slides, second.id.toString()), std::nullopt);
    EXPECT_EQ(targetSlideIndex(slides, "$back"), std::nullopt);
    EXPECT_EQ(targetSlideIndex(slides, ""), std::nullopt);
}

} // namespace
