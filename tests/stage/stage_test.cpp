/*
 * Tests how Stage joins the current slide, its layout view and the document. Writes through an
 * editing binding follow the slide's id, and typing makes one undo step on that slide. The
 * renderer is rebuilt only for another slide or layout. Editing stops when the inspector shows the
 * deck or the editor closes. The stage takes its theme's colours over the application's, reveal
 * state follows the current slide, and a placeholder shows when there is no slide. Each test
 * builds its own StageFixture.
 */
#include "stage_fixture.h"

#include "stage/callout_layout.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/growing_text_field.h"
#include "stage/image_layout.h"
#include "stage/slide_renderer.h"
#include "support/picture_checks.h"
#include "ui/color_tokens.h"

#include <QApplication>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Three callout slides titled A, B and C. The tests make the middle one current.
QList<Slide> threeCallouts()
{
    return {slideOf(SlideLayout::callout, QStringLiteral("A")),
            slideOf(SlideLayout::callout, QStringLiteral("B")),
            slideOf(SlideLayout::callout, QStringLiteral("C"))};
}

// Null when there is no renderer, or when the current layout view is not a CalloutLayout.
CalloutLayout *calloutOf(const Stage &stage)
{
    return stage.renderer() ? qobject_cast<CalloutLayout *>(stage.renderer()->layoutView())
                            : nullptr;
}

TEST(StageTest, WritesFollowTheSlideNotItsPlace)
{
    struct Case
    {
        const char *name;
        std::function<void(QList<Slide> &)> change;
        bool slideRemains;
    };
    // slideRemains says whether the write should land and add one undo step. The last two cases
    // remove the bound slide itself.
    const QList<Case> cases{
        {"a slide inserted above", [](QList<Slide> &s) { s.insert(0, newSlide()); }, true},
        {"the slide above deleted", [](QList<Slide> &s) { s.removeAt(0); }, true},
        {"the slide moved to the end", [](QList<Slide> &s) { s.move(1, 2); }, true},
        {"the slide deleted", [](QList<Slide> &s) { s.removeAt(1); }, false},
        {"every slide deleted", [](QList<Slide> &s) { s.clear(); }, false},
    };
    for (const Case &c : cases) {
        StageFixture fixture(deckOf(threeCallouts()));
        fixture.state.setCurrent(1);
        // The binding is taken while the middle slide is current, before the deck changes under
        // it.
        const std::optional<SlideBinding> binding = fixture.stage.editingBinding();
        ASSERT_TRUE(binding) << c.name;
        const QUuid id = fixture.slide(1).id;

        Deck deck = fixture.document.deck();
        c.change(deck.slides);
        fixture.document.setDeck(deck);
        // The deck and the undo count are read after setDeck, so only the write itself is
        // measured.
        const Deck before = fixture.document.deck();
        const int steps = fixture.document.undoStack()->count();

        const bool written = binding->writeField(
            QStringLiteral("eyebrow"), [](Slide &slide) { slide.eyebrow = QStringLiteral("New"); });
        EXPECT_EQ(written, c.slideRemains) << c.name;
        // The expected deck is the earlier deck with the eyebrow set on the slide of the bound id.
        // When that slide is gone, nothing changes, so a missed write has to leave the deck
        // exactly as it was.
        Deck expected = before;
        for (Slide &slide : expected.slides) {
            if (slide.id == id)
                slide.eyebrow = QStringLiteral("New");
        }
        EXPECT_EQ(fixture.document.deck(), expected) << c.name;
        EXPECT_EQ(fixture.document.undoStack()->count(), steps + (c.slideRemains ? 1 : 0))
            << c.name;
    }
}

TEST(StageTest, TypingIsOneStepOnTheSlideItWasTypedOn)
{
    StageFixture fixture(deckOf(threeCallouts()));
    fixture.state.setCurrent(1);
    EyebrowTextField *field = calloutOf(fixture.stage)->eyebrow()->field();
    ASSERT_NE(field, nullptr);
    // Keyboard clicks only reach the field once it has focus in an active window.
    focus(field);
    const int steps = fixture.document.undoStack()->count();
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(fixture.slide(1).eyebrow, QStringLiteral("abc"));
    // Three letters typed make one undo step, not three.
    EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1);

    // Going to another slide leaves the typed text where it was typed.
    fixture.state.setCurrent(2);
    EXPECT_EQ(fixture.slide(1).eyebrow, QStringLiteral("abc"));
    EXPECT_EQ(fixture.slide(2).eyebrow, QString());

    // One undo removes all three letters, because they were one step.
    fixture.document.undoStack()->undo();
    EXPECT_EQ(fixture.slide(1).eyebrow, QString());
}

// The renderer is held in a QPointer, so its deletion shows up as null.
TEST(StageTest, ViewIsRebuiltOnlyForAnotherSlideOrLayout)
{
    StageFixture fixture(deckOf(threeCallouts()));
    fixture.state.setCurrent(1);
    const QUuid id = fixture.slide(1).id;
    const QPointer<SlideRenderer> renderer = fixture.stage.renderer();
    auto *title = qobject_cast<GrowingTextField *>(calloutOf(fixture.stage)->titleView());
    ASSERT_NE(title, nullptr);
    focus(title);
    title->moveCursor(QTextCursor::End);
    QTest::keyClicks(title, QStringLiteral("xyz"));
    QTextCursor cursor = title->textCursor();
    cursor.setPosition(2);
    // The title now reads "Bxyz", with the cursor between x and y. The next edits check whether
    // that text, focus and cursor survive.
    title->setTextCursor(cursor);

    // Another field of the same slide changes: the view and the field stay.
    fixture.document.editSlide(
        id, [](Slide &slide) { slide.subtitle = QStringLiteral("Elsewhere"); },
        QStringLiteral("Typing"));
    EXPECT_EQ(fixture.stage.renderer(), renderer.data());
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(title->toPlainText(), QStringLiteral("Bxyz"));
    EXPECT_EQ(title->textCursor().position(), 2);

    // A title that differs from the field's (an undo) replaces it.
    fixture.document.editSlide(
        id, [](Slide &slide) { slide.title = QStringLiteral("B"); }, QStringLiteral("Typing"));
    // The cursor was at 2, which is past the one-letter text, so it ends at 1, the end of "B".
    EXPECT_EQ(title->toPlainText(), QStringLiteral("B"));
    EXPECT_EQ(title->textCursor().position(), 1);

    // The same slide in another layout is a new view.
    fixture.document.editSlide(
        id, [](Slide &slide) { slide.layout = SlideLayout::image; }, QStringLiteral("Layout"));
    // Changing the layout deletes the old renderer and builds an ImageLayout for the same slide.
    EXPECT_TRUE(renderer.isNull());
    ASSERT_NE(fixture.stage.renderer(), nullptr);
    EXPECT_NE(qobject_cast<ImageLayout *>(fixture.stage.renderer()->layoutView()), nullptr);

    // Another slide is a new view as well.
    const QPointer<SlideRenderer> imageView = fixture.stage.renderer();
    fixture.state.setCurrent(0);
    EXPECT_TRUE(imageView.isNull());
}

TEST(StageTest, SlideIsEditedOnlyWithTheEditorOnItsPage)
{
    StageFixture fixture(deckOf(threeCallouts()));
    EXPECT_TRUE(fixture.stage.editingBinding());
    EXPECT_NE(calloutOf(fixture.stage)->eyebrow()->field(), nullptr);

    const QPointer<SlideRenderer> renderer = fixture.stage.renderer();
    // With the deck in the inspector, the binding and the eyebrow's field go away, but the
    // renderer stays.
    fixture.stage.setInspectorFocus(InspectorFocus::deck);
    EXPECT_FALSE(fixture.stage.editingBinding());
    EXPECT_EQ(calloutOf(fixture.stage)->eyebrow()->field(), nullptr);
    EXPECT_EQ(fixture.stage.renderer(), renderer.data());

    fixture.stage.setInspectorFocus(InspectorFocus::slide);
    // Closing the editor also removes the binding, even with the slide back in the inspector.
    fixture.state.setEditorOpen(false);
    EXPECT_FALSE(fixture.stage.editingBinding());
}

TEST(StageTest, StageIsDrawnInItsThemesAppearanceWhateverTheApplications)
{
    const QPalette applicationPalette = QApplication::palette();
    // The application palette is swapped for one of the kit's and restored after the loop, so the
    // stage's appearance can be seen not to follow it. Only the dark theme may give a dark stage
    // or title.
    QApplication::setPalette(kitPalette(true));
    for (const Theme theme : {Theme::clinical, Theme::editorial, Theme::monochrome, Theme::dark}) {
        StageFixture fixture(
            deckOf({slideOf(SlideLayout::callout, QStringLiteral("Title"))}, theme));
        fixture.stage.show();
        EXPECT_EQ(isDarkAppearance(fixture.stage.palette()), theme == Theme::dark) << int(theme);
        const QWidget *title = calloutOf(fixture.stage)->titleView();
        EXPECT_EQ(isDarkAppearance(title->palette()), theme == Theme::dark) << int(theme);
        EXPECT_EQ(fixture.stage.palette().color(QPalette::Window),
                  themeStyle(theme).stageBackground);
        const QImage picture = fixture.stage.grab().toImage();
        // The pixel at (2, 2) is taken to be bare stage ground, in the theme's stage background.
        EXPECT_EQ(picture.pixel(2, 2), themeStyle(theme).stageBackground.rgb());
    }
    QApplication::setPalette(applicationPalette);
}

TEST(StageTest, RevealFollowsTheCurrentSlide)
{
    Slide stepped = slideOf(SlideLayout::regular);
    stepped.reveal = RevealMode::reveal;
    StageFixture fixture(deckOf({slideOf(SlideLayout::regular), stepped}));
    fixture.state.setCurrent(1);
    // A reveal index of 2 on the stepped slide reaches the context as is. Going back to the first
    // slide, which has no reveal set, gives mode all.
    fixture.state.setRevealIndex(2);
    EXPECT_EQ(fixture.stage.context()->reveal(), (RevealState{RevealMode::reveal, 2}));
    fixture.state.setCurrent(0);
    EXPECT_EQ(fixture.stage.context()->reveal().mode, RevealMode::all);
}

// With no slide to show, the stage draws "No slides" in its middle: the
// symbol in the secondary colour over the title in the primary one, both of
// the stage's colour scheme.
TEST(StageTest, NoSlidesShowsThePlaceholder)
{
    for (const Theme theme : {Theme::clinical, Theme::dark}) {
        const bool dark = theme == Theme::dark;
        const QColor ground = themeStyle(theme).stageBackground;
        // With an empty deck there is no renderer, no binding and the default reveal state.
        StageFixture fixture(deckOf({}, theme));
        fixture.stage.show();
        EXPECT_EQ(fixture.stage.renderer(), nullptr);
        EXPECT_FALSE(fixture.stage.editingBinding());
        EXPECT_EQ(fixture.stage.context()->reveal(), RevealState());
        const auto expectPlaceholder = [&](const QString &picture) {
            const std::string name = picture.toStdString();
            const QImage shown = saveGrab(&fixture.stage, picture);
            const QRect ink = test::inkBounds(shown, ground);
            ASSERT_TRUE(ink.isValid()) << name;
            // The ink must sit within 2 pixels of the middle across and within 4 pixels down.
            EXPECT_NEAR(ink.center().x(), shown.width() / 2, 2) << name;
            EXPECT_NEAR(ink.center().y(), shown.height() / 2, 4) << name;
            // The 44 high symbol stands 14 above the title.
            ASSERT_GT(ink.height(), 44 + 14 + 10) << name;
            // The symbol's colour is sampled from the top 30 rows of ink, and the title's from the
            // bottom 10. Each must be within a distance of 48 of the expected text colour for that
            // scheme.
            const QColor symbol =
                test::inkColor(shown, ground, QRect(ink.left(), ink.top(), ink.width(), 30));
            const QColor title =
                test::inkColor(shown, ground, QRect(ink.left(), ink.bottom() - 9, ink.width(), 10));
            EXPECT_TRUE(test::closeColors(symbol, secondaryTextColor().resolved(dark), 48))
                << name << " symbol " << symbol.name().toStdString();
            EXPECT_TRUE(test::closeColors(title, primaryTextColor().resolved(dark), 48))
                << name << " title " << title.name().toStdString();
        };
        expectPlaceholder(QStringLiteral("no-slides-") + rawValue(theme));

        // A deck with a slide builds a renderer and hides the placeholder.
        fixture.document.setDeck(
            deckOf({slideOf(SlideLayout::callout, QStringLiteral("Back"))}, theme));
        EXPECT_NE(fixture.stage.renderer(), nullptr);
        EXPECT_FALSE(fixture.stage.placeholder()->isVisible());

        // Index 5 is past the only slide, so there is again no renderer and the placeholder shows.
        fixture.state.setCurrent(5);
        EXPECT_EQ(fixture.stage.renderer(), nullptr);
        expectPlaceholder(QStringLiteral("no-slides-outside-") + rawValue(theme));
    }
}

} // namespace
