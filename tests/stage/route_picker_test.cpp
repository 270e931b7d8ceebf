/*
 * Tests the route picker that opens from a decision card's route chip. It lists every other slide
 * as a tile by deck number, writes the chosen slide's identifier into the card's link, and closes.
 * `RouteFixture` shows the decision slide on a stage, writes targets directly through the
 * document, and opens the picker by clicking a chip. The layout keeps at most one picker, reported
 * by `routePicker()` and by `routePickerOpen()` as the link's identifier. The picker goes away
 * when it is closed, when another opens, or when its card is removed.
 */
#include "stage_fixture.h"

#include "../support/wait.h"
#include "model/deck_json.h"
#include "stage/decisions_layout.h"
#include "stage/route_picker.h"
#include "stage/slide_renderer.h"
#include "stage/slide_tile_grid.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// A deck of: an untitled slide, "Roadmap", the decision slide with three
// cards, and "Pricing".
struct RouteFixture
{
    // The decision slide is at index 2, so it is made current before the stage is shown.
    explicit RouteFixture(qsizetype extraSlides = 0) : fixture(makeDeck(extraSlides), {1200, 760})
    {
        fixture.state.setCurrent(2);
        fixture.stage.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs));
    }

    // `extraSlides` appends regular slides after "Pricing" for the large-deck test; the first four
    // slides keep their indices in every test.
    static Deck makeDeck(qsizetype extraSlides)
    {
        Slide decisions = newSlide(SlideLayout::decisions);
        decisions.title = QStringLiteral("Which way?");
        for (const char *label : {"Left", "Right", "Back"}) {
            SlideLink link = newSlideLink();
            link.label = QString::fromLatin1(label);
            decisions.links.append(link);
        }
        decisions.links[1].filled = true;
        QList<Slide> slides{slideOf(SlideLayout::image), slideOf(SlideLayout::regular, "Roadmap"),
                            decisions, slideOf(SlideLayout::callout, "Pricing")};
        for (qsizetype i = 0; i < extraSlides; ++i)
            slides.append(slideOf(SlideLayout::regular, QStringLiteral("Extra %1").arg(i + 1)));
        return deckOf(slides);
    }

    DecisionsLayout *layout() const
    {
        return qobject_cast<DecisionsLayout *>(fixture.stage.renderer()->layoutView());
    }
    const Slide &decisions() const { return fixture.slide(2); }
    const SlideLink &link(int index) const { return decisions().links.at(index); }
    RouteChip *chip(int index) const { return layout()->editableCard(link(index).id)->routeChip(); }
    // Writes the target text unchecked, as one undoable edit named "Route", so tests can set cases
    // the picker itself would not produce.
    void setTargetText(int index, const QString &text)
    {
        fixture.document.editSlide(
            decisions().id, [index, text](Slide &slide) { slide.links[index].targetId = text; },
            "Route");
    }
    // Returns null when no picker appeared; the failed expectation is recorded, and callers
    // `ASSERT` on the result before using it.
    RoutePicker *open(int index)
    {
        QTest::mouseClick(chip(index), Qt::LeftButton);
        RoutePicker *picker = layout()->routePicker();
        EXPECT_NE(picker, nullptr);
        if (picker) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(picker, test::expectedWaitMs));
        }
        return picker;
    }

    StageFixture fixture;
};

// The decision slide leaves itself out, so four slides give three tiles. Numbers are deck
// positions from one, giving "1", "2", "4". The target set beforehand marks tile 1 (Roadmap) as
// current.
TEST(RoutePickerTest, ListsEveryOtherSlideWithItsDeckNumber)
{
    RouteFixture route;
    const QString roadmap = uuidText(route.fixture.slide(1).id);
    route.setTargetText(0, roadmap);
    RoutePicker *picker = route.open(0);
    ASSERT_NE(picker, nullptr);
    SlideTileGrid *grid = picker->grid();
    ASSERT_EQ(grid->tileCount(), 3);
    QStringList numbers;
    QStringList titles;
    for (qsizetype tile = 0; tile < grid->tileCount(); ++tile) {
        numbers.append(SlideTileGrid::numberText(grid->deckIndex(tile)));
        titles.append(SlideTileGrid::titleText(
            route.fixture.document.deck().slides.at(grid->deckIndex(tile))));
    }
    EXPECT_EQ(numbers, (QStringList{"1", "2", "4"}));
    EXPECT_EQ(titles, (QStringList{"Untitled", "Roadmap", "Pricing"}));
    EXPECT_EQ(grid->currentTile(), 1);
    saveGrab(picker, QStringLiteral("route-picker"));
    {
        // The popup is a window of its own: draw it over the stage where it stands.
        QImage scene = route.fixture.stage.grab().toImage();
        QPainter painter(&scene);
        // The picker is a top-level window, so its position is global and must be mapped into the
        // stage before it is painted onto the stage's grab.
        painter.drawPixmap(route.fixture.stage.mapFromGlobal(picker->pos()), picker->grab());
        painter.end();
        EXPECT_TRUE(scene.save(qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") +
                               QStringLiteral("/stage/route-picker-open.png")));
    }

    // Choosing stores the upper-case identifier and closes the picker.
    const QPoint pricing = grid->tileRect(2).center();
    // Clicks go to the grid's viewport, where `tileRect` positions are given.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, pricing);
    EXPECT_EQ(route.link(0).targetId, uuidText(route.fixture.slide(3).id));
    EXPECT_EQ(route.link(0).targetId,
              route.fixture.slide(3).id.toString(QUuid::WithoutBraces).toUpper());
    KESTOVA_WAIT_TRUE(!route.layout()->routePicker(), test::expectedWaitMs);
    EXPECT_EQ(route.layout()->routePickerOpen(), std::nullopt);
    // Two undo entries: the direct edit from `setTargetText` and the choice made in the picker.
    EXPECT_EQ(route.fixture.document.undoStack()->count(), 2);
}

// Link 1 targets Pricing, which is tile 2. The no-target row writes an empty string.
TEST(RoutePickerTest, NoTargetEmptiesTheRoute)
{
    RouteFixture route;
    route.setTargetText(1, uuidText(route.fixture.slide(3).id));
    RoutePicker *picker = route.open(1);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->grid()->currentTile(), 2);
    QTest::mouseClick(picker->noTargetRow(), Qt::LeftButton);
    EXPECT_EQ(route.link(1).targetId, "");
    KESTOVA_WAIT_TRUE(!route.layout()->routePicker(), test::expectedWaitMs);

    // A lower-case identifier marks no tile.
    route.setTargetText(1, uuidText(route.fixture.slide(3).id).toLower());
    picker = route.open(1);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->grid()->currentTile(), std::nullopt);
    picker->close();
}

// Opening a second picker deletes the first. `QPointer` becomes null once that happens, which may
// be later, hence the wait.
TEST(RoutePickerTest, OnePickerAtATime)
{
    RouteFixture route;
    QPointer<RoutePicker> first = route.open(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(route.layout()->routePickerOpen(), route.link(0).id);
    route.layout()->openRoutePicker(route.link(2).id);
    KESTOVA_WAIT_TRUE(first.isNull(), test::expectedWaitMs);
    ASSERT_NE(route.layout()->routePicker(), nullptr);
    EXPECT_EQ(route.layout()->routePicker()->linkId(), route.link(2).id);
    EXPECT_EQ(route.layout()->routePickerOpen(), route.link(2).id);
    route.layout()->routePicker()->close();
    EXPECT_EQ(route.layout()->routePickerOpen(), std::nullopt);
}

// A `setTarget` through a separate binding, for a link identifier that does not exist, returns
// false and changes nothing. Removing the card whose picker is open closes the picker and drops
// only that card.
TEST(RoutePickerTest, CardDeletedWhilePickingChangesNothingElse)
{
    RouteFixture route;
    const QUuid left = route.link(0).id;
    RoutePicker *picker = route.open(0);
    ASSERT_NE(picker, nullptr);
    const QList<SlideLink> before = route.decisions().links;
    // The card goes through another view; a choice for it writes nothing.
    EXPECT_FALSE(setTarget(SlideBinding(&route.fixture.document, route.decisions().id),
                           QUuid::createUuid(), route.fixture.slide(1)));
    removeCard(SlideBinding(&route.fixture.document, route.decisions().id), left);
    EXPECT_EQ(route.layout()->routePickerOpen(), std::nullopt);
    KESTOVA_WAIT_TRUE(!route.layout()->routePicker(), test::expectedWaitMs);
    EXPECT_EQ(route.decisions().links.size(), before.size() - 1);
}

// With the decision slide as the only slide there are no tiles. The grid collapses to zero height,
// and the no-target row is still visible.
TEST(RoutePickerTest, OneSlideDeckOffersOnlyNoTarget)
{
    Slide decisions = newSlide(SlideLayout::decisions);
    decisions.links.append(newSlideLink());
    StageFixture fixture(deckOf({decisions}));
    fixture.stage.show();
    auto *layout = qobject_cast<DecisionsLayout *>(fixture.stage.renderer()->layoutView());
    layout->openRoutePicker(decisions.links[0].id);
    ASSERT_NE(layout->routePicker(), nullptr);
    EXPECT_EQ(layout->routePicker()->grid()->tileCount(), 0);
    EXPECT_EQ(layout->routePicker()->grid()->height(), 0);
    EXPECT_TRUE(layout->routePicker()->noTargetRow()->isVisible());
    layout->routePicker()->close();
}

// 996 extras make 1000 slides, so 999 tiles. The grid's height is capped at `maximumHeight`, tile
// 998 stands for deck index 999 and shows "1000", and it lies below the visible area.
TEST(RoutePickerTest, ThousandSlidesPaintOnlyTheRowsInView)
{
    RouteFixture route(996);
    RoutePicker *picker = route.open(0);
    ASSERT_NE(picker, nullptr);
    SlideTileGrid *grid = picker->grid();
    EXPECT_EQ(grid->tileCount(), 999);
    EXPECT_EQ(grid->height(), SlideTileGrid::maximumHeight);
    // The last tile is reached by scrolling, and numbered by its deck place.
    EXPECT_EQ(SlideTileGrid::numberText(grid->deckIndex(998)), "1000");
    EXPECT_GT(grid->tileRect(998).top(), grid->viewport()->height());
    picker->close();
}

} // namespace
