/*
 * Widget tests of DecisionsLayout in both modes. Presenting wraps a StageFixture with the editor
 * closed and records every target the stage context is asked to jump to. Editing installs a link
 * selection that the test owns and reaches each EditableCard by the link id at a given model
 * index. The tests cover stepwise reveal, jumps on click, themed pictures, grid columns, the
 * header's third of the height and card reordering by drag. They also cover a drag cancelled by
 * deletion or hiding, the Delete key, selection by focus, card rebuilding when subtitles are
 * turned on and the add-option tile up to nine cards.
 */
#include "stage_fixture.h"

#include "../support/wait.h"
#include "model/deck_json.h"
#include "stage/decisions_layout.h"
#include "stage/eyebrow_view.h"
#include "stage/growing_text_field.h"
#include "stage/slide_renderer.h"
#include "support/picture_checks.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Unless told otherwise, a card has no subtitle, no fill colour and is not filled.
SlideLink card(const QString &label, const QString &subtitle = QString(),
               std::optional<QString> fill = std::nullopt, bool filled = false)
{
    SlideLink link = newSlideLink();
    link.label = label;
    link.subtitle = subtitle;
    link.fillHex = fill;
    link.filled = filled;
    return link;
}

// The card count can be at most nine, the number of labels listed.
Slide decisionSlide(int cards, RevealMode reveal = RevealMode::all)
{
    Slide slide = newSlide(SlideLayout::decisions);
    slide.eyebrow = QStringLiteral("Roadmap");
    slide.title = QStringLiteral("Where do we go next?");
    slide.subtitle = QStringLiteral("Pick one road for the next quarter");
    slide.reveal = reveal;
    const QStringList labels{"Faster builds", "Cheaper hosting", "Safer releases",
                             "Better docs",   "More tests",      "Fewer meetings",
                             "Dark mode",     "Offline use",     "Plugins"};
    for (int i = 0; i < cards; ++i)
        slide.links.append(card(labels[i]));
    return slide;
}

// A click through the window, which finds the widget under the pointer as a
// real click does.
void clickThroughWindow(QWidget *widget, QPoint at = {40, 40})
{
    QWidget *window = widget->window();
    // The click goes to the QWindow, so Qt hit-tests the point and delivers it to whichever widget
    // covers it there, which may be a child or an overlay of the card rather than the card itself.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, at));
}

DecisionsLayout *layoutOf(const StageFixture &fixture)
{
    return qobject_cast<DecisionsLayout *>(fixture.stage.renderer()->layoutView());
}

// A presenting stage whose jumps are recorded.
struct Presenting
{
    explicit Presenting(const Deck &deck, QSize size = {1200, 760}) : fixture(deck, size)
    {
        fixture.state.setEditorOpen(false);
        // A card without a target still calls the jump, with an empty string.
        fixture.stage.context()->setJump([this](const QString &target) { jumps.append(target); });
        fixture.stage.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs));
    }

    DecisionsLayout *layout() const { return layoutOf(fixture); }

    StageFixture fixture;
    QStringList jumps;
};

// An editing stage with a selection the test owns.
struct Editing
{
    explicit Editing(const Deck &deck, QSize size = {1200, 760}) : fixture(deck, size)
    {
        // A getter and setter pair on selected, so the layout's selection is read from and written
        // to the test's own member.
        fixture.stage.context()->setLinkSelection(
            {[this] { return selected; },
             [this](const std::optional<QUuid> &id) { selected = id; }});
        fixture.stage.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs));
        // Flushes pending layout requests so that card positions are final before any test reads
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    DecisionsLayout *layout() const { return layoutOf(fixture); }
    const Slide &slide() const { return fixture.slide(0); }
    QStringList labels() const
    {
        QStringList result;
        for (const SlideLink &link : slide().links)
            result.append(link.label);
        return result;
    }
    EditableCard *cardAt(int index) const
    {
        // The index follows the current model order, so after a move the same index can give a
        // different card.
        return layout()->editableCard(slide().links.at(index).id);
    }
    // A point on the card's face, away from its fields and chip.
    static QPoint grip(QWidget *card) { return {card->width() - 30, 30}; }

    StageFixture fixture;
    std::optional<QUuid> selected;
};

// Presses and moves once but does not release, so the caller chooses when the drag ends.
void pressAndMove(QWidget *card, QPoint from, QPoint by)
{
    QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(card, from + by);
}

// Moves the pointer in steps so that the card sees every movement.
void dragTo(QWidget *card, QPoint from, QWidget *over, QPoint at)
{
    QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, from);
    // The target point is mapped through global coordinates into the card's own coordinates, then
    // reached in four equal moves; for example, 400 pixels to the right are covered in steps of
    // 100.
    const QPoint target = card->mapFromGlobal(over->mapToGlobal(at));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(card, from + (target - from) * step / 4);
}

TEST(DecisionsLayoutTest, PresentingRevealsOneCardPerStep)
{
    Presenting presenting(deckOf({decisionSlide(4, RevealMode::reveal)}));
    DecisionsLayout *layout = presenting.layout();
    ASSERT_NE(layout, nullptr);
    const QList<QWidget *> cards = layout->cardViews();
    ASSERT_EQ(cards.size(), 4);
    const auto progress = [&cards](int i) {
        return qobject_cast<PresentedCard *>(cards[i])->revealProgress();
    };
    // Before any step, the first card is already fully revealed and the rest are not revealed at
    // all.
    EXPECT_EQ(progress(0), 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(progress(i), 0) << i;
    // The hidden cards keep their places.
    EXPECT_LT(cards[0]->x(), cards[1]->x());
    // Hidden cards remain visible widgets in the grid, which is how they keep their places.
    EXPECT_TRUE(cards[3]->isVisible());

    // A click where a card is still hidden does nothing.
    clickThroughWindow(cards[2]);
    EXPECT_TRUE(presenting.jumps.isEmpty());

    // A reveal index of 2 reveals the cards up to and including index 2.
    presenting.fixture.state.setRevealIndex(2);
    // Revealing animates, so the test waits for the progress to reach 1.
    KESTOVA_WAIT_EQ(progress(2), 1.0, test::expectedWaitMs);
    EXPECT_EQ(progress(1), 1);
    EXPECT_EQ(progress(3), 0);
    clickThroughWindow(cards[2]);
    // Card 2 has no target, so the one jump recorded is an empty string.
    EXPECT_EQ(presenting.jumps, QStringList{QString()});
    saveGrab(&presenting.fixture.stage, QStringLiteral("decisions-presenting-reveal"));
}

TEST(DecisionsLayoutTest, ClickJumpsOnceWithTheStoredTarget)
{
    Slide slide = decisionSlide(3);
    slide.links[0].targetId = QStringLiteral("$back");
    // The target is stored in lower case, not in uuidText form, yet the jump passes it on exactly
    // as stored.
    slide.links[1].targetId = QStringLiteral("3b5a7a00-0000-4000-8000-00000000abcd");
    Presenting presenting(deckOf({slide}));
    const QList<QWidget *> cards = presenting.layout()->cardViews();
    clickThroughWindow(cards[1]);
    EXPECT_EQ(presenting.jumps, QStringList{slide.links[1].targetId});
    clickThroughWindow(cards[2]);
    // Each click records one jump, and the card with no target adds an empty string.
    EXPECT_EQ(presenting.jumps, (QStringList{slide.links[1].targetId, QString()}));
}

TEST(DecisionsLayoutTest, PresentingScreenshots)
{
    Slide slide = decisionSlide(0, RevealMode::reveal);
    slide.showLinkSubtitles = true;
    slide.links = {card("Ship the beta", "Four weeks, two teams", "#3B5A7A", true),
                   card("Polish first", "Fix the top ten issues", "#FFFFFF", true),
                   card("Open a waitlist", "", "#B91C1C", false), card("", "An empty label"),
                   card("Ask the board", "Decide next month", std::nullopt, true)};
    for (const Theme theme : {Theme::clinical, Theme::dark}) {
        const ThemeStyle &style = themeStyle(theme);
        Presenting presenting(deckOf({slide}, theme), {1400, 820});
        // Index 3 reveals the first four cards and leaves the fifth unrevealed.
        presenting.fixture.state.setRevealIndex(3);
        const QList<QWidget *> cards = presenting.layout()->cardViews();
        KESTOVA_WAIT_EQ(qobject_cast<PresentedCard *>(cards[3])->revealProgress(), 1.0,
                        test::expectedWaitMs);
        const QImage picture = saveGrab(&presenting.fixture.stage,
                                        QStringLiteral("decisions-presenting-") + rawValue(theme));
        const std::string name = rawValue(theme).toStdString();
        // A card's rectangle in the stage's coordinates, which match the grabbed picture's.
        const auto face = [&](int i) {
            return QRect(cards[i]->mapTo(&presenting.fixture.stage, QPoint(0, 0)),
                         cards[i]->size());
        };
        // The arrow is looked for in a 22 by 22 square, 18 in from the card's top-left corner.
        const auto arrow = [&](int i) {
            return QRect(face(i).topLeft() + QPoint(18, 18), QSize(22, 22));
        };
        EXPECT_TRUE(test::closeColors(picture.pixelColor(4, 4), style.stageBackground, 2)) << name;
        // Filled cards show their colour under clear glass, with texts and
        // arrow in black or white, whichever contrasts.
        EXPECT_TRUE(test::showsColor(picture, QColor(0x3B, 0x5A, 0x7A), face(0), 16)) << name;
        EXPECT_TRUE(test::showsColor(picture, Qt::white, arrow(0), 24)) << name;
        // Dropping the top 60 pixels leaves the card's text area, clear of the arrow.
        EXPECT_TRUE(test::showsColor(picture, Qt::white, face(0).adjusted(0, 60, 0, 0), 24))
            << name;
        EXPECT_TRUE(test::closeColors(picture.pixelColor(face(1).center()), Qt::white, 4)) << name;
        EXPECT_TRUE(test::showsColor(picture, Qt::black, face(1).adjusted(0, 60, 0, 0), 40))
            << name;
        // Unfilled cards are glass in the theme's light or dark, their arrow
        // in the card's colour and their texts in the theme's; an empty
        // label reads "Unnamed option".
        for (const int i : {2, 3}) {
            const qreal lightness = picture.pixelColor(face(i).center()).lightnessF();
            EXPECT_TRUE(theme == Theme::dark ? lightness < 0.3 : lightness > 0.9) << name << i;
            EXPECT_TRUE(test::showsColor(picture, style.primaryText, face(i), 40)) << name << i;
        }
        EXPECT_TRUE(test::showsColor(picture, QColor(0xB9, 0x1C, 0x1C), arrow(2), 40)) << name;
        EXPECT_EQ(qobject_cast<PresentedCard *>(cards[3])->labelText(), "Unnamed option");
        // The card the reveal has not reached yet draws nothing.
        EXPECT_FALSE(test::inkBounds(picture, style.stageBackground, face(4)).isValid()) << name;
    }
}

TEST(DecisionsLayoutTest, ColumnsFollowTheWidth)
{
    // The same widths as the presented cases in cardGridColumns, with 96 of padding on either
    // side.
    for (const auto &[width, columns] : QList<std::pair<int, int>>{{900, 3}, {1400, 5}}) {
        Presenting presenting(deckOf({decisionSlide(6)}), {width, 700});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        DecisionsLayout *layout = presenting.layout();
        EXPECT_EQ(layout->columns().count, columns) << width;
        // Neighbouring cards sit one column width plus the gap of 14 apart, rounded to whole
        // pixels.
        EXPECT_EQ(layout->cardViews()[1]->x() - layout->cardViews()[0]->x(),
                  qRound(layout->columns().width + 14))
            << width;
    }
}

// A header shorter than a third of the height still takes that third, so the first card's top
// edge stands under that third, the top padding and the grid's own 8.
TEST(DecisionsLayoutTest, CardsStartUnderTheHeadersThird)
{
    struct Case
    {
        bool editing;
        bool texts;
        int top;
    };
    // The top padding is 72 while presenting and 40 while editing, with or without header texts.
    for (const Case &c : {Case{false, true, 72}, Case{false, false, 72}, Case{true, true, 40},
                          Case{true, false, 40}}) {
        Slide slide = decisionSlide(3);
        if (!c.texts) {
            slide.eyebrow.clear();
            slide.title.clear();
            slide.subtitle.clear();
        }
        // Only one of the two wrappers is built for each case.
        std::unique_ptr<Presenting> presenting;
        std::unique_ptr<Editing> editing;
        if (c.editing)
            editing = std::make_unique<Editing>(deckOf({slide}));
        else
            presenting = std::make_unique<Presenting>(deckOf({slide}));
        DecisionsLayout *layout = c.editing ? editing->layout() : presenting->layout();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A layout 760 high, for example, puts the first card at 253 + 72 + 8 = 333 while
        // presenting.
        const int expected = layout->height() / 3 + c.top + 8;
        // mapTo gives the card's top in the layout's own coordinates, whatever widgets stand
        // between them.
        const int cardTop = layout->cardViews()[0]->mapTo(layout, QPoint(0, 0)).y();
        EXPECT_NEAR(cardTop, expected, 1) << c.editing << c.texts;
        if (c.texts)
            saveGrab(c.editing ? static_cast<QWidget *>(&editing->fixture.stage)
                               : &presenting->fixture.stage,
                     QStringLiteral("decisions-header-third-") +
                         (c.editing ? QStringLiteral("editing") : QStringLiteral("presenting")));
    }
}

// A title that needs more than the header's third gets its whole height:
// the header grows, its lines stay apart and the cards move down below it.
TEST(DecisionsLayoutTest, ALongTitleShowsWholeAboveTheCards)
{
    struct Case
    {
        const char *name;
        bool editing;
        QSize size;
    };
    // The stages are kept low so that the long title needs more than a third of the height.
    for (const Case &c :
         {Case{"presenting", false, {900, 500}}, Case{"editing", true, {900, 400}}}) {
        Slide slide = decisionSlide(3);
        slide.title = QStringLiteral("Which of these roads should the team take through the whole "
                                     "of next year, and who decides it?");
        std::unique_ptr<Presenting> presenting;
        std::unique_ptr<Editing> editing;
        if (c.editing)
            editing = std::make_unique<Editing>(deckOf({slide}), c.size);
        else
            presenting = std::make_unique<Presenting>(deckOf({slide}), c.size);
        QWidget *stage = c.editing ? static_cast<QWidget *>(&editing->fixture.stage)
                                   : &presenting->fixture.stage;
        DecisionsLayout *layout = c.editing ? editing->layout() : presenting->layout();
        const QImage picture =
            saveGrab(stage, QStringLiteral("decisions-long-title-") + QLatin1String(c.name));
        const auto rect = [layout](const QWidget *widget) {
            return QRect(widget->mapTo(layout, QPoint(0, 0)), widget->size());
        };
        const QRect eyebrow = rect(layout->eyebrow());
        const QRect title = rect(layout->titleView());
        const QRect subtitle = rect(layout->subtitleView());
        const QRect header = rect(layout->header());
        const int cardTop = layout->cardViews()[0]->mapTo(layout, QPoint(0, 0)).y();
        EXPECT_GT(header.height(), layout->height() / 3) << c.name;
        // The header's lines keep its spacing of 12 (14 under the eyebrow).
        EXPECT_GE(title.top() - eyebrow.bottom() - 1, 14) << c.name;
        EXPECT_GE(subtitle.top() - title.bottom() - 1, 12) << c.name;
        // The subtitle stays inside the grown header.
        EXPECT_LE(subtitle.bottom(), header.bottom()) << c.name;
        EXPECT_GE(cardTop, header.bottom() + 8) << c.name;

        // Only the presenting case goes on to the pixel comparison with a reference label.
        if (c.editing)
            continue;
        // Every line of the presented title is drawn: above the subtitle it
        // shows as tall as the title set alone at its width.
        QLabel alone;
        alone.setWordWrap(true);
        alone.setFont(themeStyle(Theme::clinical).titleFont);
        alone.setText(slide.title);
        alone.resize(title.width(), alone.heightForWidth(title.width()));
        const QRect whole =
            test::inkBounds(alone.grab().toImage(), alone.palette().window().color());
        // The ink the stage shows between the top of the title and the top of the subtitle.
        const QRect shown = test::inkBounds(
            picture, themeStyle(Theme::clinical).stageBackground,
            QRect(title.left(), title.top(), title.width(), subtitle.top() - title.top()));
        // Equal ink heights mean no line of the presented title is cut off.
        EXPECT_EQ(shown.height(), whole.height()) << c.name;
    }
}

TEST(DecisionsLayoutTest, TapSelectsAndDragNeedsEightPoints)
{
    Editing editing(deckOf({decisionSlide(4)}));
    EditableCard *b = editing.cardAt(1);
    const QPoint from = Editing::grip(b);

    // A move of 7 stays below the threshold, so the release counts as a tap.
    pressAndMove(b, from, {7, 0});
    EXPECT_EQ(editing.layout()->draggedLinkId(), std::nullopt);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, from + QPoint(7, 0));
    // A tap selects the card and then gives it focus.
    EXPECT_EQ(editing.selected, b->linkId());
    KESTOVA_WAIT_TRUE(b->hasFocus(), test::expectedWaitMs);

    // A move of 9 starts a drag and shows the lifted card.
    pressAndMove(b, from, {9, 0});
    EXPECT_EQ(editing.layout()->draggedLinkId(), b->linkId());
    EXPECT_TRUE(editing.layout()->isLiftedCardShown());
    // Releasing without a drop target clears the drag and leaves the order and the undo stack
    // untouched.
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, from + QPoint(9, 0));
    EXPECT_EQ(editing.layout()->draggedLinkId(), std::nullopt);
    EXPECT_FALSE(editing.layout()->isLiftedCardShown());
    EXPECT_EQ(editing.labels(),
              (QStringList{"Faster builds", "Cheaper hosting", "Safer releases", "Better docs"}));
    EXPECT_EQ(editing.fixture.document.undoStack()->count(), 0);
}

TEST(DecisionsLayoutTest, DropIsOneUndoStepAndAGapChangesNothing)
{
    Editing editing(deckOf({decisionSlide(4)}));
    EditableCard *a = editing.cardAt(0);
    EditableCard *c = editing.cardAt(2);
    const QPoint firstPlace = a->pos(), secondPlace = editing.cardAt(1)->pos();

    // Over the gap between B and C the order stays.
    const QRect cFrame = c->geometry();
    // Aims 7 to the left of C, in the middle of the 14-wide gap between B and C, using C's frame
    // in its parent's coordinates.
    dragTo(a, Editing::grip(a), c->parentWidget(), QPoint(cFrame.left() - 7, cFrame.center().y()));
    EXPECT_EQ(editing.layout()->dropTargetLinkId(), std::nullopt);
    // A release over the gap pushes nothing.
    QTest::mouseRelease(a, Qt::LeftButton);
    EXPECT_EQ(editing.fixture.document.undoStack()->count(), 0);

    dragTo(a, Editing::grip(a), c, QPoint(40, 40));
    EXPECT_EQ(editing.layout()->dropTargetLinkId(), c->linkId());
    // The grid settles into the drag order.
    KESTOVA_WAIT_TRUE(editing.cardAt(1)->pos() == firstPlace && c->pos() == secondPlace,
                      test::expectedWaitMs);
    saveGrab(&editing.fixture.stage, QStringLiteral("decisions-editing-drag"));
    // Dropping A onto C moves A forward, so it lands after C, in one undo step.
    QTest::mouseRelease(a, Qt::LeftButton);
    EXPECT_EQ(editing.labels(),
              (QStringList{"Cheaper hosting", "Safer releases", "Faster builds", "Better docs"}));
    EXPECT_EQ(editing.fixture.document.undoStack()->count(), 1);
    // The frames recorded when the drag started are dropped after the drop.
    EXPECT_FALSE(editing.layout()->hasDragStartFrames());
    editing.fixture.document.undoStack()->undo();
    EXPECT_EQ(editing.labels(),
              (QStringList{"Faster builds", "Cheaper hosting", "Safer releases", "Better docs"}));
}

TEST(DecisionsLayoutTest, CardDeletedMidDragClearsTheDrag)
{
    Editing editing(deckOf({decisionSlide(4)}));
    EditableCard *a = editing.cardAt(0);
    const QUuid aId = a->linkId();
    const QPoint firstPlace = a->pos(), thirdPlace = editing.cardAt(2)->pos();
    // A is dragged onto the third card, C, and held there.
    dragTo(a, Editing::grip(a), editing.cardAt(2), QPoint(40, 40));
    ASSERT_TRUE(editing.layout()->hasDragStartFrames());
    // Removing the dragged card through the model ends the drag in progress.
    removeCard(SlideBinding(&editing.fixture.document, editing.slide().id), aId);
    EXPECT_EQ(editing.layout()->draggedLinkId(), std::nullopt);
    EXPECT_EQ(editing.layout()->dropTargetLinkId(), std::nullopt);
    EXPECT_FALSE(editing.layout()->hasDragStartFrames());
    EXPECT_FALSE(editing.layout()->isLiftedCardShown());
    EXPECT_EQ(editing.layout()->editableCard(aId), nullptr);

    // The next drag starts from its own frames: B onto D.
    EditableCard *b = editing.cardAt(0);
    EditableCard *d = editing.cardAt(2);
    // Waits until B and D are back in the first and third places, out of the old drag order.
    KESTOVA_WAIT_TRUE(b->pos() == firstPlace && d->pos() == thirdPlace, test::expectedWaitMs);
    dragTo(b, Editing::grip(b), d, QPoint(40, 40));
    EXPECT_EQ(editing.layout()->dropTargetLinkId(), d->linkId());
    QTest::mouseRelease(b, Qt::LeftButton);
    // B moves forward onto D and so lands after it: C, D, B.
    EXPECT_EQ(editing.labels(), (QStringList{"Safer releases", "Better docs", "Cheaper hosting"}));
}

TEST(DecisionsLayoutTest, HidingTheLayoutMidDragClearsTheDrag)
{
    Editing editing(deckOf({decisionSlide(4)}));
    EditableCard *a = editing.cardAt(0);
    dragTo(a, Editing::grip(a), editing.cardAt(2), QPoint(40, 40));
    ASSERT_TRUE(editing.layout()->isLiftedCardShown());
    // Hiding the stage ends the drag even though the button is still held.
    editing.fixture.stage.hide();
    EXPECT_EQ(editing.layout()->draggedLinkId(), std::nullopt);
    EXPECT_EQ(editing.layout()->dropTargetLinkId(), std::nullopt);
    EXPECT_FALSE(editing.layout()->hasDragStartFrames());
    EXPECT_FALSE(editing.layout()->isLiftedCardShown());
    // A release that arrives afterwards moves nothing.
    QTest::mouseRelease(a, Qt::LeftButton);
    EXPECT_EQ(editing.fixture.document.undoStack()->count(), 0);
}

TEST(DecisionsLayoutTest, DeleteRemovesTheFocusedCardOnly)
{
    Editing editing(deckOf({decisionSlide(4)}));
    EditableCard *b = editing.cardAt(1);
    // Focus is on the card itself, not on one of its fields.
    focus(b);
    QTest::keyClick(b, Qt::Key_Delete);
    EXPECT_EQ(editing.labels(), (QStringList{"Faster builds", "Safer releases", "Better docs"}));

    // Inside a field the key edits the text.
    GrowingTextField *field = editing.cardAt(0)->labelField();
    focus(field);
    QTest::keyClick(field, Qt::Key_End);
    // Backspace removes the last character of "Faster builds" rather than the card.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(editing.labels(), (QStringList{"Faster build", "Safer releases", "Better docs"}));
    // Two steps: the deletion and the typing.
    EXPECT_EQ(editing.fixture.document.undoStack()->count(), 2);
}

TEST(DecisionsLayoutTest, FocusInALabelSelectsItsCard)
{
    Editing editing(deckOf({decisionSlide(3)}));
    EditableCard *c = editing.cardAt(2);
    // Focusing the label field writes the card's id through the selection setter installed by
    // Editing.
    focus(c->labelField());
    EXPECT_EQ(editing.selected, c->linkId());
    EXPECT_TRUE(c->isSelected());
    saveGrab(&editing.fixture.stage, QStringLiteral("decisions-editing-selected"));
}

TEST(DecisionsLayoutTest, SubtitlesSetMinimumHeightsAndRebuildCells)
{
    Editing editing(deckOf({decisionSlide(2)}));
    // A QPointer, so the test can see whether the card widget is deleted.
    QPointer<EditableCard> before = editing.cardAt(0);
    // No subtitle field exists while showLinkSubtitles is off.
    EXPECT_EQ(before->subtitleField(), nullptr);
    EXPECT_EQ(editing.layout()->cardMinimumHeight(), 130);
    EXPECT_GE(before->height(), 130);
    EXPECT_GE(editing.layout()->addOptionTile()->height(), 130);

    editing.fixture.document.editSlide(
        editing.slide().id, [](Slide &slide) { slide.showLinkSubtitles = true; }, "Subtitles");
    // Turning subtitles on deletes and rebuilds the card widgets, so every earlier card pointer is
    // stale and cards must be fetched again.
    EXPECT_TRUE(before.isNull());
    EditableCard *after = editing.cardAt(0);
    ASSERT_NE(after->subtitleField(), nullptr);
    // Subtitles raise the minimum card height by 26, from 130 to 156, and the add-option tile
    // follows it.
    EXPECT_EQ(editing.layout()->cardMinimumHeight(), 156);
    EXPECT_GE(after->height(), 156);
    EXPECT_GE(editing.layout()->addOptionTile()->height(), 156);
}

TEST(DecisionsLayoutTest, AddOptionTileUpToNineCards)
{
    Editing editing(deckOf({decisionSlide(8)}));
    ASSERT_NE(editing.layout()->addOptionTile(), nullptr);
    // Clicking the tile adds the ninth card, after which the tile is gone.
    QTest::mouseClick(editing.layout()->addOptionTile(), Qt::LeftButton);
    ASSERT_EQ(editing.slide().links.size(), 9);
    EXPECT_EQ(editing.slide().links.last().label, "New option");
    EXPECT_EQ(editing.layout()->addOptionTile(), nullptr);
    EXPECT_EQ(editing.layout()->cardViews().size(), 9);

    // Removing any one card brings the tile back.
    removeCard(SlideBinding(&editing.fixture.document, editing.slide().id),
               editing.slide().links.at(4).id);
    ASSERT_NE(editing.layout()->addOptionTile(), nullptr);
    // The tile follows the last card.
    EXPECT_GT(editing.layout()->addOptionTile()->y(), editing.cardAt(7)->y() - 1);
}

} // namespace
