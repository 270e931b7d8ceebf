/*
 * Checks how TitleLayout turns a slide body into paragraphs and render items, and how it shows
 * them on a stage. The static helpers (`paragraphs`, `renderItems`, `isCompact`,
 * `SlideContentLayout::insets`) are called directly, and their results are reduced to plain lists
 * by the helpers below. Stage tests build a `StageFixture`, usually close the editor, show the
 * stage and wait for any reveal animation to finish before reading opacities, line counts or
 * pixels. `revealSlide` gives the reveal tests a three-line body, so steps 0 to 2 match its lines.
 */
#include "stage/eyebrow_view.h"
#include "stage/format_bar.h"
#include "stage/presented_body.h"
#include "stage/slide_renderer.h"
#include "stage/title_layout.h"
#include "stage_fixture.h"
#include "support/picture_checks.h"
#include "support/wait.h"

#include <QLabel>
#include <QScreen>

#include <algorithm>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Attributes whose paragraphs `TitleLayout::paragraphs` reports with `isCommand` set, as
// `ParagraphsKeepAttributesAlignmentAndCommandFlag` checks.
SlideBodyAttributes command()
{
    SlideBodyAttributes attributes;
    attributes.block = SlideBodyBlockKind::command;
    attributes.font = SlideBodyFont{false, false, true};
    return attributes;
}

// Default attributes except for the alignment, so a paragraph built with them differs from plain
// text only there.
SlideBodyAttributes aligned(SlideBodyAlignment alignment)
{
    SlideBodyAttributes attributes;
    attributes.alignment = alignment;
    return attributes;
}

// Builds a body line by line; each line ends with a line feed of its own
// attributes unless it is the last.
AttributedText bodyOf(const QList<std::pair<QString, SlideBodyAttributes>> &lines)
{
    AttributedText text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text.append(lines[i].first, lines[i].second);
        // The break takes the attributes of the line it ends, so the line feed belongs to that
        // paragraph. For example, {"ls", command}, {"cd", command} gives "ls\ncd" with the feed
        // also in command attributes.
        if (i + 1 < lines.size())
            text.append(QStringLiteral("\n"), lines[i].second);
    }
    return text;
}

// The test below expects these ids to be each paragraph's index, 0 to n-1.
QList<qsizetype> ids(const QList<AlignedParagraph> &paragraphs)
{
    QList<qsizetype> result;
    for (const AlignedParagraph &paragraph : paragraphs)
        result.append(paragraph.id);
    return result;
}

// (kind, identity) of each item; 'p' for a paragraph, 'c' for a block.
QList<std::pair<char, qsizetype>> shape(const QList<BodyRenderItem> &items)
{
    QList<std::pair<char, qsizetype>> result;
    for (const BodyRenderItem &item : items)
        result.append({item.kind == BodyRenderItem::Kind::paragraph ? 'p' : 'c', item.identity()});
    return result;
}

// `qobject_cast` yields null when the stage's layout view is not a TitleLayout; callers
// dereference the result, so they use slides that give a TitleLayout.
TitleLayout *titleLayoutOf(const Stage &stage)
{
    return qobject_cast<TitleLayout *>(stage.renderer()->layoutView());
}

Slide revealSlide()
{
    Slide slide = slideOf(SlideLayout::regular, QStringLiteral("Rollout"));
    slide.reveal = RevealMode::reveal;
    slide.body = AttributedText(QStringLiteral("First\nSecond\nThird"));
    return slide;
}

} // namespace

TEST(TitleLayoutTest, ParagraphsCutAtLineFeedsOnly)
{
    struct Case
    {
        const char *name;
        AttributedText text;
        QStringList lines;
    };
    const QList<Case> cases{
        {"a word, an empty line, a word",
         AttributedText(QStringLiteral("a\n\nb")),
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"a trailing line feed ends with an empty line",
         AttributedText(QStringLiteral("a\nb\n")),
         {QStringLiteral("a"), QStringLiteral("b"), QString()}},
        {"U+2028 stays inside its line",
         AttributedText(QStringLiteral("a\u2028b\nc")),
         {QStringLiteral("a\u2028b"), QStringLiteral("c")}},
        {"an empty text is one empty line", AttributedText(), {QString()}},
        {"a carriage return goes with the break",
         AttributedText(QStringLiteral("a\r\nb")),
         {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case &c : cases) {
        const QList<AlignedParagraph> paragraphs = TitleLayout::paragraphs(c.text);
        QStringList lines;
        for (const AlignedParagraph &paragraph : paragraphs) {
            lines.append(paragraph.text.text());
            // A plain AttributedText carries default attributes, so every paragraph must come out
            // leading and not a command.
            EXPECT_EQ(paragraph.alignment, SlideBodyAlignment::leading) << c.name;
            EXPECT_FALSE(paragraph.isCommand) << c.name;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        QList<qsizetype> expectedIds;
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            expectedIds.append(i);
        EXPECT_EQ(ids(paragraphs), expectedIds) << c.name;
    }
}

TEST(TitleLayoutTest, ParagraphsKeepAttributesAlignmentAndCommandFlag)
{
    SlideBodyAttributes bold;
    bold.font = SlideBodyFont{true, false, false};
    AttributedText text;
    text.append(QStringLiteral("plain "));
    text.append(QStringLiteral("bold\n"), bold);
    text.append(QStringLiteral("centred\n"), aligned(SlideBodyAlignment::center));
    text.append(QStringLiteral("make"), command());
    // The feeds sit inside the runs. Paragraph 0 keeps two runs, "plain " and "bold", with the cut
    // feed removed. Paragraph 1 takes its centre alignment from its own run, and paragraph 2 takes
    // the command flag.
    const QList<AlignedParagraph> paragraphs = TitleLayout::paragraphs(text);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0].text.runs().size(), 2);
    EXPECT_EQ(paragraphs[0].text.runs()[1].attributes, bold);
    EXPECT_EQ(paragraphs[1].alignment, SlideBodyAlignment::center);
    EXPECT_FALSE(paragraphs[1].isCommand);
    EXPECT_TRUE(paragraphs[2].isCommand);
    EXPECT_EQ(paragraphs[2].text.text(), QStringLiteral("make"));
}

TEST(TitleLayoutTest, RenderItemsGatherConsecutiveCommandLines)
{
    const SlideBodyAttributes plain;
    struct Case
    {
        const char *name;
        AttributedText body;
        QList<std::pair<char, qsizetype>> items;
    };
    // In the first case, "ls" and "cd" are adjacent commands and form one block identified as 0.
    // "text" stays paragraph 2, and "pwd" is a block of its own, identified as 3. An empty plain
    // line between commands breaks the run of commands.
    const QList<Case> cases{
        {"commands 0 and 1, a line, a command",
         bodyOf({{QStringLiteral("ls"), command()},
                 {QStringLiteral("cd"), command()},
                 {QStringLiteral("text"), plain},
                 {QStringLiteral("pwd"), command()}}),
         {{'c', 0}, {'p', 2}, {'c', 3}}},
        {"an empty line between two commands makes two blocks",
         bodyOf({{QStringLiteral("ls"), command()},
                 {QString(), plain},
                 {QStringLiteral("pwd"), command()}}),
         {{'c', 0}, {'p', 1}, {'c', 2}}},
        {"no commands", AttributedText(QStringLiteral("a\nb")), {{'p', 0}, {'p', 1}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shape(TitleLayout::renderItems(TitleLayout::paragraphs(c.body))), c.items)
            << c.name;
    // A command block that holds no paragraphs reports identity -1.
    EXPECT_EQ(BodyRenderItem{BodyRenderItem::Kind::commandBlock}.identity(), -1);
}

TEST(TitleLayoutTest, RevealStepsShowUpToTheIndex)
{
    struct Case
    {
        const char *name;
        RevealMode mode;
        qint64 index;
        QList<qreal> opacities;
    };
    // Every step up to the index is fully shown, and later steps are hidden. An index past the
    // last step, such as 7 for three lines, shows all three. In mode all only step 0 is checked.
    const QList<Case> cases{
        {"index 0", RevealMode::reveal, 0, {1, 0, 0}},
        {"mid-way", RevealMode::reveal, 1, {1, 1, 0}},
        {"last", RevealMode::reveal, 2, {1, 1, 1}},
        {"beyond the last", RevealMode::reveal, 7, {1, 1, 1}},
        {"mode all shows everything", RevealMode::all, 0, {1}},
    };
    for (const Case &c : cases) {
        Slide slide = revealSlide();
        slide.reveal = c.mode;
        StageFixture fixture(deckOf({slide}));
        fixture.state.setEditorOpen(false);
        fixture.state.setRevealIndex(c.index);
        fixture.stage.show();
        PresentedBody *body = titleLayoutOf(fixture.stage)->presentedBody();
        // Setting the index animates the change (see the next test), so the values are read only
        // once the animation has ended.
        KESTOVA_WAIT_TRUE(!body->isAnimating(), test::expectedWaitMs);
        for (qsizetype step = 0; step < c.opacities.size(); ++step) {
            EXPECT_EQ(body->stepOpacity(step), c.opacities[step]) << c.name << " step " << step;
            // A hidden step sits 6 units off its place; a shown step sits at 0.
            EXPECT_EQ(body->stepOffset(step), c.opacities[step] == 1 ? 0.0 : 6.0)
                << c.name << " step " << step;
        }
    }
}

TEST(TitleLayoutTest, RevealAnimatesOnlyInRevealMode)
{
    StageFixture fixture(deckOf({revealSlide()}));
    fixture.state.setEditorOpen(false);
    fixture.stage.show();
    PresentedBody *body = titleLayoutOf(fixture.stage)->presentedBody();
    // Before the index moves, step 1 is hidden. Moving the index to 1 starts an animation that
    // ends with step 1 at full opacity.
    EXPECT_EQ(body->stepOpacity(1), 0.0);
    fixture.state.setRevealIndex(1);
    EXPECT_TRUE(body->isAnimating());
    KESTOVA_WAIT_EQ(body->stepOpacity(1), 1.0, test::expectedWaitMs);

    // The same slide shown at once: no animation whatever the index.
    const QUuid id = fixture.slide(0).id;
    // Switching the slide to mode all means a later change of index must neither animate nor hide
    // step 0.
    fixture.document.editSlide(
        id, [](Slide &slide) { slide.reveal = RevealMode::all; }, QStringLiteral("Reveal"));
    fixture.state.setRevealIndex(0);
    EXPECT_FALSE(body->isAnimating());
    EXPECT_EQ(body->stepOpacity(0), 1.0);
}

TEST(TitleLayoutTest, WhitespaceBodyInRevealModeDrawsNothing)
{
    Slide slide = revealSlide();
    // Three lines of whitespace only: reveal mode lays out none of them, while mode all lays out
    // all three.
    slide.body = AttributedText(QStringLiteral("  \n\t\n "));
    StageFixture fixture(deckOf({slide}));
    fixture.state.setEditorOpen(false);
    fixture.stage.show();
    EXPECT_EQ(titleLayoutOf(fixture.stage)->presentedBody()->laidOutLineCount(), 0);

    fixture.document.editSlide(
        slide.id, [](Slide &s) { s.reveal = RevealMode::all; }, QStringLiteral("Reveal"));
    EXPECT_EQ(titleLayoutOf(fixture.stage)->presentedBody()->laidOutLineCount(), 3);
}

TEST(TitleLayoutTest, LinesBelowTheBottomAreNotLaidOut)
{
    Slide slide = slideOf(SlideLayout::regular, QStringLiteral("Long"));
    QStringList lines;
    // 2000 lines are far taller than the stage. A laid-out count between 5 and 100 shows that
    // layout stops at the bottom instead of covering the whole body.
    for (int i = 0; i < 2000; ++i)
        lines.append(QStringLiteral("Line %1").arg(i));
    slide.body = AttributedText(lines.join(QLatin1Char('\n')));
    StageFixture fixture(deckOf({slide}));
    fixture.state.setEditorOpen(false);
    fixture.stage.show();
    PresentedBody *body = titleLayoutOf(fixture.stage)->presentedBody();
    const qsizetype laidOut = body->laidOutLineCount();
    EXPECT_GT(laidOut, 5);
    EXPECT_LT(laidOut, 100);
    // Nor are they for the natural height, past the window or its screen.
    EXPECT_LE(body->sizeHint().height(),
              std::max(fixture.stage.height(), fixture.stage.screen()->geometry().height()));
}

TEST(TitleLayoutTest, EyebrowAndTitleArePresentOnlyWithContent)
{
    struct Case
    {
        const char *name;
        QString eyebrow;
        QString deckTitle;
        QString title;
        bool eyebrowShown;
        bool titleShown;
    };
    // The eyebrow shows for either a slide eyebrow or a deck title. A title of one space counts as
    // content and is drawn, while an empty title is hidden.
    const QList<Case> cases{
        {"nothing", QString(), QString(), QString(), false, false},
        {"an eyebrow", QStringLiteral("Review"), QString(), QString(), true, false},
        {"a deck title", QString(), QStringLiteral("Plan"), QString(), true, false},
        {"a title of one space is drawn", QString(), QString(), QStringLiteral(" "), false, true},
    };
    for (const Case &c : cases) {
        Slide slide = slideOf(SlideLayout::regular, c.title);
        slide.eyebrow = c.eyebrow;
        Deck deck = deckOf({slide});
        // The deck title is replaced only when the case gives one.
        if (!c.deckTitle.isEmpty())
            deck.title = c.deckTitle;
        StageFixture fixture(deck);
        fixture.state.setEditorOpen(false);
        fixture.stage.show();
        TitleLayout *layout = titleLayoutOf(fixture.stage);
        EXPECT_EQ(layout->eyebrow()->isVisible(), c.eyebrowShown) << c.name;
        EXPECT_EQ(layout->titleView()->isVisible(), c.titleShown) << c.name;
        if (c.titleShown) {
            EXPECT_GT(layout->titleView()->height(), 0) << c.name;
        }

        // Editing, both are always there.
        fixture.state.setEditorOpen(true);
        EXPECT_TRUE(layout->eyebrow()->isVisible()) << c.name;
        EXPECT_TRUE(layout->titleView()->isVisible()) << c.name;
        // With the editor open, the title's container keeps a height of at least 44 even when the
        // title is empty.
        EXPECT_GE(layout->titleView()->parentWidget()->height(), 44) << c.name;
    }
}

TEST(TitleLayoutTest, FormatBarIsCompactBelow520)
{
    // The test takes a real-valued width: 519.5 is compact and 520 is not, so the bound is
    // strictly below 520.
    EXPECT_TRUE(TitleLayout::isCompact(519.5));
    EXPECT_FALSE(TitleLayout::isCompact(520));

    // The stage starts 519 wide. After the resize to 520, the test waits because the bar's compact
    // state may change after the resize call returns.
    StageFixture fixture(deckOf({slideOf(SlideLayout::regular)}), {519, 400});
    fixture.stage.show();
    TitleLayout *layout = titleLayoutOf(fixture.stage);
    EXPECT_TRUE(layout->formatBar()->isCompact());
    fixture.stage.resize(520, 400);
    KESTOVA_WAIT_TRUE(!layout->formatBar()->isCompact(), test::expectedWaitMs);
}

TEST(TitleLayoutTest, PresentingInEveryTheme)
{
    AttributedText body;
    SlideBodyAttributes bold;
    bold.font = SlideBodyFont{true, false, false};
    body.append(QStringLiteral("Install the tools first:\n"));
    body.append(QStringLiteral("brew install kestova\nkestova --version\n"), command());
    body.append(QStringLiteral("• Teams grew by a "));
    body.append(QStringLiteral("third"), bold);
    body.append(QStringLiteral("\n• Tickets halved\n"));
    body.append(QStringLiteral("Centred closing line\n"), aligned(SlideBodyAlignment::center));
    body.append(QStringLiteral("Right-aligned note"), aligned(SlideBodyAlignment::trailing));
    for (const Theme theme : {Theme::clinical, Theme::editorial, Theme::dark, Theme::monochrome}) {
        Slide slide = slideOf(SlideLayout::regular, QStringLiteral("Where the product stands"));
        slide.eyebrow = QStringLiteral("Quarterly review");
        slide.body = body;
        slide.reveal = RevealMode::reveal;
        StageFixture fixture(deckOf({slide}, theme));
        fixture.state.setEditorOpen(false);
        // Mid-way: the centred and right-aligned lines are still to come.
        fixture.state.setRevealIndex(4);
        fixture.stage.show();
        KESTOVA_WAIT_TRUE(!titleLayoutOf(fixture.stage)->presentedBody()->isAnimating(),
                          test::expectedWaitMs);
        const QImage picture =
            saveGrab(&fixture.stage, QStringLiteral("title-presenting-") + rawValue(theme));
        const std::string name = rawValue(theme).toStdString();
        const ThemeStyle &style = themeStyle(theme);
        // The corner pixel at (4, 4) must be the theme's stage background, with no other ground
        // drawn over it.
        EXPECT_EQ(picture.pixelColor(4, 4).name(), style.stageBackground.name()) << name;
        // Everything starts at the presenting margins: left 96, top 72.
        const QRect ink = test::inkBounds(picture, style.stageBackground);
        EXPECT_NEAR(ink.left(), 96, 6) << name;
        EXPECT_NEAR(ink.top(), 72, 12) << name;
        EXPECT_LE(ink.right(), picture.width() - 96) << name;
        EXPECT_TRUE(test::showsColor(picture, style.primaryText)) << name;
        // The command lines stand on their block's own background.
        EXPECT_TRUE(test::showsColor(picture, style.codeBlockBackground,
                                     QRect(96, ink.top() + 100, 400, 300), 2))
            << name;
    }
}

// A slide keeps its full insets wherever it can; only one too small to keep
// them and a column of content gives up part of them, in their proportion,
// never all.
TEST(SlideContentLayout, InsetsGiveWayOnlyWhereTheSlideIsTooSmall)
{
    // The minimum content size is 240 by 160 in both modes: 432 − 2·96 = 240 and 288 − 72 − 56 =
    // 160, or 352 − 2·56 = 240 and 220 − 40 − 20 = 160. Below that, the shortfall comes out of the
    // insets in proportion. At 336 wide, 96 remains for 96:96, giving 48 each. At 224 high, 64
    // remains for 72:56, giving 36 and 28. No inset goes below 12, as the last two cases show.
    const struct
    {
        const char *name;
        bool presenting;
        QSize size;
        QMargins insets;
    } cases[] = {
        {"presenting, room to spare", true, {1200, 700}, {96, 72, 96, 56}},
        {"presenting, just room", true, {432, 288}, {96, 72, 96, 56}},
        {"editing, just room", false, {352, 220}, {56, 40, 56, 20}},
        {"presenting, a narrow pane", true, {336, 288}, {48, 72, 48, 56}},
        {"presenting, a short pane", true, {1200, 224}, {96, 36, 96, 28}},
        {"presenting, no room", true, {127, 100}, {12, 12, 12, 12}},
        {"editing, a little room", false, {264, 160}, {12, 12, 12, 12}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SlideContentLayout::insets(c.presenting, c.size), c.insets) << c.name;
    }
}
