/*
 * Tests the overview grid: what `overviewCard` reports for each slide, how choosing, clicking, Esc
 * and tooltips act on the shared `PresentationState`, how the grid is sized and centred, and how
 * its fade runs alongside the stage's cross-fade. Most tests build a `GridFixture` and call
 * `open()` before touching the grid, since the grid only shows while the state's overview flag is
 * set. The last two tests stack the grid over a real stage in a `QStackedLayout` with `StackAll`,
 * so both are shown at once and pixels and opacities can be read from the pair.
 */
#include "stage/overview_grid.h"
#include "stage_fixture.h"
#include "support/wait.h"

#include <QHelpEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The eyebrow defaults to an empty string, so `titled(t)` gives a regular slide with only a title.
Slide titled(const QString &title, const QString &eyebrow = QString())
{
    Slide slide = slideOf(SlideLayout::regular, title);
    slide.eyebrow = eyebrow;
    return slide;
}

// Titles are numbered from one, so the slide at index i is titled "Slide i+1"; the cases below
// rely on index 6 being "Slide 7".
Deck numberedDeck(int count, Theme theme = Theme::clinical)
{
    QList<Slide> slides;
    for (int i = 0; i < count; ++i)
        slides.append(titled(QStringLiteral("Slide %1").arg(i + 1)));
    return deckOf(slides, theme);
}

// A grid over its own document and state in a window of `size`.
struct GridFixture
{
    // Members are built in declaration order: document, state, window, then the grid parented to
    // the window. In reverse order, the window is destroyed first and deletes the grid before the
    // state and document it points at, so this order must not change.
    explicit GridFixture(const Deck &deck, QSize size = {1000, 700})
        : document(deck), grid(new OverviewGrid(&state, &document, &window))
    {
        auto *layout = new QVBoxLayout(&window);
        // Without margins the grid fills the window exactly, which the width test checks by
        // comparing the grid's geometry with the window's rect.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
        window.resize(size);
        window.show();
    }

    // Each click or choice closes the overview, so tests call this again before every further
    // interaction.
    void open()
    {
        state.setOverview(true);
        // The scroll bar shows or hides on a later turn.
        QCoreApplication::processEvents();
    }

    DeckDocument document;
    PresentationState state;
    QWidget window;
    OverviewGrid *grid;
};

} // namespace

// Index 0 has an empty title and an eyebrow: the card shows the eyebrow upper-cased and
// "Untitled", with its sixth field set. Only the skipped slide sets the second field, and only the
// slide with an address sets the third. Numbers are padded to two digits even in a 130-slide deck:
// index 6 gives "07", while index 122 gives "123" unpadded.
TEST(OverviewGridTest, CardsShowNumberMarksEyebrowAndTitle)
{
    Deck deck = numberedDeck(130);
    deck.slides[0] = titled(QString(), QStringLiteral("Part one"));
    deck.slides[1].isSkipped = true;
    // A regular slide that still keeps the address of an earlier web layout.
    deck.slides[2].url = QUrl(QStringLiteral("https://status.example.com/"));
    struct Case
    {
        qsizetype index;
        OverviewCard card;
    };
    const QList<Case> cases{
        {0,
         {QStringLiteral("01"),
          false,
          false,
          QStringLiteral("PART ONE"),
          QStringLiteral("Untitled"),
          true,
          {}}},
        {1, {QStringLiteral("02"), true, false, QString(), QStringLiteral("Slide 2"), false, {}}},
        {2, {QStringLiteral("03"), false, true, QString(), QStringLiteral("Slide 3"), false, {}}},
        {6, {QStringLiteral("07"), false, false, QString(), QStringLiteral("Slide 7"), false, {}}},
        {122,
         {QStringLiteral("123"), false, false, QString(), QStringLiteral("Slide 123"), false, {}}},
    };
    // The index is streamed into the message so a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(overviewCard(deck, c.index, 50), c.card) << c.index;
}

// The outline falls back in order. A readable slide accent wins; otherwise a readable deck accent
// is used; otherwise a fixed default. Unparseable text such as "green" or "#12" counts as absent.
// The deck uses the monochrome theme to show the theme plays no part. With the same third
// argument, card 1 gets the outline and card 0 gets an invalid colour.
TEST(OverviewGridTest, TheCurrentCardIsOutlinedInTheAccentWhateverTheTheme)
{
    struct Case
    {
        const char *name;
        std::optional<QString> slideAccent;
        std::optional<QString> deckAccent;
        QColor outline;
    };
    const QList<Case> cases{
        {"slide's", QStringLiteral("#1E7A4C"), QStringLiteral("#AA3300"), QColor("#1E7A4C")},
        {"deck's", std::nullopt, QStringLiteral("#AA3300"), QColor("#AA3300")},
        {"unreadable slide's", QStringLiteral("green"), QStringLiteral("#AA3300"),
         QColor("#AA3300")},
        {"default", std::nullopt, std::nullopt, QColor("#3B5A7A")},
        {"unreadable both", QStringLiteral("#12"), QStringLiteral("nope"), QColor("#3B5A7A")},
    };
    // A fresh deck per case keeps one case's accents from leaking into the next.
    for (const Case &c : cases) {
        Deck deck = numberedDeck(3, Theme::monochrome);
        deck.accentHex = c.deckAccent;
        deck.slides[1].accentHex = c.slideAccent;
        EXPECT_EQ(overviewCard(deck, 1, 1).outline, c.outline) << c.name;
        EXPECT_FALSE(overviewCard(deck, 0, 1).outline.isValid()) << c.name;
    }
}

// Choosing always closes the overview. Out-of-range choices clamp to the deck: 99 lands on the
// last slide (4) and -3 on the first (0). Only re-choosing the current slide keeps its reveal
// step.
TEST(OverviewGridTest, ChoosingACardMovesThereAndCloses)
{
    struct Case
    {
        const char *name;
        qsizetype chosen;
        qint64 current;
        qint64 reveal;
    };
    const QList<Case> cases{
        // The current card keeps its reveal step; another starts at the top.
        {"current", 1, 1, 2},
        {"another", 3, 3, 0},
        {"past the end", 99, 4, 0},
        {"before the start", -3, 0, 0},
    };
    for (const Case &c : cases) {
        Deck deck = numberedDeck(5);
        // Four body lines under reveal mode give slide 1 enough steps for reveal index 2 to be a
        // meaningful value to keep.
        deck.slides[1].reveal = RevealMode::reveal;
        deck.slides[1].body = AttributedText(QStringLiteral("a\nb\nc\nd"));
        GridFixture fixture(deck);
        fixture.state.setCurrent(1);
        fixture.state.setRevealIndex(2);
        fixture.open();
        ASSERT_TRUE(fixture.grid->isVisible());
        fixture.grid->selectCell(c.chosen);
        EXPECT_EQ(fixture.state.current(), c.current) << c.name;
        EXPECT_EQ(fixture.state.revealIndex(), c.reveal) << c.name;
        EXPECT_FALSE(fixture.state.overview()) << c.name;
        // The overview flag drops at once, but the widget hides only after its fade, hence the
        // wait.
        KESTOVA_WAIT_TRUE(!fixture.grid->isVisible(), test::expectedWaitMs);
    }
}

// `cardRect` is in viewport coordinates: clicks go to the viewport at the card's centre, and
// `cardAt` maps that point back to index 5.
TEST(OverviewGridTest, ClicksOnCardsMoveAndClicksOnTheBackdropClose)
{
    GridFixture fixture(numberedDeck(12));
    fixture.open();
    QWidget *viewport = fixture.grid->viewport();
    const QRect card = fixture.grid->cardRect(5);
    EXPECT_EQ(fixture.grid->cardAt(card.center()), 5);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, card.center());
    EXPECT_EQ(fixture.state.current(), 5);
    EXPECT_FALSE(fixture.state.overview());

    fixture.open();
    // Between two cards and beside the grid are backdrop.
    const QPoint gap(card.right() + OverviewGrid::spacing / 2, card.center().y());
    EXPECT_FALSE(fixture.grid->cardAt(gap));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, gap);
    EXPECT_FALSE(fixture.state.overview());
    EXPECT_EQ(fixture.state.current(), 5);

    fixture.open();
    // A point near the viewport's corner lies inside the padding, outside every card.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, {5, 5});
    EXPECT_FALSE(fixture.state.overview());
    EXPECT_EQ(fixture.state.current(), 5);
}

// The tooltip is raised by sending a `ToolTip` help event at the mark's centre and waiting for
// `QToolTip` to show the text. Slide 2 also has an address, so the skipped mark must be told apart
// from any other mark the card carries.
TEST(OverviewGridTest, SkippedCardsExplainTheirMark)
{
    Deck deck = numberedDeck(4);
    deck.slides[2].isSkipped = true;
    deck.slides[2].url = QUrl(QStringLiteral("https://status.example.com/"));
    GridFixture fixture(deck);
    fixture.open();
    QWidget *viewport = fixture.grid->viewport();
    const QRect mark = fixture.grid->skippedMarkRect(fixture.grid->cardRect(2), true);
    EXPECT_TRUE(fixture.grid->cardRect(2).contains(mark));
    QHelpEvent onMark(QEvent::ToolTip, mark.center(), viewport->mapToGlobal(mark.center()));
    QCoreApplication::sendEvent(viewport, &onMark);
    KESTOVA_WAIT_EQ(QToolTip::text(), QStringLiteral("Skipped in presentation"),
                    test::expectedWaitMs);
    // Hiding the tooltip lets the next wait see the empty text, rather than the previous one still
    // showing.
    QToolTip::hideText();

    // The same place on a card that is not skipped explains nothing.
    const QRect other = fixture.grid->skippedMarkRect(fixture.grid->cardRect(1), false);
    QHelpEvent elsewhere(QEvent::ToolTip, other.center(), viewport->mapToGlobal(other.center()));
    QCoreApplication::sendEvent(viewport, &elsewhere);
    KESTOVA_WAIT_EQ(QToolTip::text(), QString(), test::expectedWaitMs);
}

// Key events reach the grid only once its window is active and the grid holds focus, which opening
// is expected to give it.
TEST(OverviewGridTest, EscClosesOnceTheGridHasFocus)
{
    GridFixture fixture(numberedDeck(3));
    fixture.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window, test::expectedWaitMs));
    fixture.open();
    KESTOVA_WAIT_TRUE(fixture.grid->hasFocus(), test::expectedWaitMs);
    QTest::keyClick(fixture.grid, Qt::Key_Escape);
    EXPECT_FALSE(fixture.state.overview());
    KESTOVA_WAIT_TRUE(!fixture.grid->isVisible(), test::expectedWaitMs);
}

// At 1600 the content is capped at `maximumWidth`, leaving equal margins of (view − cap) / 2 plus
// padding on each side. At 900 the content takes the whole view and only the padding remains.
// Forty cards force a scroll bar, so `view` is the viewport's width, narrower than the window.
TEST(OverviewGridTest, AWideWindowKeepsTheGridAt1200Centred)
{
    for (const int width : {1600, 900}) {
        GridFixture fixture(numberedDeck(40), {width, 700});
        fixture.open();
        const QRect grid = fixture.grid->gridRect();
        // Centred in the view, beside its scroll bar.
        const int view = fixture.grid->viewport()->width();
        const int content = std::min(view, OverviewGrid::maximumWidth);
        EXPECT_GE(grid.left(), (view - content) / 2 + OverviewGrid::padding) << width;
        EXPECT_LE(grid.right(), view - (view - content) / 2 - OverviewGrid::padding) << width;
        EXPECT_NEAR(grid.center().x(), view / 2, 1) << width;
        // The scroll bar narrows only the viewport; the grid widget itself still covers the whole
        // window.
        EXPECT_EQ(fixture.grid->geometry(), fixture.window.rect()) << width;
        const QRect first = fixture.grid->cardRect(0);
        EXPECT_GE(first.width(), OverviewGrid::minimumColumnWidth) << width;
        EXPECT_LE(first.width(), OverviewGrid::maximumColumnWidth) << width;
        EXPECT_GE(first.height(), 120) << width;
        if (width == 1600)
            saveGrab(&fixture.window, QStringLiteral("overview-wide"));
    }
}

// The stage is borrowed from the fixture and parented to a local window declared after it. The
// window is destroyed first and would delete the stage, a fixture member, a second time; the
// `setParent(nullptr)` at the end prevents that. The grid is created without a parent and is
// parented to the window when the layout adopts it, so the window deletes it.
TEST(OverviewGridTest, ADarkDecksOverviewStaysLight)
{
    Deck deck = numberedDeck(14, Theme::dark);
    deck.slides[0] = titled(QString(), QStringLiteral("Opening"));
    deck.slides[2].isSkipped = true;
    deck.slides[3].url = QUrl(QStringLiteral("https://status.example.com/"));
    deck.slides[5].title = QStringLiteral(
        "A title long enough that it cannot fit on three lines of a card in the overview grid, "
        "however wide the card is made");
    deck.slides[4].eyebrow = QStringLiteral("Decision");
    StageFixture fixture(deck, {1100, 700});
    QWidget window;
    auto *layers = new QStackedLayout(&window);
    layers->setStackingMode(QStackedLayout::StackAll);
    fixture.stage.setParent(&window);
    layers->addWidget(&fixture.stage);
    auto *grid = new OverviewGrid(&fixture.state, &fixture.document);
    layers->addWidget(grid);
    window.resize(1100, 700);
    fixture.state.setCurrent(4);
    window.show();
    fixture.state.setOverview(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->isVisible());
    // Fourteen cards fit: nothing to scroll.
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    // On top of the stage, whatever the layers' own order.
    EXPECT_EQ(window.childAt(grid->cardRect(0).center()), grid->viewport());
    // The grab is taken only after the fade-in ends, so the card's pixel is its final colour and
    // not blended with the dark stage below.
    KESTOVA_WAIT_EQ(grid->opacity(), 1.0, test::expectedWaitMs);
    saveGrab(&window, QStringLiteral("overview-dark"));
    const QImage picture = window.grab().toImage();
    const QRect card = grid->cardRect(1);
    EXPECT_EQ(picture.pixelColor(card.center()), QColor(Qt::white));
    fixture.state.setOverview(false);
    KESTOVA_WAIT_TRUE(!grid->isVisible(), test::expectedWaitMs);
    fixture.stage.setParent(nullptr);
}

// The grid fades in and out over 0.18 s; a slide picked in it cross-fades in
// on the stage below, while a move outside such a change replaces the slide
// at once.
TEST(OverviewGridTest, FadesInAndOutAndTheStageCrossFadesToThePickedSlide)
{
    // `release` runs on every exit, including a failed `ASSERT`, so the window never deletes the
    // fixture's stage.
    StageFixture fixture(numberedDeck(6), {1100, 700});
    fixture.state.setEditorOpen(false);
    QWidget window;
    auto *layers = new QStackedLayout(&window);
    layers->setStackingMode(QStackedLayout::StackAll);
    fixture.stage.setParent(&window);
    // The stage is the fixture's own, whichever way the test ends.
    const auto release = qScopeGuard([&fixture] { fixture.stage.setParent(nullptr); });
    layers->addWidget(&fixture.stage);
    auto *grid = new OverviewGrid(&fixture.state, &fixture.document);
    layers->addWidget(grid);
    window.resize(1100, 700);
    window.show();
    // Waiting for exposure makes sure the window is really drawn before the fades are sampled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::expectedWaitMs));

    fixture.state.setOverview(true);
    EXPECT_TRUE(grid->isVisible());
    // A value strictly between 0 and 1 proves the fade-in passes through intermediate opacities
    // rather than jumping to 1.
    KESTOVA_WAIT_TRUE(grid->opacity() > 0 && grid->opacity() < 1, test::expectedWaitMs);
    saveGrab(&window, QStringLiteral("overview-mid-fade"));
    KESTOVA_WAIT_EQ(grid->opacity(), 1.0, test::expectedWaitMs);
    // After fading in without a slide change, the stage has no outgoing slide to cross-fade.
    EXPECT_FALSE(fixture.stage.outgoingOpacity());

    // Choosing starts the stage's cross-fade at once, since `outgoingOpacity` is checked
    // immediately afterwards without waiting.
    grid->selectCell(3);
    EXPECT_EQ(fixture.state.current(), 3);
    // Both fade together: the grid and the slide that was shown.
    ASSERT_TRUE(fixture.stage.outgoingOpacity());
    KESTOVA_WAIT_TRUE(fixture.stage.outgoingOpacity().value_or(0) > 0 &&
                          fixture.stage.outgoingOpacity().value_or(1) < 1 && grid->opacity() > 0 &&
                          grid->opacity() < 1,
                      test::expectedWaitMs);
    // Both fades have ended once the outgoing opacity is cleared and the grid is hidden.
    KESTOVA_WAIT_TRUE(!fixture.stage.outgoingOpacity() && !grid->isVisible(), test::expectedWaitMs);

    // A move made while the overview is closed must not start a cross-fade.
    fixture.state.goTo(4, false);
    EXPECT_FALSE(fixture.stage.outgoingOpacity());
}
