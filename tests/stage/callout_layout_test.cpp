/*
 * Tests of the callout slide layout, each driven through a StageFixture that builds a stage for a
 * one-slide deck at a given size, switches the editor on or off and shows it. Each test then
 * reaches the CalloutLayout through the renderer's current layout view and reads its eyebrow,
 * title and subtitle views. The tests cover which views show in each mode and the paddings they
 * sit at: 56 across and 40 at the top while editing, 96 and 72 while presenting. They also cover
 * the vertical centring of the title block, how far the fields grow before scrolling, how typing
 * and Tab reach the slide, and grabbed pictures in every theme.
 */
#include "stage_fixture.h"

#include "stage/callout_layout.h"
#include "stage/eyebrow_view.h"
#include "stage/growing_text_field.h"
#include "stage/slide_renderer.h"
#include "support/picture_checks.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// qobject_cast gives null when the renderer's layout view is not a CalloutLayout; the tests
// dereference the result directly, so each relies on its only slide being a callout.
CalloutLayout *calloutOf(const StageFixture &fixture)
{
    return qobject_cast<CalloutLayout *>(fixture.stage.renderer()->layoutView());
}

Slide callout(const QString &eyebrow, const QString &title, const QString &subtitle)
{
    Slide slide = newSlide(SlideLayout::callout);
    slide.eyebrow = eyebrow;
    slide.title = title;
    slide.subtitle = subtitle;
    return slide;
}

TEST(CalloutLayoutTest, PaddingsAndPresenceFollowTheMode)
{
    // Each row gives the mode, the slide, an optional deck title and the visibility expected for
    // eyebrow, title and subtitle.
    struct Case
    {
        const char *name;
        bool editing;
        Slide slide;
        std::optional<QString> deckTitle;
        bool eyebrow, title, subtitle;
    };
    // While presenting, empty texts are hidden, but with an empty slide eyebrow and a deck title
    // set the eyebrow still shows; while editing, all three show even when empty, so there is
    // somewhere to type.
    const QList<Case> cases{
        {"presenting all three", false, callout("Eyebrow", "Title", "Subtitle"), std::nullopt, true,
         true, true},
        {"presenting nothing at all", false, callout("", "", ""), std::nullopt, false, false,
         false},
        {"presenting the deck title as eyebrow", false, callout("", "Title", ""),
         QStringLiteral("Deck"), true, true, false},
        {"editing empty texts", true, callout("", "", ""), std::nullopt, true, true, true},
    };
    for (const Case &c : cases) {
        Deck deck = deckOf({c.slide});
        deck.title = c.deckTitle;
        StageFixture fixture(deck, {1200, 700});
        fixture.state.setEditorOpen(c.editing);
        fixture.stage.show();
        CalloutLayout *layout = calloutOf(fixture);
        EXPECT_EQ(layout->eyebrow()->isVisible(), c.eyebrow) << c.name;
        EXPECT_EQ(layout->titleView()->isVisible(), c.title) << c.name;
        EXPECT_EQ(layout->subtitleView()->isVisible(), c.subtitle) << c.name;
        if (c.title) {
            // The title starts at the horizontal padding: 56 while editing, 96 while presenting.
            EXPECT_EQ(layout->titleView()->x(), c.editing ? 56 : 96) << c.name;
        }
        if (c.eyebrow) {
            EXPECT_EQ(layout->eyebrow()->y(), c.editing ? 40 : 72) << c.name;
            // QRect::right() is inclusive, so +1 gives the exclusive edge; the eyebrow reaches the
            // width less the same padding, for example 1200 - 96 = 1104 while presenting.
            EXPECT_EQ(layout->eyebrow()->geometry().right() + 1, 1200 - (c.editing ? 56 : 96))
                << c.name;
        }
    }
}

TEST(CalloutLayoutTest, TitleBlockIsCentredBelowTheEyebrowLine)
{
    StageFixture fixture(deckOf({callout("Eyebrow", "Title", "")}), {1200, 700});
    fixture.state.setEditorOpen(false);
    fixture.stage.show();
    CalloutLayout *layout = calloutOf(fixture);
    const int blockTop = layout->titleView()->y();
    // The title's bottom padding of 12 belongs to the centred block.
    const int blockBottom = layout->titleView()->geometry().bottom() + 1 + 12;
    // The space for the block starts 24 below the eyebrow.
    const int spaceTop = layout->eyebrow()->geometry().bottom() + 1 + 24;
    // It ends at the bottom padding: 700 - 56 = 644.
    const int spaceBottom = 700 - 56;
    // The gaps above and below the block agree within 1 pixel, which allows for rounding when the
    // spare height is odd.
    EXPECT_NEAR(blockTop - spaceTop, spaceBottom - blockBottom, 1);
}

TEST(CalloutLayoutTest, FieldsGrowToFourAndThreeLinesThenScroll)
{
    // A thousand characters, far more than four lines of title at 1200 wide.
    const QString words = QStringLiteral("word ").repeated(200);
    StageFixture fixture(deckOf({callout("", "Short", "")}), {1200, 900});
    fixture.stage.show();
    CalloutLayout *layout = calloutOf(fixture);
    QWidget *title = layout->titleView();
    QWidget *subtitle = layout->subtitleView();
    // One-line heights, measured while the title reads "Short" and the subtitle is still empty.
    const int titleLine = title->height();
    const int subtitleLine = subtitle->height();
    // A single line is at least as tall as the font's line height.
    EXPECT_GE(titleLine, int(QFontMetricsF(title->font()).height()));

    fixture.document.editSlide(
        fixture.slide(0).id,
        [&words](Slide &slide) {
            slide.title = words;
            slide.subtitle = words;
        },
        QStringLiteral("Typing"));
    // The title is capped at four lines and the subtitle at three, with about a pixel of tolerance
    // per line.
    EXPECT_NEAR(title->height(), 4 * titleLine, 4);
    EXPECT_NEAR(subtitle->height(), 3 * subtitleLine, 3);
    // The field keeps the whole text even though only four lines show, so the rest is reached by
    // scrolling.
    EXPECT_EQ(qobject_cast<GrowingTextField *>(title)->toPlainText(), words);

    // Presenting, the title wraps and is never cut.
    fixture.state.setEditorOpen(false);
    // In presenting mode the title view is a QLabel rather than a GrowingTextField, so the view
    // must be fetched again after the mode changes.
    auto *label = qobject_cast<QLabel *>(layout->titleView());
    ASSERT_NE(label, nullptr);
    // Polls until the label grows past four editing lines, rather than checking the height just
    // once.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return label->height() > 4 * titleLine; }, test::expectedWaitMs));
}

TEST(CalloutLayoutTest, TypingWritesTitleAndSubtitle)
{
    StageFixture fixture(deckOf({callout("", "", "")}));
    CalloutLayout *layout = calloutOf(fixture);
    auto *title = qobject_cast<GrowingTextField *>(layout->titleView());
    focus(title);
    QTest::keyClicks(title, QStringLiteral("Hello"));
    // Return does not put a line break into the title; the title stays exactly "Hello".
    QTest::keyClick(title, Qt::Key_Return);
    auto *subtitle = qobject_cast<GrowingTextField *>(layout->subtitleView());
    focus(subtitle);
    QTest::keyClicks(subtitle, QStringLiteral("World"));
    EXPECT_EQ(fixture.slide(0).title, QStringLiteral("Hello"));
    EXPECT_EQ(fixture.slide(0).subtitle, QStringLiteral("World"));
    // One step for each field's typing.
    EXPECT_EQ(fixture.document.undoStack()->count(), 2);
}

// The fields are text fields: Tab moves on to the next one, as from any
// other field of the window, and never types a tab into the title.
TEST(CalloutLayoutTest, TabMovesFromTheTitleToTheSubtitle)
{
    StageFixture fixture(deckOf({callout("", "", "")}));
    CalloutLayout *layout = calloutOf(fixture);
    auto *title = qobject_cast<GrowingTextField *>(layout->titleView());
    focus(title);
    QTest::keyClicks(title, QStringLiteral("Hello"));
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), layout->subtitleView());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("World"));
    // Backtab takes focus back from the subtitle to the title.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), title);
    // Neither field received a tab character.
    EXPECT_EQ(fixture.slide(0).title, QStringLiteral("Hello"));
    EXPECT_EQ(fixture.slide(0).subtitle, QStringLiteral("World"));
}

TEST(CalloutLayoutTest, GrabsInEveryThemePresentingAndEditing)
{
    for (const Theme theme : {Theme::clinical, Theme::editorial, Theme::monochrome, Theme::dark}) {
        for (const bool editing : {false, true}) {
            Deck deck = deckOf({callout("Quarterly review", "The spring release doubled our reach",
                                        "Numbers from the first six weeks")},
                               theme);
            // A fixed accent colour lets the eyebrow's colour be checked in the picture.
            deck.accentHex = QStringLiteral("#D9480F");
            StageFixture fixture(deck, {1200, 675});
            fixture.state.setEditorOpen(editing);
            fixture.stage.show();
            // The grab is saved under a name made of the theme and the mode, and is returned for
            // the checks below.
            const QImage picture = saveGrab(
                &fixture.stage, QStringLiteral("callout-%1-%2")
                                    .arg(rawValue(theme), editing ? QStringLiteral("editing")
                                                                  : QStringLiteral("presenting")));
            const std::string name = rawValue(theme).toStdString() + (editing ? " editing" : "");
            const ThemeStyle &style = themeStyle(theme);
            // Pixel (4, 4) lies in the padding, so it shows the stage background.
            EXPECT_EQ(picture.pixelColor(4, 4).name(), style.stageBackground.name()) << name;
            // The eyebrow in the accent at the top; below it the title and
            // subtitle stand as one block in the middle of the height, from
            // the layout's left margin.
            const QColor eyebrow = style.usesAccent ? QColor("#D9480F") : style.primaryText;
            // The eyebrow is looked for in the top 120 pixels only.
            EXPECT_TRUE(test::showsColor(picture, eyebrow, QRect(0, 0, picture.width(), 120)))
                << name;
            // The ink below y = 150 is every pixel that differs from the background, which takes
            // in the title and subtitle together.
            const QRect block = test::inkBounds(picture, style.stageBackground,
                                                QRect(0, 150, picture.width(), picture.height()));
            ASSERT_FALSE(block.isEmpty()) << name;
            // A tolerance of 4 allows for the glyphs' side bearings at the left margin.
            EXPECT_NEAR(block.left(), editing ? 56 : 96, 4) << name;
            EXPECT_NEAR(block.center().y(), picture.height() / 2, 40) << name;
            EXPECT_TRUE(test::showsColor(picture, style.primaryText, block)) << name;
        }
    }
}

} // namespace
