/*
 * Checks DeckCommands, which is built from a PresentationState pointer and a DeckDocument pointer,
 * either of which may be null. Small builders make decks of titled or web slides. The Window
 * fixture wires the state to follow the document, so document edits move the current index along
 * with its slide. Table-driven cases cover which commands are enabled for each mix of state,
 * document, editor mode and current index. Further cases cover zoom stepping and its undo entries,
 * slide insertion, next and previous with skipped slides and history, and the toggles that need
 * only the state.
 */
#include "presentation/deck_commands.h"

#include "document/deck_document.h"
#include "presentation/presentation_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestova;

namespace {

// Returns a regular slide from newSlide() with only the title replaced.
Slide titled(const QString &title)
{
    Slide slide = newSlide();
    slide.title = title;
    return slide;
}

// Returns a web-layout slide whose url may be left empty, which is how the cases build a web slide
// without an address.
Slide web(std::optional<QUrl> url)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.url = std::move(url);
    return slide;
}

Deck deckOf(QList<Slide> slides)
{
    Deck deck = newDeck();
    deck.slides = std::move(slides);
    return deck;
}

// Builds slides titled "Slide 1" to "Slide 5", at indices 0 to 4.
Deck fiveSlides()
{
    QList<Slide> slides;
    for (int index = 1; index <= 5; ++index)
        slides.append(titled(QStringLiteral("Slide %1").arg(index)));
    return deckOf(slides);
}

// A window's state and document, the state following its slides by id.
struct Window
{
    // document is declared before state, so it is constructed before the state and destroyed after
    // it. followSlides gets a lambda returning a reference to the live slide list rather than a
    // copy. The changed connection makes every document change, including undo and redo, run
    // followDeckChange. The lambda captures this, so it is valid only while this Window lives.
    explicit Window(Deck deck) : document(std::move(deck))
    {
        state.followSlides([this]() -> const QList<Slide> & { return document.deck().slides; });
        QObject::connect(&document, &DeckDocument::changed, &state,
                         &PresentationState::followDeckChange);
    }

    // Builds a fresh DeckCommands over both members each time it is called.
    DeckCommands commands() { return {&state, &document}; }
    QStringList titles() const
    {
        QStringList titles;
        for (const Slide &slide : document.deck().slides)
            titles.append(slide.title);
        return titles;
    }

    DeckDocument document;
    PresentationState state;
};

// Holds one flag per enablement query. The defaulted == lets a whole table row be checked at once.
struct Enablement
{
    bool insert;
    bool remove;
    bool webSlide;
    bool hasWebSlides;
    bool overview;
    bool stateItems;
    bool operator==(const Enablement &) const = default;
};

// Lets gtest print both rows on a mismatch; note that the remove flag is printed as "delete".
std::ostream &operator<<(std::ostream &out, const Enablement &e)
{
    return out << "insert " << e.insert << " delete " << e.remove << " webSlide " << e.webSlide
               << " hasWeb " << e.hasWebSlides << " overview " << e.overview << " state "
               << e.stateItems;
}

// The braces fill Enablement positionally, so the order of the calls must match the field order.
Enablement enablementOf(const DeckCommands &commands)
{
    return {commands.canInsertSlide(), commands.canDeleteSlide(),    commands.hasCurrentWebSlide(),
            commands.hasWebSlides(),   commands.canToggleOverview(), commands.hasState()};
}

TEST(DeckCommandsTest, EnablementFollowsStateDocumentEditorAndSlide)
{
    const QUrl address(QStringLiteral("https://example.com/"));
    struct Case
    {
        const char *name;
        bool withState;
        bool withDocument;
        bool editorOpen;
        Deck deck;
        qint64 current;
        Enablement expected;
    };
    // Read down the rows: insert needs state, document and an open editor, even on an empty deck.
    // Delete also needs a current index inside the deck, so an empty deck or current 7 of five
    // slides gives insert only. The current-web flag needs a web slide with an address at the
    // current index, open editor or not. hasWebSlides needs only the document and counts web
    // slides without an address. Overview needs the state and a closed editor, and state items
    // need only the state.
    const QList<Case> cases = {
        {"nothing",
         false,
         false,
         true,
         fiveSlides(),
         0,
         {false, false, false, false, false, false}},
        {"document only",
         false,
         true,
         true,
         deckOf({web({})}),
         0,
         {false, false, false, true, false, false}},
        {"state only, editor",
         true,
         false,
         true,
         fiveSlides(),
         0,
         {false, false, false, false, false, true}},
        {"state only, presenting",
         true,
         false,
         false,
         fiveSlides(),
         0,
         {false, false, false, false, true, true}},
        {"editor, plain slide",
         true,
         true,
         true,
         fiveSlides(),
         2,
         {true, true, false, false, false, true}},
        {"presenting, plain slide",
         true,
         true,
         false,
         fiveSlides(),
         2,
         {false, false, false, false, true, true}},
        {"editor, web slide with address",
         true,
         true,
         true,
         deckOf({titled("A"), web(address)}),
         1,
         {true, true, true, true, false, true}},
        {"presenting, web slide with address",
         true,
         true,
         false,
         deckOf({titled("A"), web(address)}),
         1,
         {false, false, true, true, true, true}},
        {"web slide without address",
         true,
         true,
         true,
         deckOf({titled("A"), web({})}),
         1,
         {true, true, false, true, false, true}},
        {"only web slide has no address, another current",
         true,
         true,
         true,
         deckOf({titled("A"), web({})}),
         0,
         {true, true, false, true, false, true}},
        {"web slide not current",
         true,
         true,
         true,
         deckOf({titled("A"), web(address)}),
         0,
         {true, true, false, true, false, true}},
        {"empty deck", true, true, true, deckOf({}), 0, {true, false, false, false, false, true}},
        {"current past the end",
         true,
         true,
         true,
         fiveSlides(),
         7,
         {true, false, false, false, false, true}},
    };
    for (const Case &c : cases) {
        DeckDocument document(c.deck);
        PresentationState state;
        // togglePresenting from a fresh state leaves the editor closed, which the ASSERT then
        // confirms.
        state.setCurrent(c.current);
        if (!c.editorOpen)
            state.togglePresenting();
        // Stops the row here if the mode could not be set up, so a mode failure is not reported as
        // an enablement mismatch.
        ASSERT_EQ(state.editorOpen(), c.editorOpen);
        // Either pointer is nulled per row; both objects outlive commands within this iteration.
        const DeckCommands commands{c.withState ? &state : nullptr,
                                    c.withDocument ? &document : nullptr};
        EXPECT_EQ(enablementOf(commands), c.expected) << c.name;
    }
}

TEST(DeckCommandsTest, ZoomStepsBetweenTheLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double from;
        double in;
        double out;
    };
    // Each row is a start value, the expected result of one zoom in and the expected result of one
    // zoom out. The start values include values between steps, a value just under 1.0 that steps
    // as 1.0 does, and the non-finite inputs NaN and plus or minus infinity.
    const QList<Case> cases = {
        {1.0, 1.1, 0.9},      {0.9995, 1.1, 0.9},     {0.6, 0.75, 0.6},  {2.0, 2.0, 1.75},
        {2.6, 2.6, 2.0},      {3.5, 3.0, 2.0},        {0.75, 0.9, 0.75}, {0.4, 0.75, 0.5},
        {1.05, 1.1, 1.0},     {1.3, 1.5, 1.25},       {0.1, 0.75, 0.5},  {nan, 1.0, 1.0},
        {infinity, 1.0, 2.0}, {-infinity, 0.75, 1.0},
    };
    for (const Case &c : cases) {
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the functions must return
        // the expected values almost exactly.
        EXPECT_DOUBLE_EQ(zoomedIn(c.from), c.in) << "in from " << c.from;
        EXPECT_DOUBLE_EQ(zoomedOut(c.from), c.out) << "out from " << c.from;
    }
}

TEST(DeckCommandsTest, ZoomWritesTheCurrentWebSlideAsOneStep)
{
    Window window(deckOf({titled("A"), web(QUrl(QStringLiteral("https://example.com/")))}));
    // Index 1 is the web slide, so the zoom commands have a slide to write.
    window.state.setCurrent(1);
    window.commands().zoomIn();
    EXPECT_DOUBLE_EQ(window.document.deck().slides.at(1).webZoom, 1.1);
    EXPECT_EQ(window.document.undoStack()->undoText(), QStringLiteral("Zoom In"));
    // Two steps out from 1.1 pass 1.0 and land on 0.9.
    window.commands().zoomOut();
    window.commands().zoomOut();
    EXPECT_DOUBLE_EQ(window.document.deck().slides.at(1).webZoom, 0.9);
    window.commands().actualSize();
    EXPECT_DOUBLE_EQ(window.document.deck().slides.at(1).webZoom, 1.0);
    // Four commands gave four undo entries, so each zoom command is exactly one undo step.
    EXPECT_EQ(window.document.undoStack()->count(), 4);

    // Not a web slide: nothing is written.
    window.state.setCurrent(0);
    // With the plain slide current, zoomIn must push nothing onto the undo stack.
    window.commands().zoomIn();
    EXPECT_EQ(window.document.undoStack()->count(), 4);
}

TEST(DeckCommandsTest, NewSlideGoesAfterTheCurrentOneAndBecomesCurrent)
{
    struct Case
    {
        const char *name;
        Deck deck;
        qint64 current;
        qsizetype insertedAt;
    };
    // The new slide goes right after a current index that lies inside the deck, for example
    // current 2 gives index 3. A current index of 9 or -1 appends at index 5, and an empty deck
    // takes the new slide at index 0.
    const QList<Case> cases = {
        {"third of five", fiveSlides(), 2, 3},
        {"last of five", fiveSlides(), 4, 5},
        {"empty deck", deckOf({}), 0, 0},
        {"current past the end", fiveSlides(), 9, 5},
        {"current before the start", fiveSlides(), -1, 5},
    };
    for (const Case &c : cases) {
        Window window(c.deck);
        window.state.setCurrent(c.current);
        // An empty deck has no step to be on.
        if (!c.deck.slides.isEmpty())
            window.state.setRevealIndex(2);
        // The reveal index was set to 2 beforehand, so the check below shows that insertion resets
        // it to 0.
        window.commands().insertSlide();
        const QList<Slide> &slides = window.document.deck().slides;
        ASSERT_EQ(slides.size(), c.deck.slides.size() + 1) << c.name;
        const Slide &inserted = slides.at(c.insertedAt);
        EXPECT_TRUE(inserted.title.isEmpty()) << c.name;
        EXPECT_EQ(inserted.layout, SlideLayout::regular) << c.name;
        EXPECT_EQ(inserted.position, SlidePosition::full) << c.name;
        EXPECT_DOUBLE_EQ(inserted.webZoom, 1.0) << c.name;
        EXPECT_FALSE(inserted.id.isNull()) << c.name;
        EXPECT_EQ(window.state.current(), c.insertedAt) << c.name;
        EXPECT_EQ(window.state.revealIndex(), 0) << c.name;
        EXPECT_EQ(window.document.undoStack()->undoText(), QStringLiteral("New Slide")) << c.name;
    }

    // While presenting, insert and delete requests are ignored: the deck keeps five slides and no
    // deletion is left pending.
    Window presenting(fiveSlides());
    presenting.state.togglePresenting();
    presenting.commands().insertSlide();
    presenting.commands().requestDeleteSlide();
    EXPECT_EQ(presenting.document.deck().slides.size(), 5);
    EXPECT_FALSE(presenting.state.pendingSlideDeletion());
}

TEST(DeckCommandsTest, NextAndPreviousSlideMoveBetweenReachableSlides)
{
    // Slide "3" is skipped, and slide "1" reveals a two-line body, which gives it reveal steps.
    Slide skipped = titled("3");
    skipped.isSkipped = true;
    Slide stepped = titled("1");
    stepped.reveal = RevealMode::reveal;
    stepped.body = AttributedText(QStringLiteral("one\ntwo"));
    const Deck deck = deckOf({stepped, titled("2"), skipped, titled("4")});
    struct Case
    {
        const char *name;
        bool editorOpen;
        qint64 from;
        bool next;
        qint64 expected;
    };
    // Presenting passes over the skipped slide at index 2 in both directions, while the editor
    // goes to the adjacent index. At either end the index stays put. nextSlide leaves slide 0 even
    // with reveal steps left.
    const QList<Case> cases = {
        {"presenting skips forward", false, 1, true, 3},
        {"editor goes to the very next", true, 1, true, 2},
        {"presenting skips back", false, 3, false, 1},
        {"editor goes to the very previous", true, 3, false, 2},
        {"last slide stays", false, 3, true, 3},
        {"first slide with no history stays", false, 0, false, 0},
        {"reveal steps left are passed over", false, 0, true, 1},
    };
    for (const Case &c : cases) {
        Window window(deck);
        if (!c.editorOpen)
            window.state.togglePresenting();
        window.state.setCurrent(c.from);
        if (c.next)
            window.commands().nextSlide();
        else
            window.commands().previousSlide();
        EXPECT_EQ(window.state.current(), c.expected) << c.name;
        // Plain next and previous never add to the history.
        EXPECT_TRUE(window.state.history().isEmpty()) << c.name;
    }

    // "Advance" shows the next step first.
    Window window(deck);
    window.state.togglePresenting();
    // Unlike nextSlide, advance stays on slide 0 and shows its first step instead.
    window.commands().advance();
    EXPECT_EQ(window.state.current(), 0);
    EXPECT_EQ(window.state.revealIndex(), 1);
}

TEST(DeckCommandsTest, PreviousSlideReturnsAlongTheHistory)
{
    Window window(fiveSlides());
    // Appends three slides, for eight in all, so index 6 exists.
    window.document.insertSlides(5, {titled("6"), titled("7"), titled("8")});
    window.state.setCurrent(1);
    // The test expects this jump to record index 1 in the history.
    window.state.goTo(6, true);
    window.commands().previousSlide();
    EXPECT_EQ(window.state.current(), 1);
    // With the history used up, previousSlide falls back to the adjacent slide, index 0.
    window.commands().previousSlide();
    EXPECT_EQ(window.state.current(), 0);
}

TEST(DeckCommandsTest, FlagsAndRequestsNeedOnlyTheState)
{
    PresentationState state;
    const DeckCommands commands{&state, nullptr};
    // Each call starts from a fresh state, so the expectations also pin down the defaults: notes
    // start hidden, and the HUD and presenter panel start hidden.
    commands.toggleNotes();
    EXPECT_FALSE(state.notesHidden());
    commands.toggleHud();
    EXPECT_TRUE(state.hudVisible());
    commands.togglePresenterDisplay();
    EXPECT_TRUE(state.presenterPanelVisible());
    // Without a document the deletion request is still recorded as pending; the dialog is left to
    // whatever watches the flag.
    commands.requestDeleteSlide();
    EXPECT_TRUE(state.pendingSlideDeletion());
    commands.checkWebSlides();
    EXPECT_TRUE(state.isWebCheckPresented());
    // In the editor the overview stays as it is.
    commands.toggleOverview();
    EXPECT_FALSE(state.overview());
    // Closing the editor is what lets the next toggleOverview take effect.
    commands.toggleEditor();
    EXPECT_FALSE(state.editorOpen());
    commands.toggleOverview();
    EXPECT_TRUE(state.overview());

    // Without a state nothing happens and nothing breaks.
    const DeckCommands none;
    none.toggleNotes();
    none.toggleEditor();
    none.nextSlide();
    none.insertSlide();
    none.zoomIn();
    none.resetWebPage();
    none.present();
}

} // namespace
