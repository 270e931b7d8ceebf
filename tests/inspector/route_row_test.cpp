/*
 * Tests routeLabel, which turns a slide's next-slide route into text, and RouteRow, which shows
 * that route and edits it through a popover of slide tiles. RouteFixture puts a RouteRow on the
 * deck's first slide and hands it the stored slide again after every document change; route()
 * reads what that slide stores, with nullopt meaning linear. The tests cover the label of each
 * kind of route, choosing a route from the tile grid, clearing it with the clear button or the
 * linear row, marking the current tile only for an upper-case id, and refusing to write for a
 * deleted slide.
 */
#include "inspector/route_row.h"
#include "inspector_fixture.h"
#include "model/deck_json.h"
#include "stage/slide_tile_grid.h"
#include "ui/inspector_rows.h"

#include "support/wait.h"

#include <QLabel>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// A regular slide with only its title set, so labels can be checked against known titles.
Slide titled(const QString &title)
{
    Slide slide = slideOf(SlideLayout::regular);
    slide.title = title;
    return slide;
}

// The refresh always reads slide 0, so a test that must keep the row on a deleted slide cuts this
// connection first.
struct RouteFixture
{
    explicit RouteFixture(const QList<Slide> &slides) : document(deckOf(slides)), row(&document)
    {
        QObject::connect(&document, &DeckDocument::changed, &row,
                         [this] { row.setSlide(document.deck().slides.at(0)); });
        row.setSlide(document.deck().slides.at(0));
        row.resize(272, row.sizeHint().height());
        row.show();
    }

    std::optional<QString> route() const { return document.deck().slides.at(0).nextSlideAction; }

    DeckDocument document;
    RouteRow row;
};

} // namespace

// Slides 2 to 5 hold an empty title, a blank one, one wrapped in direction marks and a
// right-to-left one, to show how each is named.
TEST(RouteLabel, NamesEveryKindOfRoute)
{
    const QList<Slide> slides = {titled("Intro"), titled(""), titled("   "),
                                 titled(QStringLiteral("\u200FFour\u202E")),
                                 titled(QStringLiteral("\u05D4\u05D9"))};
    const QString second = slides.at(1).id.toString(QUuid::WithoutBraces);
    struct Case
    {
        std::optional<QString> route;
        QString label;
    };
    // A slide id matches in either case when written without braces. Routes starting with "$" are
    // matched exactly in lower case. A braced id, an id of no slide in the deck, or any other text
    // is shown as written. Slide numbers are 1-based deck positions.
    const QList<Case> cases = {
        {std::nullopt, "Linear"},
        {second.toUpper(), "→ 2. Untitled"},
        {second.toLower(), "→ 2. Untitled"},
        {slides.at(2).id.toString(QUuid::WithoutBraces).toUpper(), "→ 3.    "},
        {slides.at(0).id.toString(QUuid::WithoutBraces), "→ 1. Intro"},
        // A title can turn neither the number before it nor itself.
        {uuidText(slides.at(3).id), "→ 4. Four"},
        {uuidText(slides.at(4).id), QStringLiteral("→ 5. \u2068\u05D4\u05D9\u2069")},
        {"$back", "← Back"},
        {"$home", "↩ Home"},
        {"$overview", "⊞ Overview"},
        {"back", "back"},
        {"home", "home"},
        {"$Back", "$Back"},
        {"", ""},
        {"{" + second + "}", "{" + second + "}"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
    };
    // The route is streamed so that a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(routeLabel(c.route, slides), c.label) << c.route.value_or("(none)").toStdString();
}

// With three slides and the row on the first, the grid holds tiles only for slides 2 and 3.
TEST(RouteRow, ChoosesAndClearsTheRoute)
{
    RouteFixture fixture({titled("One"), titled("Two"), titled("Three")});
    EXPECT_TRUE(fixture.row.clearButton()->isHidden());
    fixture.row.openRoutePicker();
    RoutePopover *popover = fixture.row.popover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->width(), RoutePopover::popoverWidth);
    // The caption reads as written, in 11 semibold; the numbers are 9.
    const auto *caption = popover->findChild<QLabel *>(QStringLiteral("routeCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "Route to");
    EXPECT_EQ(caption->font().pixelSize(), 11);
    EXPECT_EQ(caption->font().weight(), QFont::DemiBold);
    SlideTileGrid *grid = popover->grid();
    EXPECT_EQ(grid->numberFont().pixelSize(), 9);
    // Its own slide has no tile.
    ASSERT_EQ(grid->tileCount(), 2);
    EXPECT_EQ(grid->deckIndex(0), 1);
    EXPECT_EQ(grid->deckIndex(1), 2);
    saveGrab(popover, QStringLiteral("inspector-slide-route-popover"), 2);

    const QUuid third = fixture.document.deck().slides.at(2).id;
    // Tile 1 is the second tile, deck index 2, the third slide.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(1).center());
    EXPECT_EQ(fixture.route(), uuidText(third));
    // The stored id is written in upper case.
    EXPECT_EQ(fixture.route(), fixture.route()->toUpper());
    // The popover may close after the click returns, so the test waits for it.
    KESTOVA_WAIT_TRUE(!fixture.row.popover(), test::expectedWaitMs);
    EXPECT_EQ(fixture.row.label(), "→ 3. Three");
    EXPECT_FALSE(fixture.row.clearButton()->isHidden());
    saveGrab(&fixture.row, QStringLiteral("inspector-slide-route"), 2);

    QTest::mouseClick(fixture.row.clearButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.route(), std::nullopt);
    EXPECT_TRUE(fixture.row.clearButton()->isHidden());

    // Sets a route first so that the linear row has something to clear.
    fixture.row.setRouteSlide(third);
    fixture.row.openRoutePicker();
    QTest::mouseClick(fixture.row.popover()->linearRow(), Qt::LeftButton);
    EXPECT_EQ(fixture.route(), std::nullopt);
    KESTOVA_WAIT_TRUE(!fixture.row.popover(), test::expectedWaitMs);
}

// A lower-case id still names the slide in the label, but the picker marks no tile for it.
TEST(RouteRow, MarksOnlyAnUpperCaseRoute)
{
    RouteFixture fixture({titled("One"), titled("Two")});
    const QString second = fixture.document.deck().slides.at(1).id.toString(QUuid::WithoutBraces);
    fixture.document.editSlide(
        fixture.document.deck().slides.at(0).id,
        [&](Slide &slide) { slide.nextSlideAction = second.toLower(); }, QStringLiteral("Route"));
    EXPECT_EQ(fixture.row.label(), "→ 2. Two");
    fixture.row.openRoutePicker();
    EXPECT_FALSE(fixture.row.popover()->grid()->currentTile());
    fixture.row.popover()->close();
}

// The connection is cut so the row stays on the deleted first slide instead of being moved to the
// second.
TEST(RouteRow, WritesNothingForASlideThatIsGone)
{
    RouteFixture fixture({titled("One"), titled("Two")});
    const QUuid first = fixture.document.deck().slides.at(0).id;
    const QUuid second = fixture.document.deck().slides.at(1).id;
    fixture.row.openRoutePicker();
    QObject::disconnect(&fixture.document, nullptr, &fixture.row, nullptr);
    fixture.document.deleteSlides({first});
    // Routing the gone slide writes nothing and returns false.
    EXPECT_FALSE(fixture.row.setRouteSlide(second));
    // The popover stays open.
    EXPECT_TRUE(fixture.row.popover());
    fixture.row.popover()->close();
}
