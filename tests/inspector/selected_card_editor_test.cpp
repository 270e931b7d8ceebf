/*
 * Tests the inspector editor for the selected card on a decisions slide: its colour well, reset
 * button, fill switch and remove button, and how their writes reach the deck. Each test builds a
 * CardFixture, which owns a one-slide document and a SlideSection page showing that slide with one
 * card selected. The page re-shows the slide on every document change, so the editor reflects the
 * current deck. Tests click or call the editor, then read cards back from the document by index to
 * check values and undo counts. They also check that writes still find their card by identifier
 * after the list reorders or loses it.
 */
#include "inspector/color_well.h"
#include "inspector/selected_card_editor.h"
#include "inspector/slide_section.h"
#include "inspector_fixture.h"
#include "support/wait.h"
#include "ui/color_tokens.h"
#include "ui/inspector_rows.h"
#include "ui/toggle_switch.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Starts from newSlideLink and overwrites only label, colour text and fill switch; a fillHex of
// nullopt means the card has no colour of its own.
SlideLink card(const QString &label, std::optional<QString> fillHex = std::nullopt,
               bool filled = false)
{
    SlideLink link = newSlideLink();
    link.label = label;
    link.fillHex = fillHex;
    link.filled = filled;
    return link;
}

struct CardFixture
{
    explicit CardFixture(const QList<SlideLink> &links, Theme theme = Theme::clinical,
                         qsizetype selected = 0)
        : document([&] {
              Slide slide = slideOf(SlideLayout::decisions);
              slide.links = links;
              Deck deck = deckOf({slide}, theme);
              deck.accentHex = QStringLiteral("#B91C1C");
              return deck;
          }()),
          page(&document)
    {
        // Re-showing slide 0 on each change lets the editor see every write; connecting before the
        // first showSlide means each later edit refreshes the page.
        QObject::connect(&document, &DeckDocument::changed, &page, [this] { page.showSlide(0); });
        page.resize(272, 700);
        page.showSlide(0);
        // Selects by the card's id, so `selected` must be a valid index into links.
        page.setSelectedLinkId(links.at(selected).id);
        page.show();
    }

    SelectedCardEditor *editor() const { return page.selectedCardEditor(); }
    // Reads the live document rather than the list passed in, so checks see writes made after
    // construction.
    const QList<SlideLink> &links() const { return document.deck().slides.at(0).links; }
    bool sectionShown() const { return page.shownSections().contains("Selected card"); }

    // document is declared before page so it is built first and outlives it; page is constructed
    // with its address.
    DeckDocument document;
    SlideSection page;
};

} // namespace

TEST(SelectedCardEditor, ShowsTheCardsColourOrTheDecksAccent)
{
    struct Case
    {
        const char *name;
        std::optional<QString> fillHex;
        Theme theme;
        bool reset;
        // Takes the editor widget because the monochrome colour is resolved against it.
        std::function<QColor(const QWidget *)> well;
    };
    // Only a readable own colour is shown; empty or unreadable text falls back to the accent but
    // still counts as set, so reset stays visible. With no colour reset is hidden, and the
    // monochrome theme shows primary text colour instead of the accent.
    const QList<Case> cases = {
        {"own colour", "#047857", Theme::clinical, true, [](auto) { return QColor("#047857"); }},
        {"empty text", "", Theme::clinical, true, [](auto) { return QColor("#B91C1C"); }},
        {"unreadable", "teal", Theme::clinical, true, [](auto) { return QColor("#B91C1C"); }},
        {"none", std::nullopt, Theme::clinical, false, [](auto) { return QColor("#B91C1C"); }},
        {"monochrome", std::nullopt, Theme::monochrome, false,
         [](const QWidget *widget) { return primaryTextColor().resolved(widget); }},
    };
    for (const Case &c : cases) {
        CardFixture fixture({card("A", c.fillHex)}, c.theme);
        ASSERT_TRUE(fixture.sectionShown()) << c.name;
        EXPECT_EQ(fixture.editor()->resetButton()->isHidden(), !c.reset) << c.name;
        // rgb() compares red, green and blue only, so alpha is not checked.
        EXPECT_EQ(fixture.editor()->well()->color().rgb(), c.well(fixture.editor()).rgb())
            << c.name;
    }
}

TEST(SelectedCardEditor, EditsColourAndFillIndependently)
{
    CardFixture fixture({card("A", "#ff00aa", true), card("B")});
    saveGrab(fixture.editor(), QStringLiteral("inspector-slide-selected-card"), 2);
    // Fill off keeps the colour.
    QTest::mouseClick(fixture.editor()->fillRow()->toggle(), Qt::LeftButton);
    // The fill switch's write lands on a later turn of the event loop, so settle() runs it before
    // the check.
    settle();
    EXPECT_FALSE(fixture.links().at(0).filled);
    EXPECT_EQ(fixture.links().at(0).fillHex, "#ff00aa");
    // Reset keeps the fill switch.
    QTest::mouseClick(fixture.editor()->resetButton(), Qt::LeftButton);
    // Checked with no settle, so the reset write is immediate, unlike the fill switch and the
    // picked colour.
    EXPECT_EQ(fixture.links().at(0).fillHex, std::nullopt);
    EXPECT_FALSE(fixture.links().at(0).filled);
    EXPECT_TRUE(fixture.editor()->resetButton()->isHidden());
    // A picked colour is stored as the panel wrote it, on the next turn.
    emit fixture.editor()->well()->colorPicked(QStringLiteral("#12AB3C"));
    // Checked before settle to show the picked colour has not been written yet.
    EXPECT_EQ(fixture.links().at(0).fillHex, std::nullopt);
    settle();
    EXPECT_EQ(fixture.links().at(0).fillHex, "#12AB3C");
    // Only the selected card A changes; B keeps no colour.
    EXPECT_EQ(fixture.links().at(1).fillHex, std::nullopt);
}

TEST(SelectedCardEditor, ALateWriteFollowsItsCardAfterAReorder)
{
    CardFixture fixture({card("A"), card("B"), card("C")}, Theme::clinical, 1);
    const QUuid b = fixture.links().at(1).id;
    // The click queues a fill write for B, selected at index 1, without running it.
    QTest::mouseClick(fixture.editor()->fillRow()->toggle(), Qt::LeftButton);
    // Before the write runs, B moves to the front.
    fixture.document.editSlide(
        fixture.document.deck().slides.at(0).id, [](Slide &slide) { slide.links.move(1, 0); },
        "Move");
    settle();
    // After settle the queued write has found B at its new index 0 by id and filled it, leaving
    // the card now at 1 alone.
    ASSERT_EQ(fixture.links().at(0).id, b);
    EXPECT_TRUE(fixture.links().at(0).filled);
    EXPECT_FALSE(fixture.links().at(1).filled);
    // A write for a card that is gone writes nothing.
    const int steps = fixture.document.undoStack()->count();
    fixture.document.editSlide(
        fixture.document.deck().slides.at(0).id, [](Slide &slide) { slide.links.removeFirst(); },
        "Remove");
    // B, the selected card, was removed above, so setCardFilled finds no card, returns false and
    // adds no undo step; steps + 1 counts only the Remove.
    EXPECT_FALSE(fixture.editor()->setCardFilled(false));
    EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1);
}

TEST(SelectedCardEditor, RemovingTheCardClearsTheSelectionFirst)
{
    CardFixture fixture({card("Only")});
    // Starts as a non-null id so the check proves the slot ran and saw no selection; had changed
    // never fired, the value would stay an id.
    std::optional<QUuid> selectionWhenRemoved = QUuid::createUuid();
    // Connected after the fixture's own slot, so it records the selection at the moment the
    // document reports the removal.
    QObject::connect(&fixture.document, &DeckDocument::changed, &fixture.page,
                     [&] { selectionWhenRemoved = fixture.page.selectedLinkId(); });
    QSignalSpy cleared(&fixture.page, &SlideSection::selectedLinkIdCleared);
    QTest::mouseClick(fixture.editor()->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.links().isEmpty());
    EXPECT_EQ(selectionWhenRemoved, std::nullopt);
    EXPECT_EQ(cleared.count(), 1);
    // With no card left the Selected card section is no longer shown.
    EXPECT_FALSE(fixture.sectionShown());
}

TEST(SelectedCardEditor, WorksOnTheFirstOfTwoCardsWithOneIdentifier)
{
    SlideLink twin = card("Second");
    SlideLink first = card("First");
    twin.id = first.id;
    CardFixture fixture({first, twin});
    // Both cards share one id; setCardFill writes the first match only and, called directly,
    // writes at once.
    fixture.editor()->setCardFill(QStringLiteral("#000000"));
    EXPECT_EQ(fixture.links().at(0).fillHex, "#000000");
    EXPECT_EQ(fixture.links().at(1).fillHex, std::nullopt);
}

TEST(SelectedCardEditor, ADragInTheColourPanelIsOneStepPerOpening)
{
    CardFixture fixture({card("A", "#047857"), card("B")});
    QUndoStack *undo = fixture.document.undoStack();
    const auto drag = [&](int shade) {
        const QString last = dragThroughPanel(fixture.editor()->well(), shade);
        // Writes land on later turns, so the wait polls until the document holds the text the drag
        // returned.
        KESTOVA_WAIT_EQ(fixture.links().at(0).fillHex, std::optional(last), test::expectedWaitMs);
    };
    drag(40);
    // A whole drag through the panel is one undo step, named "Change Card Colour".
    EXPECT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Change Card Colour"));
    // Opened again: the next run of colours is a step of its own.
    drag(90);
    EXPECT_EQ(undo->count(), 2);

    // Two undos take back both drags, restoring the card's first colour; the well follows the
    // document, and B stays untouched.
    undo->undo();
    undo->undo();
    EXPECT_EQ(fixture.links().at(0).fillHex, "#047857");
    EXPECT_EQ(fixture.editor()->well()->color(), QColor("#047857"));
    EXPECT_EQ(fixture.links().at(1).fillHex, std::nullopt);
}
