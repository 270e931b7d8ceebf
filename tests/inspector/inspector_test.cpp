/*
 * Checks the inspector column end to end through InspectorFixture. The tests cover which page it
 * shows and what its header says for each focus, card selection and current slide, when the header
 * flashes, and which pages are kept or rebuilt. Tests drive the document, PresentationState and
 * Inspector setters directly. They call settle() so that replaced pages are deleted before
 * QPointer or page checks. The drawing tests grab the widget and compare sampled pixels with the
 * colour tokens for the active appearance.
 */
#include "inspector/deck_section.h"
#include "inspector/selected_card_editor.h"
#include "inspector/slide_actions_list.h"
#include "inspector/slide_section.h"
#include "inspector_fixture.h"
#include "support/picture_checks.h"
#include "support/wait.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/inspector_picker_row.h"
#include "ui/inspector_rows.h"
#include "ui/section_caption.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The three page widgets the inspector can hold, of which exactly one should exist at any time.
enum class Page { deck, slide, none };

// Fails the running test unless exactly one of the deck page, slide page and empty label exists,
// then names that one. If the deck page and the slide page both existed, the sum would be 2 and
// the expectation would fail.
Page shownPage(const Inspector &inspector)
{
    EXPECT_EQ(int(bool(inspector.deckPage())) + int(bool(inspector.slidePage())) +
                  int(bool(inspector.noSlideLabel())),
              1);
    if (inspector.deckPage())
        return Page::deck;
    return inspector.slidePage() ? Page::slide : Page::none;
}

// `count` slides of the decisions layout; zero gives an empty deck.
QList<Slide> slides(int count)
{
    QList<Slide> list;
    for (int i = 0; i < count; ++i)
        list.append(slideOf(SlideLayout::decisions));
    return list;
}

// One row of the header test: deck size, current index, focus and card selection go in; the
// expected title and page come out.
struct TitleCase
{
    const char *name;
    int slideCount;
    qint64 current;
    InspectorFocus focus;
    bool cardSelected;
    QString title;
    Page page;
};

} // namespace

TEST(Inspector, TitleAndPageFollowFocusSelectionAndCurrentSlide)
{
    // Deck focus wins over a card selection. A current index of 5 in a three-slide deck is treated
    // like no slide at all.
    const TitleCase cases[] = {
        {"empty deck", 0, 0, InspectorFocus::slide, false, "Slide", Page::none},
        {"deck focus over a selected card", 3, 1, InspectorFocus::deck, true, "Deck Properties",
         Page::deck},
        {"selected card", 3, 1, InspectorFocus::slide, true, "Card Properties", Page::slide},
        {"third slide", 3, 2, InspectorFocus::slide, false, "Slide 3", Page::slide},
        {"index past the end", 3, 5, InspectorFocus::slide, false, "Slide", Page::none},
    };
    for (const TitleCase &row : cases) {
        SCOPED_TRACE(row.name);
        InspectorFixture fixture(deckOf(slides(row.slideCount)), row.current);
        fixture.inspector.setInspectorFocus(row.focus);
        // A freshly made id is enough to count as a selected card here.
        if (row.cardSelected)
            fixture.inspector.setSelectedLinkId(QUuid::createUuid());
        // Removes any page the focus change replaced, so shownPage sees only the current one.
        settle();
        EXPECT_EQ(fixture.inspector.headerTitle(), row.title);
        EXPECT_EQ(shownPage(fixture.inspector), row.page);
        if (row.page == Page::slide) {
            // The slide page holds the current index, e.g. 2 for the title "Slide 3".
            EXPECT_EQ(fixture.inspector.slidePage()->idx(), row.current);
        }
        if (row.page == Page::none) {
            EXPECT_EQ(fixture.inspector.noSlideLabel()->text(), "No slide selected");
        }
    }
}

// Deleting the second, current slide leaves index 1 past the end, so the empty label shows. Undo
// restores the slide, and the new page holds the restored slide's id.
TEST(Inspector, PageFollowsSlidesComingAndGoing)
{
    InspectorFixture fixture(deckOf(slides(2)), 1);
    ASSERT_EQ(shownPage(fixture.inspector), Page::slide);
    fixture.document.deleteSlides({fixture.slide(1).id});
    settle();
    EXPECT_EQ(shownPage(fixture.inspector), Page::none);
    EXPECT_EQ(fixture.inspector.headerTitle(), "Slide");
    fixture.document.undoStack()->undo();
    settle();
    ASSERT_EQ(shownPage(fixture.inspector), Page::slide);
    EXPECT_EQ(fixture.inspector.slidePage()->slideId(), fixture.slide(1).id);
}

// Each case starts from a shown inspector that is not flashing and applies one change. Only a
// change of focus or a new card id flashes, and a flash starts at Inspector::flashStart.
TEST(Inspector, HeaderFlashesOnFocusAndCardChangesOnly)
{
    const QUuid card = QUuid::createUuid();
    struct FlashCase
    {
        const char *name;
        std::function<void(InspectorFixture &)> change;
        bool flashes;
    };
    const FlashCase cases[] = {
        {"first show", [](InspectorFixture &) {}, false},
        {"focus to deck",
         [](InspectorFixture &f) { f.inspector.setInspectorFocus(InspectorFocus::deck); }, true},
        {"focus unchanged",
         [](InspectorFixture &f) { f.inspector.setInspectorFocus(InspectorFocus::slide); }, false},
        {"a new card", [card](InspectorFixture &f) { f.inspector.setSelectedLinkId(card); }, true},
        {"another slide", [](InspectorFixture &f) { f.state.setCurrent(2); }, false},
        {"slide edited",
         [](InspectorFixture &f) {
             f.document.editSlide(
                 f.slide(0).id, [](Slide &slide) { slide.layout = SlideLayout::web; }, "Edit");
         },
         false},
    };
    for (const FlashCase &row : cases) {
        SCOPED_TRACE(row.name);
        InspectorFixture fixture(deckOf(slides(3)));
        fixture.inspector.show();
        EXPECT_FALSE(fixture.inspector.isFlashing());
        row.change(fixture);
        EXPECT_EQ(fixture.inspector.isFlashing(), row.flashes);
        // A header that is not flashing must report a flash of exactly 0.
        EXPECT_EQ(fixture.inspector.highlightFlash(), row.flashes ? Inspector::flashStart : 0.0);
    }
}

// After the first flash fades, the same id again does nothing and a new id flashes again. Clearing
// the selection also flashes while the title goes back to the slide's.
TEST(Inspector, CardSelectionFlashesForEachNewIdAndFadesOut)
{
    InspectorFixture fixture(deckOf(slides(1)));
    fixture.inspector.show();
    // A point of the header's background, right of its title.
    const auto headerColour = [&fixture] {
        // x 280 lies inside the 300-wide inspector, in the header's background to the right of the
        // title.
        return fixture.inspector.grab(QRect(280, 4, 1, 1)).toImage().pixel(0, 0);
    };
    const QRgb plain = headerColour();
    const QUuid first = QUuid::createUuid();
    fixture.inspector.setSelectedLinkId(first);
    ASSERT_TRUE(fixture.inspector.isFlashing());
    EXPECT_NE(headerColour(), plain) << "the header takes the accent tint";
    // Waits for the fade to end; the sampled header colour must then match its first sample
    // exactly.
    KESTOVA_WAIT_EQ(fixture.inspector.isFlashing(), false, test::expectedWaitMs);
    EXPECT_EQ(fixture.inspector.highlightFlash(), 0.0);
    EXPECT_EQ(headerColour(), plain);

    fixture.inspector.setSelectedLinkId(first);
    EXPECT_FALSE(fixture.inspector.isFlashing());
    fixture.inspector.setSelectedLinkId(QUuid::createUuid());
    EXPECT_TRUE(fixture.inspector.isFlashing());
    KESTOVA_WAIT_EQ(fixture.inspector.isFlashing(), false, test::expectedWaitMs);
    fixture.inspector.setSelectedLinkId(std::nullopt);
    EXPECT_TRUE(fixture.inspector.isFlashing());
    EXPECT_EQ(fixture.inspector.headerTitle(), "Slide 1");
}

// Moving between slides reuses the slide page and keeps its layout list open. Passing through the
// deck page rebuilds both pages with their lists closed.
TEST(Inspector, SlidePageKeepsItsStateAcrossSlidesAndStartsAfreshAfterTheDeckPage)
{
    InspectorFixture fixture(deckOf(slides(3)));
    // A QPointer becomes null when its page is deleted, which is how the test sees that a page was
    // replaced.
    QPointer<SlideSection> page = fixture.inspector.slidePage();
    ASSERT_TRUE(page);
    page->toggleLayoutExpanded();
    fixture.state.setCurrent(2);
    settle();
    ASSERT_EQ(fixture.inspector.slidePage(), page);
    EXPECT_TRUE(page->layoutExpanded());
    EXPECT_EQ(page->slideId(), fixture.slide(2).id);

    fixture.inspector.setInspectorFocus(InspectorFocus::deck);
    QPointer<DeckSection> deckPage = fixture.inspector.deckPage();
    deckPage->toggleThemeList();
    fixture.inspector.setInspectorFocus(InspectorFocus::slide);
    settle();
    EXPECT_FALSE(page) << "the old slide page is gone";
    ASSERT_TRUE(fixture.inspector.slidePage());
    EXPECT_FALSE(fixture.inspector.slidePage()->layoutExpanded());

    fixture.inspector.setInspectorFocus(InspectorFocus::deck);
    settle();
    EXPECT_FALSE(deckPage);
    EXPECT_FALSE(fixture.inspector.deckPage()->themeExpanded());
}

// An edit of the shown slide updates the same page in place; going from web to regular drops the
// Profile and Actions sections.
TEST(Inspector, SlidePageFollowsEditsOfItsSlide)
{
    Slide web = slideOf(SlideLayout::web);
    InspectorFixture fixture(deckOf({web}));
    SlideSection *page = fixture.inspector.slidePage();
    EXPECT_EQ(page->shownSections(), QStringList({"Layout", "Profile", "Actions", "Routing"}));
    fixture.document.editSlide(
        web.id, [](Slide &slide) { slide.layout = SlideLayout::regular; }, "Edit");
    EXPECT_EQ(fixture.inspector.slidePage(), page);
    EXPECT_EQ(page->shownSections(), QStringList({"Layout", "Routing"}));
}

// Both pages are drawn in the appearance of their window, with their picker
// lists open: every caption in its secondary colour and every row's texts in
// its primary colour, on its surface.
TEST(Inspector, PagesShowInBothAppearances)
{
    // Runs light, then dark, with a web slide at the left position, a titled deck and a custom
    // accent, so both pages have captions and rows to check.
    for (const bool dark : {false, true}) {
        Slide slide = slideOf(SlideLayout::web, "Reach the pilot teams");
        slide.position = SlidePosition::left;
        Deck deck = deckOf({slide});
        deck.title = "Spring release review";
        deck.accentHex = "#B91C1C";
        InspectorFixture fixture(deck);
        useAppearance(&fixture.inspector, dark);
        fixture.inspector.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.inspector, test::expectedWaitMs));
        // The surface colour for this appearance, the ground that every caption and row is
        // compared against.
        const QColor surface = surfaceColor().resolved(dark);
        const auto expectDrawnInTheAppearance = [&](const QString &name) {
            // Picker lists animate open, so the grab waits until every FoldingColumn is at rest.
            KESTOVA_WAIT_TRUE(listsAtRest(&fixture.inspector), test::expectedWaitMs);
            const QImage picture = saveGrab(&fixture.inspector, name);
            const std::string label = name.toStdString();
            // Where a widget shows whole in the picture.
            const auto shownArea = [&fixture](const QWidget *widget) -> std::optional<QRect> {
                if (!widget->isVisible() ||
                    widget->visibleRegion().boundingRect() != widget->rect())
                    return std::nullopt;
                return QRect(widget->mapTo(&fixture.inspector, QPoint(0, 0)), widget->size());
            };
            int captions = 0;
            for (const SectionCaption *caption :
                 fixture.inspector.findChildren<SectionCaption *>()) {
                const std::optional<QRect> area = shownArea(caption);
                if (!area)
                    continue;
                ++captions;
                // The caption's rightmost pixel at mid height is taken as its ground, which must
                // be within 2 of the surface.
                const QColor ground = picture.pixelColor(area->right(), area->center().y());
                EXPECT_TRUE(test::closeColors(ground, surface, 2))
                    << label << " ground " << ground.name().toStdString();
                const QColor ink = test::inkColor(picture, surface, *area);
                // Ink is compared loosely, within 48 of the secondary text colour, while the
                // ground had to match within 2.
                EXPECT_TRUE(test::closeColors(ink, secondaryTextColor().resolved(dark), 48))
                    << label << " caption " << ink.name().toStdString();
            }
            // The rows' texts stand right of their pictures and tiles.
            QList<std::pair<const QWidget *, QString>> rows;
            for (const InspectorPickerRow *row :
                 fixture.inspector.findChildren<InspectorPickerRow *>())
                rows.append({row, row->name()});
            for (const InspectorMenuRow *row : fixture.inspector.findChildren<InspectorMenuRow *>())
                rows.append({row, row->title()});
            int shownRows = 0;
            for (const auto &[row, rowName] : std::as_const(rows)) {
                std::optional<QRect> area = shownArea(row);
                if (!area)
                    continue;
                ++shownRows;
                // textStart becomes one past the right edge of the furthest narrow child. A child
                // spanning x 4 to 27 gives 28, and only the area from there on is searched for
                // text.
                int textStart = 0;
                for (const QWidget *child :
                     row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    // The picture or tile at the leading edge, not an overlay.
                    if (child->isVisible() && child->width() < row->width() / 2)
                        textStart = std::max(textStart, child->geometry().right() + 1);
                }
                area->setLeft(area->left() + textStart);
                ASSERT_FALSE(area->isEmpty()) << label;
                const QColor ink = test::inkColor(picture, surface, *area);
                EXPECT_TRUE(test::closeColors(ink, primaryTextColor().resolved(dark), 48))
                    << label << " row " << rowName.toStdString() << " " << ink.name().toStdString();
            }
            // At least three captions and three rows must have been found whole, so a page that is
            // empty or fully clipped cannot pass.
            EXPECT_GE(captions, 3) << label;
            EXPECT_GE(shownRows, 3) << label;
        };

        // The slide page is grabbed with its layout list open.
        fixture.inspector.slidePage()->toggleLayoutExpanded();
        expectDrawnInTheAppearance(dark ? "inspector-slide-dark" : "inspector-slide-light");

        // The deck page is then grabbed with its theme list open.
        fixture.inspector.setInspectorFocus(InspectorFocus::deck);
        fixture.inspector.deckPage()->toggleThemeList();
        expectDrawnInTheAppearance(dark ? "inspector-deck-dark" : "inspector-deck-light");
    }
}

// "Add Action" and "Remove card" set their titles 12 after their symbol's
// 22 wide slot, where the action rows set their names.
TEST(Inspector, ActionButtonTitlesLineUpWithTheRows)
{
    // The web slide gets one action so there is a row to line up with; the decisions slide gets
    // one link so a card can be selected.
    Slide web = slideOf(SlideLayout::web);
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = QStringLiteral("Reset the demo");
    web.actions = {action};
    Slide decisions = slideOf(SlideLayout::decisions);
    decisions.links = {newSlideLink()};
    InspectorFixture fixture(deckOf({web, decisions}));
    fixture.inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.inspector, test::expectedWaitMs));

    // Where the ink of the text inside `widget`, right of its first `skip`
    // pixels, begins, counted from `widget`'s left edge.
    const auto inkStart = [&fixture](QWidget *widget, int skip, const QString &picture) {
        // Grabs the slide page, takes the colour at the widget's right edge at mid height as its
        // ground, and finds where the first ink begins to the right of `skip`, here the 22-wide
        // symbol slot.
        QWidget *page = fixture.inspector.slidePage();
        const QImage shown = saveGrab(page, picture);
        const QRect area(widget->mapTo(page, QPoint(0, 0)), widget->size());
        const QColor ground = shown.pixelColor(area.right(), area.center().y());
        return test::inkBounds(shown, ground, area.adjusted(skip, 0, 0, 0)).left() - area.left();
    };
    // The title's own space before its first stroke.
    const auto bearing = [](const QString &title) {
        // The title is drawn alone at x 0 in systemFont(12). Its first ink gives the glyph's own
        // leading space, which is subtracted so only the title's origin is compared.
        QImage alone(200, 40, QImage::Format_RGB32);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(systemFont(12));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(0, 30), title);
        painter.end();
        return test::inkBounds(alone, Qt::white).left();
    };

    SlideActionsList *list = fixture.inspector.slidePage()->actionsList();
    ASSERT_EQ(list->rows().size(), 1);
    const QWidget *name = list->rows().first()->nameLine();
    // Ink start within the button, plus the button's x in the list, minus the bearing gives the
    // title's origin in list coordinates. That origin must be 22 + 12 = 34, the x of the action
    // row's name line.
    const int addTitle = inkStart(list->addButton(), 22, "inspector-add-action") +
                         list->addButton()->mapTo(list, QPoint(0, 0)).x() - bearing("Add Action");
    EXPECT_EQ(addTitle, 22 + 12);
    EXPECT_EQ(addTitle, name->mapTo(list, QPoint(0, 0)).x());

    // Switching to the decisions slide and selecting its one link shows the card editor, with its
    // Remove button.
    fixture.state.setCurrent(1);
    fixture.inspector.slidePage()->setSelectedLinkId(decisions.links.first().id);
    QAbstractButton *remove = fixture.inspector.slidePage()->selectedCardEditor()->removeButton();
    ASSERT_TRUE(remove->isVisible());
    EXPECT_EQ(inkStart(remove, 22, "inspector-remove-card") - bearing("Remove card"), 22 + 12);
}
