/*
 * Tests the inspector's reveal section. RevealFixture builds a one-slide document and a
 * RevealSection, and hands the section the stored slide again after every document change, so
 * edits made through the section show back in it. The tests cover switching between the two reveal
 * modes through the unfolding list, which order editor each layout gets, a pick made after the
 * slide is gone, the open state that the build-order and card-order editors share on the slide
 * page, and the section sitting beside Routing in the inspector's slide page.
 */
#include "inspector/build_order_editor.h"
#include "inspector/card_reveal_order.h"
#include "stage/layout_picker_row.h"
#include "inspector/reveal_section.h"
#include "inspector/route_row.h"
#include "inspector/slide_section.h"
#include "inspector_fixture.h"

#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Members are built in declaration order, so `document` exists before `section` is handed its
// address.
struct RevealFixture
{
    explicit RevealFixture(const Slide &slide) : document(deckOf({slide})), section(&document)
    {
        // Without this the section would keep the slide it was first given and never see its own
        // edits. The emptiness check covers a test that deletes the only slide; the section then
        // keeps the gone slide.
        QObject::connect(&document, &DeckDocument::changed, &section, [this] {
            if (!document.deck().slides.isEmpty())
                section.setSlide(document.deck().slides.at(0));
        });
        // The connection fires only on later changes, so the first slide is set here.
        section.setSlide(slide);
        section.resize(272, 400);
        section.show();
    }

    // Reads the stored copy, which holds the edits, not the slide passed to the constructor.
    const Slide &slide() const { return document.deck().slides.at(0); }

    DeckDocument document;
    RevealSection section;
};

} // namespace

// The plan {{1, 0}} is stored while the slide shows everything at once, so switching to reveal
// must bring it into the build order editor unchanged.
TEST(RevealSection, SwitchesModesKeepingTheStepOrder)
{
    Slide slide = slideOf(SlideLayout::regular, QStringLiteral("a\nb"));
    slide.revealPlan = RevealSteps{{1, 0}};
    RevealFixture fixture(slide);
    RevealSection &section = fixture.section;
    // The slide's reveal mode is never set here, so the test expects a fresh slide to show
    // everything at once.
    EXPECT_EQ(section.currentRow()->mode(), RevealMode::all);
    EXPECT_FALSE(section.isExpanded());
    EXPECT_FALSE(section.showsOrderEditor());

    QTest::mouseClick(section.currentRow(), Qt::LeftButton);
    EXPECT_TRUE(section.isExpanded());
    // The open list offers only the other mode.
    EXPECT_EQ(section.otherRow()->mode(), RevealMode::reveal);
    // The list is still unfolding; the row's own click stands for the user's.
    section.otherRow()->click();
    EXPECT_EQ(fixture.slide().reveal, RevealMode::reveal);
    EXPECT_FALSE(section.isExpanded());
    EXPECT_TRUE(section.showsOrderEditor());
    EXPECT_FALSE(section.buildOrder()->isHidden());
    EXPECT_EQ(section.buildOrder()->steps(), (RevealSteps{{1, 0}}));

    // A round trip through all-at-once must not drop the stored plan.
    section.pickMode(RevealMode::all);
    section.pickMode(RevealMode::reveal);
    EXPECT_EQ(fixture.slide().revealPlan, (RevealSteps{{1, 0}}));
    // Choosing the mode already stored is no edit.
    const int steps = fixture.document.undoStack()->count();
    EXPECT_FALSE(section.setRevealMode(RevealMode::reveal));
    EXPECT_EQ(fixture.document.undoStack()->count(), steps);
}

// The editor follows the layout, not the links: a decisions slide with no links gets the card
// order, and a regular slide with two links still gets the build order.
TEST(RevealSection, ShowsTheEditorOfTheSlidesLayout)
{
    struct Case
    {
        SlideLayout layout;
        bool cards;
        bool cardOrder;
    };
    for (const Case &c :
         {Case{SlideLayout::decisions, false, true}, Case{SlideLayout::regular, true, false},
          Case{SlideLayout::callout, false, false}}) {
        Slide slide = slideOf(c.layout, QStringLiteral("text on the slide"));
        slide.reveal = RevealMode::reveal;
        if (c.cards)
            slide.links = {newSlideLink(), newSlideLink()};
        RevealFixture fixture(slide);
        // Exactly one of the two editors shows in each case.
        EXPECT_EQ(!fixture.section.cardOrder()->isHidden(), c.cardOrder);
        EXPECT_EQ(!fixture.section.buildOrder()->isHidden(), !c.cardOrder);
    }
}

// After the delete, the fixture's guard leaves the section on the gone slide, and the pick must
// then only fold the list.
TEST(RevealSection, AChoiceForAGoneSlideOnlyClosesTheList)
{
    RevealFixture fixture(slideOf(SlideLayout::regular, QStringLiteral("a")));
    fixture.section.toggleExpanded();
    fixture.document.deleteSlides({fixture.slide().id});
    fixture.section.pickMode(RevealMode::reveal);
    EXPECT_FALSE(fixture.section.isExpanded());
    // The single undo step is the deletion, so the pick added none.
    EXPECT_EQ(fixture.document.undoStack()->count(), 1);
}

// Folding the card order through its header also folds the page's build order flag and the build
// order editor.
TEST(RevealSection, BothOrderEditorsShareTheOpenState)
{
    Slide slide = slideOf(SlideLayout::decisions, QStringLiteral("a"));
    slide.reveal = RevealMode::reveal;
    slide.links = {newSlideLink()};
    DeckDocument document(deckOf({slide}));
    SlideSection page(&document);
    page.showSlide(0);
    // Open from the start on a slide revealed step by step.
    EXPECT_TRUE(page.buildOrderExpanded());
    EXPECT_TRUE(page.revealSection()->cardOrder()->isExpanded());
    QTest::mouseClick(page.revealSection()->cardOrder()->header(), Qt::LeftButton);
    EXPECT_FALSE(page.buildOrderExpanded());
    EXPECT_FALSE(page.revealSection()->buildOrder()->isExpanded());
    // One link gives the singular "1 card".
    EXPECT_EQ(page.revealSection()->cardOrder()->header()->countText(), "1 card");
}

// The route is stored as the next slide's id without braces, in upper case, the form the route
// tests expect.
TEST(RevealSection, SitsInTheSlidePageWithTheRoute)
{
    Slide first = slideOf(SlideLayout::regular, QStringLiteral("Growth\nRetention\nNext quarter"));
    first.reveal = RevealMode::reveal;
    first.revealPlan = RevealSteps{{0, 1}, {2}};
    Slide second = slideOf(SlideLayout::regular);
    second.title = QStringLiteral("Summary");
    first.nextSlideAction = second.id.toString(QUuid::WithoutBraces).toUpper();
    InspectorFixture fixture(deckOf({first, second}));
    fixture.inspector.show();
    SlideSection *page = fixture.inspector.slidePage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->shownSections().contains("Reveal"));
    EXPECT_TRUE(page->shownSections().contains("Routing"));
    saveGrab(&fixture.inspector, QStringLiteral("inspector-slide-page-reveal"), 1);
}
