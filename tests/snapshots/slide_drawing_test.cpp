#include "snapshot_fixture.h"
#include "snapshots/quick_look_theme.h"
#include "snapshots/slide_drawing.h"
#include "support/picture_checks.h"

#include <QDir>
#include <QFontInfo>
#include <QImageReader>

#include <future>

using namespace kestova;
using namespace kestova::testing;

namespace {

Deck deckOf(Theme theme, QList<Slide> slides, std::optional<QString> title = {})
{
    Deck deck = newDeck();
    deck.theme = theme;
    deck.title = std::move(title);
    deck.slides = std::move(slides);
    return deck;
}

} // namespace

class FixtureDeckTest : public ::testing::TestWithParam<Theme>
{
};

// Every slide of the fixture in the theme at both sizes, written out for people
// to look at, with the probes every slide must pass.
TEST_P(FixtureDeckTest, DrawsEverySlideOnTheThemeBackgroundWithItsNumber)
{
    const Theme theme = GetParam();
    const QuickLookTheme colors(theme);
    const QList<FixtureSlide> slides = fixtureSlides();
    const Deck deck = fixtureDeck(theme, slides);
    for (const QSize &size : snapshotSizes) {
        const QString folder = outputFolder(
            QStringLiteral("%1-%2x%3").arg(rawValue(theme)).arg(size.width()).arg(size.height()));
        for (qsizetype i = 0; i < slides.size(); ++i) {
            SCOPED_TRACE(slides[i].name.toStdString() + " at " + std::to_string(size.width()));
            const QImage image = renderSlideImage(size, deck.slides[i], deck);
            ASSERT_EQ(image.size(), size);
            if (!folder.isEmpty()) {
                image.save(QDir(folder).filePath(QStringLiteral("%1-%2.png")
                                                     .arg(i + 1, 2, 10, QChar(u'0'))
                                                     .arg(slides[i].name)));
            }
            for (const QPointF corner : {QPointF(4, 4), QPointF(1436, 4), QPointF(4, 806),
                                         QPointF(1436, 806), QPointF(720, 40)})
                EXPECT_COLOR(pixelAt(image, corner.x(), corner.y()), colors.background);
            // The number sits right-aligned in the bottom right corner.
            EXPECT_TRUE(drawsIn(image, QRectF(1340, 28, 60, 16), colors.background));
            EXPECT_FALSE(drawsIn(image, QRectF(1320, 760, 100, 30), colors.background));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, FixtureDeckTest, ::testing::ValuesIn(allCases<Theme>()),
                         [](const auto &info) { return rawValue(info.param).toStdString(); });

TEST(SlideDrawing, ThemeBackgroundsAndEyebrowAccentBar)
{
    struct Case
    {
        Theme theme;
        std::optional<QString> deckAccent;
        std::optional<QString> slideAccent;
        QColor background;
        QColor bar;
    };
    const QColor defaultAccent(0x3B, 0x5A, 0x7A);
    const QColor deckAccent(0x2A, 0x9D, 0x8F);
    const QColor slideAccent(0xC8, 0x32, 0x1E);
    const QColor editorial = QColor::fromRgbF(0.97f, 0.96f, 0.93f);
    const std::vector<Case> cases{
        {Theme::clinical, {}, {}, grey(0.98), defaultAccent},
        {Theme::clinical, "#2A9D8F", {}, grey(0.98), deckAccent},
        {Theme::editorial, " #2a9d8f\n", {}, editorial, deckAccent},
        {Theme::dark, "#2A9D8F", "#C8321E", grey(0.08), slideAccent},
        // The slide's own text wins even when it does not parse.
        {Theme::dark, "#2A9D8F", "#C8321", grey(0.08), defaultAccent},
        {Theme::clinical, "oops", {}, grey(0.98), defaultAccent},
        {Theme::monochrome, "#2A9D8F", "#C8321E", grey(0.94), grey(0.10)},
    };
    for (const Case &c : cases) {
        Slide slide = newSlide();
        slide.eyebrow = QStringLiteral("Eyebrow");
        slide.accentHex = c.slideAccent;
        Deck deck = deckOf(c.theme, {slide});
        deck.accentHex = c.deckAccent;
        for (const QSize &size : snapshotSizes) {
            SCOPED_TRACE(rawValue(c.theme).toStdString() + " " +
                         c.deckAccent.value_or("-").toStdString() + " " +
                         c.slideAccent.value_or("-").toStdString());
            const QImage image = renderSlideImage(size, slide, deck);
            EXPECT_COLOR(pixelAt(image, 10, 10), c.background);
            // The bar: 28 × 4 at the content box's top left, 14 below its top.
            EXPECT_COLOR(pixelAt(image, 146, 702), c.bar);
            EXPECT_COLOR(pixelAt(image, 146, 697), c.background);
        }
    }
}

TEST(SlideDrawing, EyebrowFallsBackToTheDeckTitleInTheThemesLetterCase)
{
    struct Case
    {
        Theme theme;
        QString eyebrow;
        std::optional<QString> deckTitle;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {Theme::clinical, "Agenda", "Deck", "AGENDA"},
        {Theme::clinical, "", "Quarterly review", "QUARTERLY REVIEW"},
        {Theme::editorial, "", "Quarterly review", "Quarterly review"},
        {Theme::editorial, "straße", {}, "straße"},
        {Theme::monochrome, "straße", {}, "STRASSE"},
        {Theme::dark, "", {}, std::nullopt},
        {Theme::dark, "", "", std::nullopt},
    };
    for (const Case &c : cases) {
        Slide slide = newSlide();
        slide.eyebrow = c.eyebrow;
        const Deck deck = deckOf(c.theme, {slide}, c.deckTitle);
        const QuickLookTheme theme(c.theme);
        EXPECT_EQ(eyebrowText(slide, deck, theme), c.expected) << c.eyebrow.toStdString();

        // Without an eyebrow neither the bar nor a label is drawn...
        const QImage bare = renderSlideImage(QSize(1440, 810), slide, deck);
        EXPECT_EQ(drawsIn(bare, QRectF(132, 700, 28, 4), theme.background), c.expected.has_value());
        EXPECT_EQ(drawsIn(bare, QRectF(174, 694, 40, 20), theme.background),
                  c.expected.has_value());
        // ...and the title starts at the content box's top instead of 54 below.
        slide.title = QStringLiteral("Title");
        const QImage titled = renderSlideImage(QSize(1440, 810), slide, deck);
        EXPECT_EQ(drawsIn(titled, QRectF(132, 636, 30, 16), theme.background),
                  c.expected.has_value());
    }
}

TEST(SlideDrawing, SlideNumberCountsFromTheFirstSlideWithTheIdentity)
{
    const Slide first = newSlide();
    const Slide second = newSlide();
    const Slide stranger = newSlide();
    Slide twin = first;
    twin.title = QStringLiteral("Same identity, other text");
    QList<Slide> twelve{first};
    for (int i = 1; i < 12; ++i)
        twelve.append(newSlide());

    struct Case
    {
        QList<Slide> slides;
        Slide slide;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {{first}, first, std::nullopt},
        {{first, second}, second, "2 / 2"},
        {twelve, first, "1 / 12"},
        {twelve, twelve[11], "12 / 12"},
        {{second, first, twin}, twin, "2 / 3"},
        {{first, second}, stranger, std::nullopt},
    };
    for (const Case &c : cases) {
        const Deck deck = deckOf(Theme::clinical, c.slides);
        EXPECT_EQ(slideNumberText(c.slide, deck), c.expected);
    }
}

TEST(SlideDrawing, SameSlideFromFourThreadsGivesIdenticalImages)
{
    const QList<FixtureSlide> slides = fixtureSlides();
    const Deck deck = fixtureDeck(Theme::editorial, slides);
    // Text in several fonts, a decoded and scaled image and the slide number.
    const auto found = std::find_if(slides.begin(), slides.end(),
                                    [](const FixtureSlide &f) { return f.name == "image-left"; });
    ASSERT_NE(found, slides.end());
    const Slide &slide = deck.slides[found - slides.begin()];

    const QImage reference = renderSlideImage(QSize(1440, 810), slide, deck);
    std::vector<std::future<QImage>> images;
    for (int i = 0; i < 4; ++i) {
        images.push_back(std::async(
            std::launch::async, [&] { return renderSlideImage(QSize(1440, 810), slide, deck); }));
    }
    for (auto &image : images)
        EXPECT_TRUE(image.get() == reference);
}

namespace {

// What the slide shows over its theme's background inside `area` (image
// pixels, top down).
QRect inkOf(const QImage &image, const Deck &deck, QRect area)
{
    return test::inkBounds(image, QuickLookTheme(deck.theme).background, area);
}

Slide textSlide(SlideLayout layout, const QString &title, const QString &body = QString(),
                const QString &subtitle = QString())
{
    Slide slide = newSlide(layout);
    slide.title = title;
    slide.body = AttributedText(body);
    slide.subtitle = subtitle;
    return slide;
}

} // namespace

TEST(SlideDrawing, RegularAndCalloutTextStandWhereTheirLayoutPutsThem)
{
    // At 1440 wide a unit is a pixel; the content box starts 92 below the
    // top and 132 from the left. Probes leave out the slide number's corner.
    const QSize size(1440, 810);
    const QRect content(132, 92, 1176, 626);
    const auto render = [&](const Slide &slide) {
        return renderSlideImage(size, slide, deckOf(Theme::clinical, {slide}));
    };
    const Deck deck = deckOf(Theme::clinical, {});

    // The body starts below the title's reserved height (120) and the gap
    // of 28, however many lines the title takes.
    const Slide oneLine = textSlide(SlideLayout::regular, "Plan", "Body text");
    const QRect title = inkOf(render(textSlide(SlideLayout::regular, "Plan")), deck, content);
    ASSERT_FALSE(title.isEmpty());
    EXPECT_NEAR(title.left(), 132, 6);
    EXPECT_NEAR(title.top(), 92, 12);
    const QRect body =
        inkOf(render(oneLine), deck, QRect(132, title.bottom() + 1, 1176, 718 - title.bottom()));
    ASSERT_FALSE(body.isEmpty());
    EXPECT_NEAR(body.top() - title.top(), 120 + 28, 8);
    const QImage twoLines = render(textSlide(
        SlideLayout::regular,
        "A title long enough to need a second line on the slide, however wide it is drawn",
        "Body text"));
    EXPECT_EQ(inkOf(twoLines, deck, QRect(132, 200, 1176, 518)), body);

    // Where the title leaves less than 40 for the body, the body keeps a box
    // of 40 at the content's foot, and shows.
    const QSize low(1440, 270);
    const Slide crowded = textSlide(SlideLayout::regular, "Plan", "Body text");
    const QImage withBody = renderSlideImage(low, crowded, deckOf(Theme::clinical, {crowded}));
    const Slide bare = textSlide(SlideLayout::regular, "Plan");
    const QImage without = renderSlideImage(low, bare, deckOf(Theme::clinical, {bare}));
    const QRect lowBody =
        test::inkBounds(withBody, QColor(without.pixel(4, 4)), QRect(132, 270 - 92 - 40, 1176, 40));
    ASSERT_FALSE(lowBody.isEmpty());
    EXPECT_NE(withBody, without);

    // The callout's block (112 high, 164 with a subtitle) stands in the
    // middle of the content: its title starts half a block above 405.
    for (const auto &[subtitle, blockHeight] :
         {std::pair{QStringLiteral("In six weeks"), 164}, std::pair{QString(), 112}}) {
        const QRect block = inkOf(
            render(textSlide(SlideLayout::callout, "Doubled reach", {}, subtitle)), deck, content);
        ASSERT_FALSE(block.isEmpty()) << blockHeight;
        EXPECT_NEAR(block.left(), 132, 6) << blockHeight;
        EXPECT_NEAR(block.top(), 405 - blockHeight / 2, 14) << blockHeight;
    }
}

TEST(SlideDrawing, ThemeFontRules)
{
    // Monochrome sets the eyebrow in a monospaced font: narrow and wide
    // letters take the same room.
    const auto eyebrowWidth = [](Theme theme, const QString &eyebrow) {
        Slide slide = newSlide();
        slide.eyebrow = eyebrow;
        const Deck deck = deckOf(theme, {slide});
        const QImage image = renderSlideImage({1440, 810}, slide, deck);
        // The eyebrow's line, right of its accent bar.
        return test::inkBounds(image, QuickLookTheme(theme).background, QRect(165, 80, 1100, 50))
            .width();
    };
    const QString narrow = QStringLiteral("IIIIIIIIIIII");
    const QString wide = QStringLiteral("MMMMMMMMMMMM");
    EXPECT_GT(eyebrowWidth(Theme::monochrome, narrow),
              0.85 * eyebrowWidth(Theme::monochrome, wide));
    EXPECT_LT(eyebrowWidth(Theme::clinical, narrow), 0.6 * eyebrowWidth(Theme::clinical, wide));

    // Bold titles in monochrome; serif titles and text in the editorial theme.
    EXPECT_GE(QFontInfo(QuickLookTheme(Theme::monochrome).titleFont(34)).weight(), QFont::Bold);
    const QString serif = QFontInfo(serifFont(34, QFont::Normal)).family();
    const QString system = QFontInfo(QuickLookTheme(Theme::clinical).titleFont(34)).family();
    ASSERT_NE(serif, system);
    EXPECT_EQ(QFontInfo(QuickLookTheme(Theme::editorial).titleFont(34)).family(), serif);
    EXPECT_EQ(QFontInfo(QuickLookTheme(Theme::editorial).textFont(23, QFont::Normal)).family(),
              serif);
    EXPECT_EQ(QFontInfo(QuickLookTheme(Theme::clinical).textFont(23, QFont::Normal)).family(),
              system);
}
