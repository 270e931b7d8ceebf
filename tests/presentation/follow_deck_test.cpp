/*
 * Checks that a PresentationState wired to a DeckDocument keeps its current index on the same
 * slide, found by id. This covers inserts, duplicates, moves, grouping, deletes, undo and redo,
 * and replacing the whole deck. Wiring takes two steps: followSlides gives the state the live
 * slide list, and the document's changed signal runs followDeckChange. Lettered decks hold one
 * slide per character, so each case can name slides by single-letter titles.
 */
#include "document/deck_document.h"
#include "presentation/presentation_state.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kestova;

namespace {

// The slides from newDeck are cleared first, so the deck holds exactly one slide per character, in
// order.
Deck lettered(const QString &titles)
{
    Deck deck = newDeck();
    deck.slides.clear();
    for (QChar title : titles) {
        Slide slide = newSlide();
        slide.title = title;
        deck.slides.append(slide);
    }
    return deck;
}

// The ids come back in the order of the characters given, not in deck order. For example "DB"
// yields D's id, then B's, which lets a case choose the first slide of a multi-slide edit.
// Untitled slides made by newSlide never match a character.
QList<QUuid> idsOf(const DeckDocument &document, const QString &titles)
{
    QList<QUuid> ids;
    for (QChar title : titles) {
        for (const Slide &slide : document.deck().slides) {
            if (slide.title == title)
                ids.append(slide.id);
        }
    }
    return ids;
}

void follow(PresentationState &state, DeckDocument &document)
{
    // The lambda holds document by reference, so the document must outlive every use of the state.
    // In these tests the state is declared after the document and so is destroyed first.
    state.followSlides([&document]() -> const QList<Slide> & { return document.deck().slides; });
    QObject::connect(&document, &DeckDocument::changed, &state,
                     &PresentationState::followDeckChange);
}

} // namespace

// The current slide stays current through every change of the list above it:
// its new index is taken and its reveal step kept; when it is gone, the index
// is clamped into the deck and the reveal step starts again.
TEST(FollowDeck, CurrentFollowsItsSlideThroughChangesOfTheList)
{
    struct Case
    {
        const char *name;
        std::function<void(DeckDocument &)> change;
        qint64 current;
        const char *currentTitle;
        qint64 revealIndex;
    };
    // Builds a change that inserts one untitled slide at the given index.
    const auto insertAt = [](qsizetype index) {
        return [index](DeckDocument &d) { d.insertSlides(index, {newSlide()}); };
    };
    // Every case starts on C at index 2, reveal step 1. Insert before gives index 3 with step 1
    // kept. Deleting C clamps to index 2, now D, with step 0. Deleting CDE leaves AB and clamps to
    // 1 (B). Deleting all gives index 0 with no slide.
    const Case cases[] = {
        {"insert before", insertAt(0), 3, "C", 1},
        {"insert after", insertAt(3), 2, "C", 1},
        {"duplicate before", [](DeckDocument &d) { d.duplicateSlides(idsOf(d, "B")); }, 3, "C", 1},
        {"move it first", [](DeckDocument &d) { d.moveSlides(idsOf(d, "C"), 0); }, 0, "C", 1},
        {"move one from before to after", [](DeckDocument &d) { d.moveSlides(idsOf(d, "A"), 4); },
         1, "C", 1},
        {"group it under the first",
         [](DeckDocument &d) { d.groupSlides(idsOf(d, "A")[0], idsOf(d, "C")); }, 1, "C", 1},
        {"delete before", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "AB")); }, 0, "C", 1},
        {"delete after", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "E")); }, 2, "C", 1},
        {"delete it", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "C")); }, 2, "D", 0},
        {"delete it and the rest", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "CDE")); }, 1, "B",
         0},
        {"delete all", [](DeckDocument &d) { d.deleteSlides(idsOf(d, "ABCDE")); }, 0, "", 0},
        // Undo and redo show what they change, from its first reveal step.
        {"undo a delete before",
         [](DeckDocument &d) {
             d.deleteSlides(idsOf(d, "A"));
             d.undoStack()->undo();
         },
         0, "A", 0},
        {"redo a delete before",
         [](DeckDocument &d) {
             d.deleteSlides(idsOf(d, "AB"));
             d.undoStack()->undo();
             d.undoStack()->redo();
         },
         0, "C", 0},
        {"undo an edit of a slide out of sight",
         [](DeckDocument &d) {
             d.editSlide(
                 idsOf(d, "E")[0], [](Slide &s) { s.notes = QStringLiteral("n"); },
                 QStringLiteral("Typing"));
             d.undoStack()->undo();
         },
         4, "E", 0},
        {"redo an edit of several slides shows the first",
         [](DeckDocument &d) {
             d.editSlides(
                 idsOf(d, "DB"), [](Slide &s) { s.isSkipped = true; }, QStringLiteral("Skip"));
             d.undoStack()->undo();
             d.undoStack()->redo();
         },
         1, "B", 0},
        {"undo an edit of the current slide keeps its step",
         [](DeckDocument &d) {
             d.editSlide(
                 idsOf(d, "C")[0], [](Slide &s) { s.notes = QStringLiteral("n"); },
                 QStringLiteral("Typing"));
             d.undoStack()->undo();
         },
         2, "C", 1},
        {"undo a change of the deck's own fields",
         [](DeckDocument &d) {
             d.editDeck([](Deck &deck) { deck.title = QStringLiteral("T"); },
                        QStringLiteral("Title"));
             d.undoStack()->undo();
         },
         2, "C", 1},
        {"undo an insert before",
         [](DeckDocument &d) {
             d.insertSlides(0, {newSlide(), newSlide()});
             d.undoStack()->undo();
         },
         2, "C", 1},
        {"whole deck replaced",
         [](DeckDocument &d) {
             Deck deck = d.deck();
             deck.slides.move(4, 0);
             d.setDeck(deck);
         },
         3, "C", 1},
    };
    for (const Case &c : cases) {
        // Labels every failing expectation in this iteration with the case name.
        SCOPED_TRACE(c.name);
        DeckDocument document(lettered(QStringLiteral("ABCDE")));
        PresentationState state;
        follow(state, document);
        state.goTo(2, false);
        state.setRevealIndex(1);
        c.change(document);
        EXPECT_EQ(state.current(), c.current);
        const auto slide = state.currentSlide(document.deck().slides);
        // When no slide is current, the expected title is the empty string.
        EXPECT_EQ(slide ? slide->title : QString(), QString::fromLatin1(c.currentTitle));
        EXPECT_EQ(state.revealIndex(), c.revealIndex);
    }
}

TEST(FollowDeck, NavigationMovesTheFollowedSlide)
{
    DeckDocument document(lettered(QStringLiteral("ABC")));
    PresentationState state;
    follow(state, document);
    // The fresh state starts on A, and A has no reveal steps, so advance moves to B at index 1.
    state.advance(document.deck().slides);
    document.insertSlides(0, {newSlide()});
    // One slide inserted in front shifts B from index 1 to index 2.
    EXPECT_EQ(state.current(), 2);
    EXPECT_EQ(state.currentSlide(document.deck().slides)->title, QStringLiteral("B"));

    // A current index outside the deck follows nothing until the deck
    // reaches it.
    state.setCurrent(9);
    document.deleteSlides(idsOf(document, "A"));
    // Index 9 points at no slide, so deleting A leaves it unchanged.
    EXPECT_EQ(state.current(), 9);
}
