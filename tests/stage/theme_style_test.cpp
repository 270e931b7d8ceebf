/*
 * Checks the values ThemeStyle gives each theme, and that the shared fonts are made once even when
 * several threads ask at once. Further tests cover StageContext's defaults and change signals, the
 * accent SlideRenderer chooses, the deck accent and title Stage publishes, and EyebrowView's bar
 * height. Fonts are compared by size, weight, family or glyph advance, never by name alone.
 */
#include "stage_fixture.h"

#include "model/colors.h"
#include "snapshots/quick_look_theme.h"
#include "stage/eyebrow_view.h"
#include "stage/slide_renderer.h"
#include "stage/stage_context.h"
#include "ui/theme_style.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QtConcurrent>

#include <latch>

using namespace kestova;

namespace {

// Monospaced by its glyphs' advances: not every monospaced font sets the
// fixed-pitch flag.
bool isMonospaced(const QFont &font)
{
    // 'i' is narrow and 'M' is wide in a proportional font, so equal advances mean every glyph is
    // one width.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) ==
           metrics.horizontalAdvance(QLatin1Char('M'));
}

TEST(ThemeStyleTest, ThemesDifferWhereTheTableSays)
{
    const ThemeStyle &clinical = themeStyle(Theme::clinical);
    const ThemeStyle &editorial = themeStyle(Theme::editorial);
    const ThemeStyle &monochrome = themeStyle(Theme::monochrome);
    const ThemeStyle &dark = themeStyle(Theme::dark);

    // Clinical and dark share every font but not their colours.
    EXPECT_EQ(clinical.eyebrowFont, dark.eyebrowFont);
    EXPECT_EQ(clinical.titleFont, dark.titleFont);
    // The themes compare unequal as a whole, and the code-block text colours show one difference:
    // 0.92 grey in clinical and 0.94 in dark.
    EXPECT_NE(clinical, dark);
    EXPECT_EQ(clinical.codeBlockText, QColor::fromRgbF(0.92f, 0.92f, 0.92f));
    EXPECT_EQ(dark.codeBlockText, QColor::fromRgbF(0.94f, 0.94f, 0.94f));

    EXPECT_FALSE(editorial.eyebrowUppercase);
    EXPECT_TRUE(clinical.eyebrowUppercase && monochrome.eyebrowUppercase && dark.eyebrowUppercase);
    EXPECT_FALSE(monochrome.usesAccent);
    EXPECT_EQ(editorial.titleDesign, FontDesign::serif);
    EXPECT_EQ(monochrome.eyebrowTracking, 2.0);

    // Sizes are device-independent pixels.
    EXPECT_EQ(clinical.eyebrowFont.pixelSize(), 11);
    EXPECT_EQ(clinical.titleFont.pixelSize(), 34);
    EXPECT_EQ(editorial.titleFont.pixelSize(), 44);
    EXPECT_EQ(monochrome.codeFont.pixelSize(), 12);
    EXPECT_EQ(monochrome.eyebrowFont.weight(), QFont::DemiBold);
    EXPECT_TRUE(isMonospaced(monochrome.eyebrowFont));
}

TEST(ThemeStyleTest, EditorialEyebrowIsTheMediumSerifOfTwelvePixels)
{
    const QFont &font = themeStyle(Theme::editorial).eyebrowFont;
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Medium);
    // The serif family the snapshots use, or the system font where none is
    // installed.
    EXPECT_EQ(font.family(), serifFont(12, QFont::Medium).family());
}

// Each shared font is made once, by whichever thread asks first: threads
// that ask for it at one moment all get the one font, in its size and design.
TEST(ThemeStyleTest, SharedFontsAreMadeOnce)
{
    // Each entry points to a function that returns a reference to a shared font, together with the
    // size, weight and pitch that font must have.
    const struct
    {
        const char *name;
        const QFont &(*font)();
        int pixelSize;
        QFont::Weight weight;
        bool monospaced;
    } shared[] = {
        {"cardArrowFont", cardArrowFont, 22, QFont::DemiBold, false},
        {"monoCaptionFont", monoCaptionFont, 11, QFont::Normal, true},
        {"monoLabelFont", monoLabelFont, 12, QFont::Normal, true},
    };
    constexpr int threads = 8;
    for (const auto &font : shared) {
        // A pool of eight threads lets all eight tasks run at once. The latch holds each task
        // until all eight have arrived, so they ask for the font at the same moment. With fewer
        // threads than tasks the latch would never open.
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::latch together(threads);
        QList<QFuture<const QFont *>> asked;
        for (int i = 0; i < threads; ++i) {
            asked.append(QtConcurrent::run(&pool, [&together, &font] {
                together.arrive_and_wait();
                // The font's address is returned. Equal addresses across all threads show there is
                // one object, not eight equal copies.
                return &font.font();
            }));
        }
        // result() waits for each task, and every answer must be the address the main thread gets.
        for (QFuture<const QFont *> &answer : asked)
            EXPECT_EQ(answer.result(), &font.font()) << font.name;
        EXPECT_EQ(font.font().pixelSize(), font.pixelSize) << font.name;
        EXPECT_EQ(font.font().weight(), font.weight) << font.name;
        EXPECT_EQ(isMonospaced(font.font()), font.monospaced) << font.name;
    }
}

// A context outside a stage has the clinical theme, no deck title, reveal all at 0 and the accent
// 3B5A7A. jump does nothing, and setting a selected link leaves none selected, because no link
// selection is attached.
TEST(StageContextTest, AContextOutsideAStageHoldsTheDefaults)
{
    StageContext context;
    EXPECT_EQ(context.theme(), themeStyle(Theme::clinical));
    EXPECT_EQ(context.deckTitle(), QString());
    EXPECT_EQ(context.reveal(), (RevealState{RevealMode::all, 0}));
    EXPECT_EQ(context.deckAccent(), QColor(0x3B, 0x5A, 0x7A));
    context.jump(QStringLiteral("$home"));
    EXPECT_EQ(context.selectedLinkId(), std::nullopt);
    context.setSelectedLinkId(QUuid::createUuid());
    EXPECT_EQ(context.selectedLinkId(), std::nullopt);
}

TEST(StageContextTest, ValuesNotifyOnlyWhenTheyChange)
{
    StageContext context;
    QSignalSpy theme(&context, &StageContext::themeChanged);
    QSignalSpy title(&context, &StageContext::deckTitleChanged);
    QSignalSpy reveal(&context, &StageContext::revealChanged);
    QSignalSpy accent(&context, &StageContext::deckAccentChanged);
    QSignalSpy jump(&context, &StageContext::jumpChanged);

    // Setting each value to the default it already has sends no signal.
    context.setTheme(themeStyle(Theme::clinical));
    context.setDeckTitle(QString());
    context.setReveal({});
    context.setDeckAccent(defaultAccentColor());
    EXPECT_EQ(theme.count() + title.count() + reveal.count() + accent.count(), 0);

    context.setTheme(themeStyle(Theme::dark));
    context.setDeckTitle(QStringLiteral("Review"));
    context.setReveal({RevealMode::reveal, 0});
    // Both reveal changes count, because the second differs from the first in its index.
    context.setReveal({RevealMode::reveal, 2});
    context.setDeckAccent(Qt::red);
    EXPECT_EQ(theme.count(), 1);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(reveal.count(), 2);
    EXPECT_EQ(accent.count(), 1);

    // A function is never compared: each one counts as new.
    QString followed;
    context.setJump([&followed](const QString &target) { followed = target; });
    context.setJump([&followed](const QString &target) { followed = target; });
    EXPECT_EQ(jump.count(), 2);
    context.jump(QStringLiteral("$back"));
    EXPECT_EQ(followed, QStringLiteral("$back"));

    std::optional<QUuid> selected;
    // The link selection is a getter and setter pair over a local. Once it is attached, a selected
    // id set on the context can be read back.
    context.setLinkSelection({[&selected] { return selected; },
                              [&selected](const std::optional<QUuid> &id) { selected = id; }});
    const QUuid id = QUuid::createUuid();
    context.setSelectedLinkId(id);
    EXPECT_EQ(context.selectedLinkId(), id);
}

TEST(SlideRendererTest, AccentRules)
{
    struct Case
    {
        const char *name;
        Theme theme;
        std::optional<QString> slideAccent;
        QColor deckAccent;
        QColor expected;
    };
    const QColor deckAccent(0x11, 0x22, 0x33);
    const QColor primary = themeStyle(Theme::monochrome).primaryText;
    // A slide's hex is read even with spaces and a newline around it. A five-digit hex cannot be
    // read, so the deck's accent is used. Monochrome always gives its primary text colour,
    // whatever either accent says.
    const QList<Case> cases{
        {"slide's own accent", Theme::clinical, QStringLiteral(" #FF8000\n"), deckAccent,
         QColor(0xFF, 0x80, 0x00)},
        {"no slide accent: the deck's", Theme::dark, std::nullopt, deckAccent, deckAccent},
        {"unreadable slide accent: the deck's", Theme::editorial, QStringLiteral("#12345"),
         deckAccent, deckAccent},
        {"monochrome ignores the slide's", Theme::monochrome, QStringLiteral("#FF8000"), deckAccent,
         primary},
        {"monochrome ignores the deck's", Theme::monochrome, std::nullopt, deckAccent, primary},
    };
    for (const Case &c : cases) {
        Slide slide = newSlide();
        slide.accentHex = c.slideAccent;
        EXPECT_EQ(SlideRenderer::accentColor(slide, c.deckAccent, themeStyle(c.theme)), c.expected)
            << c.name;
    }
}

TEST(StageTest, StagePublishesTheDeckAccentAndTitle)
{
    Deck deck = kestova::testing::deckOf({kestova::testing::slideOf(SlideLayout::callout)});
    deck.accentHex = QStringLiteral("#C0FFEE");
    kestova::testing::StageFixture fixture(deck);
    EXPECT_EQ(fixture.stage.context()->deckAccent(), QColor(0xC0, 0xFF, 0xEE));
    EXPECT_EQ(fixture.stage.context()->deckTitle(), QString());

    // An unreadable deck accent falls back to defaultAccentColor, and the new title reaches the
    // context in the same edit.
    fixture.document.editDeck(
        [](Deck &deck) {
            deck.accentHex = QStringLiteral("not a colour");
            deck.title = QStringLiteral("Review");
        },
        QStringLiteral("Deck"));
    EXPECT_EQ(fixture.stage.context()->deckAccent(), defaultAccentColor());
    EXPECT_EQ(fixture.stage.context()->deckTitle(), QStringLiteral("Review"));
}

TEST(EyebrowViewTest, BarReachesTheCapitalsButNeverBelowEight)
{
    // The bar is the cap height rounded up, with 8 as its least value: 6.5 and 0 give 8, 8.3 gives
    // 9 and 10.01 gives 11.
    const QList<std::pair<qreal, int>> cases{{6.5, 8}, {8.0, 8}, {8.3, 9}, {0, 8}, {10.01, 11}};
    for (const auto &[capHeight, height] : cases)
        EXPECT_EQ(EyebrowView::barHeight(capHeight), height) << capHeight;
}

} // namespace
