/*
 * Tests the slide page of the inspector: which sections it shows for each kind of slide, the
 * layout list that unfolds, the position buttons, the card subtitles switch, the build order's
 * opening state, and screenshots in both appearances. PageFixture owns a document over the given
 * slides and a page showing one of them. Most tests write through the page and then read the deck
 * back. They check that writes land on the page's slide by its identifier, even after other slides
 * are inserted, and that writes for a deleted slide change nothing.
 */
#include "inspector/position_row.h"
#include "inspector/slide_section.h"
#include "inspector_fixture.h"
#include "stage/layout_picker_row.h"
#include "stage/layout_thumbnail.h"
#include "support/picture_checks.h"
#include "support/wait.h"
#include "ui/color_tokens.h"
#include "ui/inspector_rows.h"
#include "ui/toggle_switch.h"

#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Takes the slide by value and returns it with one more card; the default id is a new random one,
// so nested calls give cards with distinct ids.
Slide withCard(Slide slide, const QUuid &cardId = QUuid::createUuid())
{
    SlideLink card = newSlideLink();
    card.id = cardId;
    slide.links.append(card);
    return slide;
}

// A page over its own document, showing the slide at `idx`.
struct PageFixture
{
    // The page is sized but not shown; tests that need it visible call show() themselves.
    explicit PageFixture(const QList<Slide> &slides, qsizetype idx = 0)
        : document(deckOf(slides)), page(&document)
    {
        page.resize(272, 600);
        page.showSlide(idx);
    }

    const Slide &slide(qsizetype index) const { return document.deck().slides.at(index); }

    DeckDocument document;
    SlideSection page;
};

QList<SlideLayout> layoutsOf(const QList<LayoutPickerRow *> &rows)
{
    QList<SlideLayout> layouts;
    for (const LayoutPickerRow *row : rows)
        layouts.append(row->layout());
    return layouts;
}

} // namespace

TEST(SlideSection, ShowsTheSectionsOfItsSlide)
{
    const QUuid card = QUuid::createUuid();
    struct SectionCase
    {
        const char *name;
        Slide slide;
        std::optional<QUuid> selected;
        QStringList sections;
    };
    // Reveal shows for a body, even one of spaces, or for a card, but not for an empty regular
    // slide. Selected card shows only when the selected id is a card on this slide, and web slides
    // show Profile and Actions.
    const QList<SectionCase> cases = {
        {"regular, empty body", slideOf(SlideLayout::regular), {}, {"Layout", "Routing"}},
        {"body of spaces",
         slideOf(SlideLayout::callout, "   "),
         {},
         {"Layout", "Reveal", "Routing"}},
        {"decisions without cards",
         slideOf(SlideLayout::decisions),
         {},
         {"Layout", "Cards", "Routing"}},
        {"decisions with a card",
         withCard(slideOf(SlideLayout::decisions)),
         {},
         {"Layout", "Cards", "Reveal", "Routing"}},
        {"its card selected",
         withCard(slideOf(SlideLayout::decisions), card),
         card,
         {"Layout", "Cards", "Selected card", "Reveal", "Routing"}},
        {"a card of another slide selected",
         withCard(slideOf(SlideLayout::decisions)),
         card,
         {"Layout", "Cards", "Reveal", "Routing"}},
        {"web without address or actions",
         slideOf(SlideLayout::web),
         {},
         {"Layout", "Profile", "Actions", "Routing"}},
        {"image with body",
         slideOf(SlideLayout::image, "Caption"),
         {},
         {"Layout", "Image", "Reveal", "Routing"}},
    };
    for (const SectionCase &row : cases) {
        SCOPED_TRACE(row.name);
        PageFixture fixture({row.slide});
        fixture.page.setSelectedLinkId(row.selected);
        EXPECT_EQ(fixture.page.shownSections(), row.sections);
        // One divider between each pair of shown sections: five sections give four dividers.
        EXPECT_EQ(fixture.page.shownDividers(), row.sections.size() - 1);
    }
}

TEST(SlideSection, SelectedCardFollowsTheDocument)
{
    const QUuid card = QUuid::createUuid();
    // The inner call adds a card with a random id at index 0; the outer one appends `card` at
    // index 1.
    PageFixture fixture({withCard(withCard(slideOf(SlideLayout::decisions)), card)});
    fixture.page.setSelectedLinkId(card);
    EXPECT_EQ(fixture.page.selectedCardIndex(), 1);
    fixture.document.editSlide(
        fixture.slide(0).id, [](Slide &slide) { slide.links.removeFirst(); }, "Remove");
    EXPECT_EQ(fixture.page.selectedCardIndex(), 0) << "read from the document, not the copy";
}

TEST(SlideSection, LayoutListUnfoldsTheOtherLayoutsAtFull)
{
    Slide web = slideOf(SlideLayout::web);
    web.position = SlidePosition::left;
    PageFixture fixture({web});
    LayoutPickerRow *header = fixture.page.layoutHeader();
    EXPECT_EQ(header->chevronSymbol(), "chevron.down");
    EXPECT_EQ(header->thumbnail()->position(), SlidePosition::left);

    // Clicks near the header's top-right corner to unfold; the later click, at the default centre,
    // folds it again.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 4, 4));
    EXPECT_TRUE(fixture.page.layoutExpanded());
    EXPECT_EQ(header->chevronSymbol(), "chevron.up");
    const QList<LayoutPickerRow *> others = fixture.page.otherLayoutRows();
    // The other layouts come in a fixed order and leave out web, the current one.
    EXPECT_EQ(layoutsOf(others), QList<SlideLayout>({SlideLayout::regular, SlideLayout::callout,
                                                     SlideLayout::decisions, SlideLayout::image}));
    for (const LayoutPickerRow *row : others) {
        EXPECT_TRUE(row->isVisibleTo(&fixture.page));
        // The others show their thumbnails at full, while the header keeps the slide's left
        // position.
        EXPECT_EQ(row->thumbnail()->position(), SlidePosition::full);
        EXPECT_FALSE(row->showsChevron());
    }

    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_FALSE(fixture.page.layoutExpanded());
    EXPECT_EQ(header->chevronSymbol(), "chevron.down");
}

TEST(SlideSection, PickingALayoutKeepsThePositionAndFolds)
{
    Slide web = slideOf(SlideLayout::web);
    web.position = SlidePosition::left;
    PageFixture fixture({web});
    EXPECT_TRUE(fixture.page.positionRowShown());
    fixture.page.show();
    fixture.page.toggleLayoutExpanded();
    // Wait for the list to unfold, as a user would.
    KESTOVA_WAIT_TRUE(listsAtRest(&fixture.page), test::expectedWaitMs);

    // The first other layout is regular.
    QTest::mouseClick(fixture.page.otherLayoutRows().at(0), Qt::LeftButton);
    EXPECT_EQ(fixture.slide(0).layout, SlideLayout::regular);
    // Switching to a layout without a position row keeps the stored position.
    EXPECT_EQ(fixture.slide(0).position, SlidePosition::left);
    EXPECT_FALSE(fixture.page.layoutExpanded());
    // showSlide re-reads the slide, so the page reflects the new layout.
    fixture.page.showSlide(0);
    EXPECT_FALSE(fixture.page.positionRowShown());

    // Switching on to image brings the row back with left, the kept position, still selected.
    fixture.page.pickLayout(SlideLayout::image);
    fixture.page.showSlide(0);
    EXPECT_TRUE(fixture.page.positionRowShown());
    EXPECT_TRUE(fixture.page.positionRow()->button(SlidePosition::left)->isSelected());
    EXPECT_EQ(fixture.page.layoutHeader()->thumbnail()->position(), SlidePosition::left);
}

TEST(SlideSection, PositionRowForWebAndImageOnly)
{
    for (const SlideLayout layout : allCases<SlideLayout>()) {
        SCOPED_TRACE(rawValue(layout).toStdString());
        PageFixture fixture({slideOf(layout)});
        // Only web and image slides have a position row.
        const bool expected = layout == SlideLayout::web || layout == SlideLayout::image;
        EXPECT_EQ(fixture.page.positionRowShown(), expected);
        if (!expected)
            continue;
        const QList<PositionButton *> &buttons = fixture.page.positionRow()->buttons();
        QStringList help;
        for (const PositionButton *button : buttons)
            help.append(button->toolTip());
        // One button per position, with their tooltips in this order.
        EXPECT_EQ(help, QStringList({"Full", "Left", "Right", "Top", "Bottom"}));
        EXPECT_TRUE(buttons.at(0)->isSelected()) << "a new slide stands at full";
    }
}

TEST(SlideSection, PositionButtonsWriteThePosition)
{
    PageFixture fixture({slideOf(SlideLayout::web)});
    PositionRow *row = fixture.page.positionRow();
    QTest::mouseClick(row->button(SlidePosition::topBottom), Qt::LeftButton);
    EXPECT_EQ(fixture.slide(0).position, SlidePosition::topBottom);
    fixture.page.showSlide(0);
    EXPECT_TRUE(row->button(SlidePosition::topBottom)->isSelected());
    EXPECT_FALSE(row->button(SlidePosition::full)->isSelected());

    // The position it already has is no edit: no undo step, nothing to save.
    fixture.document.undoStack()->setClean();
    const int steps = fixture.document.undoStack()->count();
    // Clicking the position already set adds no undo step and leaves the document unmodified.
    QTest::mouseClick(row->button(SlidePosition::topBottom), Qt::LeftButton);
    EXPECT_EQ(fixture.document.undoStack()->count(), steps);
    EXPECT_FALSE(fixture.document.isModified());
}

TEST(SlideSection, WritesReachThePageSlideByIdentifier)
{
    // The page still shows the second slide when the deck changes under it.
    PageFixture fixture({slideOf(SlideLayout::web), slideOf(SlideLayout::web)}, 1);
    const QUuid shown = fixture.slide(1).id;
    // Inserting at 0 moves the shown slide from index 1 to 2.
    fixture.document.insertSlides(0, {slideOf(SlideLayout::web)});
    // The list is unfolded before the pick, as it would be when a user picks.
    fixture.page.toggleLayoutExpanded();
    fixture.page.pickLayout(SlideLayout::callout);
    QTest::mouseClick(fixture.page.positionRow()->button(SlidePosition::right), Qt::LeftButton);
    // Only the shown slide, found by id, takes the new layout and position; all others stay web at
    // full.
    for (const Slide &slide : fixture.document.deck().slides) {
        SCOPED_TRACE(slide.id.toString().toStdString());
        EXPECT_EQ(slide.layout, slide.id == shown ? SlideLayout::callout : SlideLayout::web);
        EXPECT_EQ(slide.position, slide.id == shown ? SlidePosition::right : SlidePosition::full);
    }

    fixture.document.deleteSlides({shown});
    const Deck before = fixture.document.deck();
    // After the shown slide is deleted, layout, position and subtitles writes all change nothing.
    fixture.page.pickLayout(SlideLayout::decisions);
    QTest::mouseClick(fixture.page.positionRow()->button(SlidePosition::left), Qt::LeftButton);
    QTest::mouseClick(fixture.page.cardSubtitlesRow()->toggle(), Qt::LeftButton);
    EXPECT_EQ(fixture.document.deck(), before);
    EXPECT_FALSE(fixture.page.layoutExpanded()) << "the list folds all the same";
}

TEST(SlideSection, CardSubtitlesSwitchShowsAndWritesTheSlide)
{
    Slide decisions = slideOf(SlideLayout::decisions);
    decisions.showLinkSubtitles = true;
    PageFixture fixture({decisions, slideOf(SlideLayout::decisions)});
    InspectorToggleRow *row = fixture.page.cardSubtitlesRow();
    EXPECT_EQ(row->title(), "Card subtitles");
    EXPECT_TRUE(row->isOn());
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    // The switch writes the shown slide 0 and turns off with it.
    EXPECT_FALSE(fixture.slide(0).showLinkSubtitles);
    fixture.page.showSlide(1);
    // Slide 1 never had subtitles on, so showing it leaves the switch off.
    EXPECT_FALSE(row->isOn());
    fixture.page.showSlide(0);
    EXPECT_FALSE(row->isOn());
    // The row is at least 24 pixels tall.
    EXPECT_GE(row->sizeHint().height(), 24);
}

TEST(SlideSection, BuildOrderStartsOpenOnlyForTheFirstSlideShownStepByStep)
{
    Slide stepwise = slideOf(SlideLayout::regular, "One\nTwo");
    stepwise.reveal = RevealMode::reveal;
    PageFixture fixture({stepwise, slideOf(SlideLayout::regular, "Three")});
    // The first slide shown is step by step, so build order opens; showing a plain slide next
    // keeps it open.
    EXPECT_TRUE(fixture.page.buildOrderExpanded());
    fixture.page.showSlide(1);
    EXPECT_TRUE(fixture.page.buildOrderExpanded());

    PageFixture other({slideOf(SlideLayout::regular), stepwise}, 0);
    other.page.showSlide(1);
    // When the first slide shown is plain, build order stays closed even after showing a
    // step-by-step slide.
    EXPECT_FALSE(other.page.buildOrderExpanded());
}

TEST(SlideSection, Screenshots)
{
    for (const bool dark : {false, true}) {
        const QUuid card = QUuid::createUuid();
        Slide slide = withCard(slideOf(SlideLayout::decisions, "Pick a path"), card);
        // Uses the whole inspector, not a page alone, in light then dark appearance.
        InspectorFixture fixture(deckOf({slide}));
        useAppearance(&fixture.inspector, dark);
        fixture.inspector.setSelectedLinkId(card);
        fixture.inspector.show();
        // Waits for flashing to end so the grab shows a steady picture.
        KESTOVA_WAIT_TRUE(!fixture.inspector.isFlashing(), test::expectedWaitMs);
        const QImage picture =
            saveGrab(&fixture.inspector,
                     dark ? "inspector-slide-decisions-dark" : "inspector-slide-decisions-light");
        // The page in the appearance's own colours, with its texts drawn.
        const QColor surface = surfaceColor().resolved(dark);
        // A pixel near the bottom-left corner must be the appearance's surface colour.
        EXPECT_EQ(picture.pixelColor(2, picture.height() - 3).name(), surface.name()) << dark;
        // Primary text colour appears somewhere, so texts were drawn.
        EXPECT_TRUE(test::showsColor(picture, primaryTextColor().resolved(dark))) << dark;
        const QRect ink = test::inkBounds(picture, surface);
        // Anything differing from the surface must span more than a third of the height, so the
        // page is filled, not blank.
        EXPECT_GT(ink.height(), picture.height() / 3) << dark;
    }
}
