/*
 * Drives the presenter panel through its state and document and checks what it shows and does:
 * footer, notes, title and profile badge text and colours, action chips with their symbols, names,
 * layout and trust flow, the timer colour, the navigation buttons, and the floating window's flags
 * and lifecycle under its controller. Each test builds a PanelFixture, changes the
 * PresentationState or the deck, and reads the panel's child widgets back, so the panel must
 * follow state changes without further calls. Tests that run actions point them at a local HTTP
 * server and keep trust in a temporary settings file. Picture tests grab the shown panel and
 * compare its pixels against the dark colour tokens.
 */
#include "presentation/presenter_panel.h"

#include "actions/action_trust.h"

#include "presentation/presenter_button.h"
#include "presenter_test_support.h"
#include "support/local_http_server.h"
#include "support/picture_checks.h"
#include "support/wait.h"
#include "ui/color_tokens.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;

namespace {

// A deck window stand-in with its state, document and panel.
struct PanelFixture
{
    // Members are built in declaration order, so the state and document exist before the panel is
    // given pointers to them. An empty clock keeps the state's default time source. Timer tests
    // pass a manual clock, so elapsed time moves only when the test advances it.
    explicit PanelFixture(Deck deck = test::deckOfSlides(3), PresentationState::Clock clock = {})
        : state(clock ? std::make_unique<PresentationState>(clock)
                      : std::make_unique<PresentationState>()),
          document(std::move(deck)), panel(new PresenterPanel(state.get(), &document, &deckWindow))
    {
        // Every test starts with the editor closed. The overview button is disabled while the
        // editor is open, so tests that click it rely on this.
        state->setEditorOpen(false);
    }

    std::unique_ptr<PresentationState> state;
    DeckDocument document;
    QWidget deckWindow;
    // This pointer does not own the panel. Its parent is deckWindow, which deletes it when the
    // fixture is destroyed. Members are destroyed in reverse order, so the panel goes before the
    // document and state it points to.
    PresenterPanel *panel;
};

Slide slideWithNotes(const QString &notes)
{
    Slide slide = newSlide();
    slide.title = QStringLiteral("Pricing");
    slide.notes = notes;
    return slide;
}

// Each action gets a fresh random id, so two actions with the same name still differ.
SlideAction action(const QString &name, bool autoRun = false, bool repeats = false)
{
    SlideAction result;
    result.id = QUuid::createUuid();
    result.name = name;
    result.autoRun = autoRun;
    result.repeats = repeats;
    return result;
}

Deck deckOf(QList<Slide> slides)
{
    Deck deck;
    deck.slides = std::move(slides);
    return deck;
}

} // namespace

TEST(PresenterPanelContent, FooterNamesTheNextSlideByPosition)
{
    struct FooterCase
    {
        const char *name;
        int slides;
        qint64 current;
        QString expected;
    };
    // Every three-slide case marks the third slide skipped. The expected texts show that the
    // footer still names slide 3 from slide 2. It says End of Deck only from the last position,
    // for a single slide, and for an empty deck.
    const std::vector<FooterCase> cases{
        {"one slide", 1, 0, "End of Deck"},
        {"first of three", 3, 0, "Slide 2"},
        {"second-to-last, the last skipped", 3, 1, "Slide 3"},
        {"last", 3, 2, "End of Deck"},
        {"empty deck", 0, 0, "End of Deck"},
    };
    for (const FooterCase &c : cases) {
        Deck deck = test::deckOfSlides(c.slides);
        if (c.slides == 3)
            deck.slides[2].isSkipped = true;
        PanelFixture fixture(deck);
        fixture.state->setCurrent(c.current);
        EXPECT_EQ(fixture.panel->nextSlideLine()->text(), c.expected) << c.name;
        // The end-of-deck line is drawn in the tertiary text colour and any named next slide in
        // the primary one.
        const QColor expectedColor =
            c.expected == "End of Deck" ? tertiaryTextColor().dark() : primaryTextColor().dark();
        EXPECT_EQ(fixture.panel->nextSlideLine()->color(), expectedColor) << c.name;
    }

    // Two slides with default, empty titles: from the first, the footer shows the untitled
    // placeholder for the second.
    PanelFixture untitled(deckOf({newSlide(), newSlide()}));
    EXPECT_EQ(untitled.panel->nextSlideLine()->text(), "Untitled Slide");
}

TEST(PresenterPanelContent, NotesAreShownAsStoredOrNamedMissing)
{
    // Notes that are empty or only whitespace show this placeholder in the tertiary colour. Any
    // other notes are shown verbatim, keeping leading blank lines, surrounding spaces and markup
    // characters.
    const QString placeholder = "No presenter notes for this slide.";
    const std::vector<std::pair<QString, QString>> cases{
        {"", placeholder},
        {" \n\t\n  ", placeholder},
        {"\n\nMention the <b>discount</b>", "\n\nMention the <b>discount</b>"},
        {"  Pause here.  ", "  Pause here.  "},
    };
    for (const auto &[notes, expected] : cases) {
        PanelFixture fixture(deckOf({slideWithNotes(notes)}));
        EXPECT_EQ(fixture.panel->notesText()->text(), expected);
        EXPECT_EQ(fixture.panel->notesText()->color(),
                  expected == placeholder ? tertiaryTextColor().dark() : primaryTextColor().dark());
    }
}

TEST(PresenterPanelContent, TitleOfTheCurrentSlideOrUntitled)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"Pricing", "Pricing"}, {"", "Untitled Slide"}, {"   ", "   "}};
    for (const auto &[title, expected] : cases) {
        Slide slide = newSlide();
        slide.title = title;
        PanelFixture fixture(deckOf({slide}));
        EXPECT_EQ(fixture.panel->titleLabel()->text(), expected);
    }

    // An empty deck shows no slide information and no actions.
    PanelFixture empty(deckOf({}));
    EXPECT_TRUE(empty.panel->titleLabel()->isHidden());
    EXPECT_TRUE(empty.panel->notesText()->isHidden());
    EXPECT_TRUE(empty.panel->profileBadge()->isHidden());
    EXPECT_TRUE(empty.panel->actionsSection()->isHidden());
    EXPECT_TRUE(empty.panel->resetButton()->isHidden());
}

TEST(PresenterPanelContent, ProfileBadgeOnlyForAWebSlideWithAKnownProfile)
{
    const BrowserProfile named{QUuid::createUuid(), QStringLiteral("Demo tenant")};
    const BrowserProfile unnamed{QUuid::createUuid(), QString()};
    struct BadgeCase
    {
        const char *name;
        SlideLayout layout;
        std::optional<QUuid> profileId;
        std::optional<QString> expected;
    };
    // The badge appears only when the slide uses the web layout and its profile id matches one in
    // deck.browserProfiles. An unlisted id (a deleted profile), no id, or a regular slide all hide
    // it. A listed profile with an empty name reads as Untitled profile.
    const std::vector<BadgeCase> cases{
        {"named profile", SlideLayout::web, named.id, "Demo tenant"},
        {"profile without a name", SlideLayout::web, unnamed.id, "Untitled profile"},
        {"deleted profile", SlideLayout::web, QUuid::createUuid(), std::nullopt},
        {"no profile", SlideLayout::web, std::nullopt, std::nullopt},
        {"regular slide", SlideLayout::regular, named.id, std::nullopt},
    };
    for (const BadgeCase &c : cases) {
        Slide slide = newSlide(c.layout);
        slide.browserProfileId = c.profileId;
        Deck deck = deckOf({slide});
        deck.browserProfiles = {named, unnamed};
        PanelFixture fixture(deck);
        EXPECT_EQ(!fixture.panel->profileBadge()->isHidden(), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ(fixture.panel->profileName()->text(), *c.expected) << c.name;
        }
    }
}

TEST(PresenterPanelActions, ChipsShowTheAutomaticRunSymbols)
{
    struct ChipCase
    {
        bool autoRun;
        bool repeats;
        QStringList symbols;
    };
    // A chip always shows the play symbol and adds the bolt only for automatic runs. It adds the
    // repeat symbol only when the action both runs automatically and repeats; repeats alone adds
    // nothing.
    const std::vector<ChipCase> cases{
        {false, false, {"play.fill"}},
        {true, false, {"play.fill", "bolt.fill"}},
        {false, true, {"play.fill"}},
        {true, true, {"play.fill", "bolt.fill", "repeat"}},
    };
    Slide slide = newSlide();
    // All four cases go on one slide, so chip i matches cases[i] in action order.
    for (const ChipCase &c : cases)
        slide.actions.append(action(QStringLiteral("Action"), c.autoRun, c.repeats));
    PanelFixture fixture(deckOf({slide}));
    const QList<ActionChip *> &chips = fixture.panel->actionGrid()->chips();
    ASSERT_EQ(chips.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(chips.at(i)->symbols(), cases[i].symbols) << i;
        // Never run: idle, and can be clicked.
        EXPECT_TRUE(chips.at(i)->isEnabled());
    }
}

TEST(PresenterPanelActions, ChipNamesArePlainText)
{
    Slide slide = newSlide();
    // One unnamed action, one whose name looks like markup, and one wrapped in bidirectional
    // control characters.
    slide.actions = {action(QString()), action(QStringLiteral("<b>Reset</b> & seed")),
                     action(QStringLiteral("\u2067Reset\u2069\u202E"))};
    PanelFixture fixture(deckOf({slide}));
    const QList<ActionChip *> &chips = fixture.panel->actionGrid()->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips.at(0)->displayName(), "Untitled action");
    // The chip reads as the trust alert names the action.
    EXPECT_EQ(chips.at(2)->displayName(), "Reset");
    // Markup stays literal in the chip's name. The tooltip is built with plainToolTip, and the
    // next check shows it holds the escaped form of the brackets and ampersand.
    EXPECT_EQ(chips.at(1)->displayName(), "<b>Reset</b> & seed");
    EXPECT_EQ(chips.at(1)->toolTip(), plainToolTip("<b>Reset</b> & seed"));
    EXPECT_TRUE(chips.at(1)->toolTip().contains("&lt;b&gt;Reset&lt;/b&gt; &amp; seed"));

    // A slide without actions shows no actions section.
    fixture.state->setCurrent(0);
    PanelFixture without(deckOf({newSlide()}));
    EXPECT_TRUE(without.panel->actionsSection()->isHidden());
}

// A chip's name, one line: whole where the chip has room for it, cut with
// an ellipsis only where the column is narrower than the name.
TEST(PresenterPanelActions, ChipNamesShowWholeWhereTheyFit)
{
    // The first name is short enough for its chip. The second, an automatic-run action, is long
    // enough that its column cuts it.
    Slide slide = newSlide();
    slide.actions = {action(QStringLiteral("Who am I")),
                     action(QStringLiteral("Refresh the quarterly revenue dashboard"), true)};
    PanelFixture fixture(deckOf({slide}));
    fixture.panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.panel, test::expectedWaitMs));
    const QList<ActionChip *> &chips = fixture.panel->actionGrid()->chips();
    ASSERT_EQ(chips.size(), 2);
    // The grab is in device pixels, so every widget coordinate below is scaled by ratio before
    // indexing the image.
    const QImage panel = fixture.panel->grab().toImage();
    test::savePicture(panel, QStringLiteral("panel-chip-names"));
    const qreal ratio = panel.devicePixelRatio();
    // Where the name begins: after the padding, the run state and the spacing.
    constexpr int nameStart = 10 + 10 + 5;
    EXPECT_EQ(chips.at(0)->shownName().toStdString(), "Who am I");
    // The cut name must end in an ellipsis and, without it, be a prefix of the full name. It must
    // also keep more than ten characters, so it is not cut far too early.
    const QString cut = chips.at(1)->shownName();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(chips.at(1)->displayName().startsWith(cut.chopped(1))) << cut.toStdString();
    EXPECT_GT(cut.size(), 10) << cut.toStdString();
    struct Case
    {
        ActionChip *chip;
        QString shown;
    };
    for (const Case &c : {Case{chips.at(0), QStringLiteral("Who am I")}, Case{chips.at(1), cut}}) {
        const std::string label = c.chip->displayName().toStdString();
        // The name's slot on the panel shows `shown` and nothing else: the
        // same pixels as that text drawn alone on the chip's fill.
        const QRect chip(c.chip->mapTo(fixture.panel, QPoint()) * ratio, c.chip->size() * ratio);
        // Samples the chip's fill four device pixels inside its right edge at mid-height, to paint
        // the reference image.
        const QColor ground = panel.pixelColor(chip.right() - 4, chip.center().y());
        QImage expected(panel.size(), panel.format());
        expected.setDevicePixelRatio(ratio);
        expected.fill(ground);
        QPainter painter(&expected);
        painter.setFont(c.chip->font());
        painter.setPen(primaryTextColor().dark());
        // The drawing rectangle is four chip widths wide, so the painter never clips or elides the
        // reference text. Only the slot compared below matters.
        painter.drawText(QRectF(c.chip->mapTo(fixture.panel, QPoint(nameStart, 0)),
                                QSizeF(4 * c.chip->width(), c.chip->height())),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, c.shown);
        painter.end();
        // An automatic-run chip draws its flag symbols at the right end, so that width is kept out
        // of the compared slot. Other chips exclude nothing here.
        const int flags = c.chip->action().autoRun ? 5 + 9 : 0;
        // The slot runs from where the name starts to just before the flags and the right padding
        // of 10, and skips one device pixel at the top and bottom. For the short chip that is its
        // width minus 35 logical pixels; for the automatic-run chip, minus 49.
        const QRect slot(chip.left() + nameStart * ratio, chip.top() + ratio,
                         chip.width() - (nameStart + flags + 10) * ratio,
                         chip.height() - 2 * ratio);
        int differing = 0;
        for (int y = slot.top(); y <= slot.bottom(); ++y) {
            for (int x = slot.left(); x <= slot.right(); ++x) {
                // Counts pixels whose colour differs from the reference by more than a tolerance
                // of 8. Any stray mark or missing glyph in the slot fails the test.
                differing +=
                    !test::closeColors(panel.pixelColor(x, y), expected.pixelColor(x, y), 8);
            }
        }
        EXPECT_EQ(differing, 0) << label;
    }
    // The short name's chip stands at its natural width, the long one's
    // fills its column.
    EXPECT_EQ(chips.at(0)->width(), chips.at(0)->sizeHint().width());
    EXPECT_LT(chips.at(1)->width(), chips.at(1)->sizeHint().width());
}

TEST(PresenterPanelActions, GridReflowsIntoColumnsOf140To220Pixels)
{
    struct GridCase
    {
        int width;
        int columns;
    };
    // Boundaries of the column count: 285 pixels still give one column and 286 give two, 452 give
    // three, and 900 give six for the seven chips.
    const std::vector<GridCase> cases{{140, 1}, {285, 1}, {286, 2}, {300, 2}, {452, 3}, {900, 6}};
    QList<SlideAction> actions;
    for (int i = 0; i < 7; ++i)
        actions.append(action(QStringLiteral("A rather long action name %1").arg(i)));
    // The grid is tested alone, outside a panel, so its width is set directly.
    ActionChipGrid gridWidget;
    ActionChipGrid *grid = &gridWidget;
    grid->setActions(actions);
    grid->show();
    for (const GridCase &c : cases) {
        // Resizing to the height the grid asks for at this width lays out all chips before their
        // geometry is read.
        grid->resize(c.width, grid->heightForWidth(c.width));
        EXPECT_EQ(grid->columnCount(c.width), c.columns) << c.width;
        for (ActionChip *chip : grid->chips()) {
            EXPECT_LE(chip->width(), ActionChipGrid::maximumColumnWidth) << c.width;
            EXPECT_LE(chip->geometry().right(), c.width - 1) << c.width;
        }
        // The second chip starts the second column, or the second row.
        const QRect second = grid->chips().at(1)->geometry();
        // With one column, the second chip sits in row two below the first, so its top is
        // positive. Otherwise it stays in the first row at top 0.
        EXPECT_EQ(second.top() > 0, c.columns == 1) << c.width;
        // Ceiling division of seven chips by the column count. At 300 pixels, two columns give
        // four rows, so the height is four chip heights plus three gaps.
        const int rows = (7 + c.columns - 1) / c.columns;
        EXPECT_EQ(grid->heightForWidth(c.width),
                  rows * second.height() + (rows - 1) * ActionChipGrid::spacing);
    }
}

// A panel whose trusted actions are kept in a settings file of its own.
struct TrustFixture : PanelFixture
{
    // Points the panel at its own settings file before any click, so trust is looked up in this
    // temporary file.
    explicit TrustFixture(Deck deck) : PanelFixture(std::move(deck))
    {
        panel->setSettingsFile(settingsPath());
    }

    QString settingsPath() const { return directory.filePath(QStringLiteral("settings.ini")); }

    // Stores the action's fingerprint for this slide as trusted in the same file the panel uses.
    // The fingerprint is dereferenced, so the action must have one.
    void trust(const SlideAction &action, const Slide &slide) const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        ActionTrust::rememberTrusted(QStringList{*ActionTrust::fingerprint(action, slide)},
                                     settings);
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir directory;
};

SlideAction requestAction(const QString &name, const QUrl &url)
{
    SlideAction result = action(name);
    // Gives the action a request URL, so running it sends a request to the local server.
    result.request.urlString = url.toString();
    return result;
}

TEST(PresenterPanelActions, ATrustedClickRunsAndDisablesTheChipUntilTheRunEnds)
{
    test::LocalHttpServer server;
    server.setRoute("/seed", "seeded", "text/plain");
    // A route answering 500, so a failed run can be checked for the error symbol.
    server.setRoute("/broken", {.status = 500, .body = "broken"});
    Slide slide = newSlide();
    slide.actions = {requestAction(QStringLiteral("Seed"), server.url(QStringLiteral("/seed"))),
                     requestAction(QStringLiteral("Break"), server.url(QStringLiteral("/broken")))};
    TrustFixture fixture(deckOf({slide}));
    // Both actions are trusted before any click, so the clicks run at once instead of asking.
    for (const SlideAction &action : slide.actions)
        fixture.trust(action, slide);

    const std::vector<std::pair<int, QString>> cases{{0, "checkmark"}, {1, "xmark"}};
    for (const auto &[index, symbol] : cases) {
        ActionChip *chip = fixture.panel->actionGrid()->chips().at(index);
        // Right after the click the run has started and the chip is disabled. It is enabled again
        // only when the run finishes.
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_EQ(chip->runState().kind, ActionRunner::RunState::Kind::running);
        EXPECT_FALSE(chip->isEnabled());
        KESTOVA_WAIT_TRUE(chip->isEnabled(), test::expectedWaitMs);
        // The finished run's first symbol reports the outcome: checkmark for the answered request,
        // xmark for the 500.
        EXPECT_EQ(chip->symbols().first(), symbol);
    }
    // One request per click reached the server, and no trust question was raised.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(fixture.state->actionsAwaitingTrust().isEmpty());
}

TEST(PresenterPanelActions, AnUntrustedClickAsksAboutEveryUntrustedActionEvenAfterADecline)
{
    test::LocalHttpServer server;
    server.setRoute("/seed", "seeded", "text/plain");
    Slide first = newSlide();
    first.actions = {requestAction(QStringLiteral("Seed"), server.url(QStringLiteral("/seed"))),
                     requestAction(QStringLiteral("Trusted"), server.url(QStringLiteral("/seed")))};
    Slide second = newSlide();
    second.actions = {requestAction(QStringLiteral("Later"), server.url(QStringLiteral("/seed")))};
    TrustFixture fixture(deckOf({first, second}));
    // Only the second action of the first slide is trusted. The state is marked as having declined
    // before, which must not stop the question.
    fixture.trust(first.actions.at(1), first);
    fixture.state->setHasDeclinedUntrustedActions(true);

    QTest::mouseClick(fixture.panel->actionGrid()->chips().first(), Qt::LeftButton);
    // The click asks about every untrusted action in the deck, across slides and in slide order,
    // and leaves out the trusted one.
    const QList<ActionTrustRequest> asked = fixture.state->actionsAwaitingTrust();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).id, *ActionTrust::fingerprint(first.actions.at(0), first));
    EXPECT_EQ(asked.at(1).id, *ActionTrust::fingerprint(second.actions.at(0), second));
    // The clicked action itself does not run.
    QTest::qWait(200);
    EXPECT_TRUE(server.requests().isEmpty());
    // The clicked chip keeps a default-constructed run state, so it never started.
    EXPECT_EQ(fixture.panel->actionGrid()->chips().first()->runState(), ActionRunner::RunState());
}

TEST(PresenterPanelTimer, ColourFollowsTheTimeLeftOfTheTalk)
{
    struct TimerCase
    {
        std::optional<qint64> targetMinutes;
        std::optional<qint64> elapsedSeconds; // none: stopped
        QColor color;
    };
    // A 20-minute target is 1200 seconds. Up to 1079 seconds the timer is primary; from 1080 (120
    // seconds left) through 1200 it warns; from 1201 it is overtime. A stopped timer is secondary
    // with or without a target, and with no target a running timer stays primary.
    const std::vector<TimerCase> cases{
        {20, 1'079, primaryTextColor().dark()},          {20, 1'080, timerWarningColor().dark()},
        {20, 1'200, timerWarningColor().dark()},         {20, 1'201, timerOvertimeColor().dark()},
        {20, std::nullopt, secondaryTextColor().dark()}, {{}, 5'000, primaryTextColor().dark()},
        {{}, std::nullopt, secondaryTextColor().dark()},
    };
    for (const TimerCase &c : cases) {
        test::ManualClock clock;
        Deck deck = test::deckOfSlides(1);
        deck.targetMinutes = c.targetMinutes;
        PanelFixture fixture(deck, clock.source());
        if (c.elapsedSeconds) {
            // Clicking the timer text starts the timer. The tick then reads the advanced manual
            // clock.
            QTest::mouseClick(fixture.panel->timerText(), Qt::LeftButton);
            ASSERT_TRUE(fixture.state->timerStart());
            clock.time = clock.time.addSecs(*c.elapsedSeconds);
            fixture.state->tick();
        }
        EXPECT_EQ(fixture.panel->timerText()->color(), c.color)
            << c.targetMinutes.value_or(-1) << " " << c.elapsedSeconds.value_or(-1);
        // The shown text comes from the state's own formatting for the same target.
        EXPECT_EQ(fixture.panel->timerText()->text(), fixture.state->timerText(c.targetMinutes));
        EXPECT_EQ(fixture.panel->timerText()->accessibleDescription(),
                  c.targetMinutes ? "Time left of 20 min — click to toggle timer"
                                  : "Click to toggle timer");
    }
}

TEST(PresenterPanelNavigation, ButtonsDriveTheDeck)
{
    PanelFixture fixture(test::deckOfSlides(3));
    PresenterPanel &panel = *fixture.panel;
    // Navigation goes through the state, and the title follows the current slide after each click.
    QTest::mouseClick(panel.nextButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.state->current(), 1);
    EXPECT_EQ(panel.titleLabel()->text(), "Slide 2");
    QTest::mouseClick(panel.previousButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.state->current(), 0);
    QTest::mouseClick(panel.overviewButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.state->overview());

    // The buttons are told apart by these accessible names; the reset button's name includes its
    // shortcut.
    const std::vector<std::pair<PresenterButton *, QString>> helps{
        {panel.resetButton(), "Reset Web Page (Ctrl+R)"},
        {panel.previousButton(), "Previous Slide"},
        {panel.overviewButton(), "Overview Grid"},
        {panel.nextButton(), "Next Slide"},
    };
    for (const auto &[button, help] : helps)
        EXPECT_EQ(button->accessibleName(), help);
}

TEST(PresenterPanelNavigation, OverviewGridIsDisabledWhileTheEditorIsOpen)
{
    PanelFixture fixture;
    fixture.state->setEditorOpen(true);
    EXPECT_FALSE(fixture.panel->overviewButton()->isEnabled());
    // A click on the disabled button is ignored, so overview stays off.
    QTest::mouseClick(fixture.panel->overviewButton(), Qt::LeftButton);
    EXPECT_FALSE(fixture.state->overview());

    fixture.state->setEditorOpen(false);
    EXPECT_TRUE(fixture.panel->overviewButton()->isEnabled());
}

TEST(PresenterPanelNavigation, ResetReloadsTheLiveViewOfTheCurrentSlide)
{
    test::LocalHttpServer server;
    server.setRoute("/start", "<html><body>start</body></html>", "text/html");
    server.setRoute("/elsewhere", "<html><body>elsewhere</body></html>", "text/html");
    Slide web = newSlide(SlideLayout::web);
    web.url = server.url(QStringLiteral("/start"));
    // A web slide with no address, on which reset is hidden.
    Slide withoutAddress = newSlide(SlideLayout::web);
    PanelFixture fixture(deckOf({web, withoutAddress}));
    QWebEngineView view;
    // Registers the view as the live view of the first slide, which is the view reset reloads.
    fixture.state->liveWebViews().registerView(web.id, &view);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    // Navigates away first so the reset has something to undo. The wait confirms the load before
    // the click.
    view.load(server.url(QStringLiteral("/elsewhere")));
    ASSERT_TRUE(loaded.wait(test::expectedWaitMs));

    ASSERT_FALSE(fixture.panel->resetButton()->isHidden());
    QTest::mouseClick(fixture.panel->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(test::expectedWaitMs));
    // Reset brings the view back to the slide's address, not to the last page it showed.
    EXPECT_EQ(view.url(), *web.url);

    fixture.state->setCurrent(1);
    EXPECT_TRUE(fixture.panel->resetButton()->isHidden());
}

TEST(PresenterPanelWindow, FloatsWithoutTakingFocus)
{
    PanelFixture fixture;
    const Qt::WindowFlags flags = fixture.panel->windowFlags();
    // A tool window that stays on top, is shown without activating, never accepts focus and has no
    // minimize button.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(fixture.panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(fixture.panel->parentWidget(), &fixture.deckWindow);
    EXPECT_EQ(fixture.panel->size(), QSize(340, 480));
    EXPECT_EQ(fixture.panel->minimumSize(), QSize(300, 400));
    EXPECT_TRUE(isDarkAppearance(fixture.panel->palette()));
}

TEST(PresenterPanelWindow, ShownHiddenAndShownAgainIsOneWindowInPlace)
{
    PanelFixture fixture;
    // The fixture's own panel is deleted so the controller's panel is the only one. fixture.panel
    // is not used again.
    delete fixture.panel;
    fixture.deckWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.deckWindow, test::expectedWaitMs));
    PresenterPanelController controller(fixture.state.get(), &fixture.document,
                                        &fixture.deckWindow);
    // Forwards every visibility change to the controller's sync.
    QObject::connect(fixture.state.get(), &PresentationState::presenterPanelVisibleChanged,
                     &controller, [&] { controller.sync(fixture.state->presenterPanelVisible()); });
    // No panel exists until it is first shown.
    EXPECT_EQ(controller.panel(), nullptr);

    fixture.state->setPresenterPanelVisible(true);
    QPointer<PresenterPanel> panel = controller.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, test::expectedWaitMs));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The first show places the frame at the bottom-left of the primary screen's available area.
    EXPECT_EQ(panel->frameGeometry().bottomLeft(), area.bottomLeft());
    // Nothing in it takes the keyboard, wherever the window system sends keys.
    EXPECT_EQ(panel->focusWidget(), nullptr);

    // Moving, hiding and showing again keeps the same widget and its moved position instead of
    // creating a new panel.
    panel->move(panel->pos() + QPoint(40, -30));
    const QPoint movedTo = panel->pos();
    fixture.state->setPresenterPanelVisible(false);
    EXPECT_TRUE(panel->isHidden());
    fixture.state->setPresenterPanelVisible(true);
    EXPECT_EQ(controller.panel(), panel.data());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), movedTo);

    // The close button hides the panel and clears the flag on the next turn.
    panel->close();
    // The flag is still set right after close; the wait below sees it cleared.
    EXPECT_TRUE(fixture.state->presenterPanelVisible());
    KESTOVA_WAIT_TRUE(!fixture.state->presenterPanelVisible(), test::expectedWaitMs);
    EXPECT_TRUE(panel->isHidden());
    fixture.state->setPresenterPanelVisible(true);
    EXPECT_EQ(controller.panel(), panel.data());
    EXPECT_TRUE(panel->isVisible());

    // Going away closes the panel for good and leaves the flag alone.
    controller.tearDown();
    // tearDown destroys the panel, which the QPointer sees as null.
    EXPECT_FALSE(panel);
    QTest::qWait(50);
    EXPECT_TRUE(fixture.state->presenterPanelVisible());
    // Toggling the flag after teardown creates no new panel.
    fixture.state->setPresenterPanelVisible(false);
    fixture.state->setPresenterPanelVisible(true);
    EXPECT_EQ(controller.panel(), nullptr);
}

TEST(PresenterPanelWindow, ClosingTheDeckWindowTakesThePanelAlong)
{
    auto state = std::make_unique<PresentationState>();
    DeckDocument document(test::deckOfSlides(2));
    auto deckWindow = std::make_unique<QWidget>();
    PresenterPanelController *controller =
        new PresenterPanelController(state.get(), &document, deckWindow.get());
    controller->sync(true);
    QPointer<PresenterPanel> panel = controller->panel();
    ASSERT_TRUE(panel && panel->isVisible());
    // Destroying the deck window also destroys the panel, which the QPointer observes.
    deckWindow.reset();
    EXPECT_FALSE(panel);
}

TEST(PresenterPanelWindow, PictureWithNotesAndActions)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.title = QStringLiteral("Live order dashboard");
    slide.url = QUrl(QStringLiteral("https://example.com/orders"));
    const BrowserProfile profile{QUuid::createUuid(), QStringLiteral("Demo tenant")};
    slide.browserProfileId = profile.id;
    slide.notes = QStringLiteral(
        "Open with the order count climbing.\n\nThen seed the test data and reset the page so the "
        "new orders show up at the top of the list.");
    slide.actions = {action(QStringLiteral("Seed orders"), true, true),
                     action(QStringLiteral("Clear cache")),
                     action(QStringLiteral("Notify the warehouse team"), true)};
    Slide next = newSlide();
    next.title = QStringLiteral("Questions");
    Deck deck = deckOf({slide, next});
    deck.browserProfiles = {profile};
    deck.targetMinutes = 20;
    test::ManualClock clock;
    PanelFixture fixture(deck, clock.source());
    // Starts the timer and advances the manual clock by 1100 seconds. That leaves 100 of 1200
    // seconds, inside the warning range that begins at 1080.
    fixture.state->toggleTimer();
    clock.time = clock.time.addSecs(1'100);
    fixture.state->tick();
    fixture.panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.panel, test::expectedWaitMs));
    const QImage picture = fixture.panel->grab().toImage();
    test::savePicture(picture, QStringLiteral("panel"));

    PresenterPanel &panel = *fixture.panel;
    const auto inPanel = [&panel](const QWidget *widget) {
        return QRect(widget->mapTo(&panel, QPoint()), widget->size());
    };
    // Dark throughout: the surface, and a hairline under the header.
    const QColor surface = surfaceColor().dark();
    const QRect footer = inPanel(panel.nextSlideLine());
    // Samples eight pixels in from the right edge on the footer's line, where only the surface
    // should show.
    EXPECT_TRUE(test::closeColors(picture.pixelColor(picture.width() - 8, footer.center().y()),
                                  surface, 2));
    // The header area is everything above the title label.
    const QRect header(0, 0, picture.width(), inPanel(panel.titleLabel()).top());
    EXPECT_TRUE(test::showsColor(picture, hairlineColor().dark(), header, 4));
    // 100 s left of 20 min: the clock warns.
    EXPECT_TRUE(test::showsColor(picture, timerWarningColor().dark(), inPanel(panel.timerText())));
    // The slide's title, profile and notes, light on the dark surface.
    for (const QWidget *text : {static_cast<const QWidget *>(panel.titleLabel()),
                                static_cast<const QWidget *>(panel.notesText()),
                                static_cast<const QWidget *>(panel.nextSlideLine())}) {
        const QRect shown = inPanel(text);
        // Each text must leave ink off the surface and show the primary colour.
        EXPECT_FALSE(test::inkBounds(picture, surface, shown).isEmpty());
        EXPECT_TRUE(test::showsColor(picture, primaryTextColor().dark(), shown));
    }
    EXPECT_TRUE(
        test::showsColor(picture, secondaryTextColor().dark(), inPanel(panel.profileBadge())));
    // The notes wrap inside the panel and show their second paragraph too.
    const QRect notes = test::inkBounds(picture, surface, inPanel(panel.notesText()));
    // Ink taller than three lines means the notes wrapped and reached the second paragraph.
    EXPECT_GT(notes.height(), 3 * QFontMetrics(panel.notesText()->font()).height());
    // The notes' ink stays at least 16 pixels inside the panel's right edge.
    EXPECT_LE(notes.right(), picture.width() - 16);
    // Three chips on their fill, the first with the automatic-run bolt.
    ASSERT_EQ(panel.actionGrid()->chips().size(), 3);
    for (const ActionChip *chip : panel.actionGrid()->chips()) {
        const QRect shown = inPanel(chip);
        EXPECT_TRUE(test::showsColor(picture, subtleFillColor().dark(), shown, 2));
        EXPECT_TRUE(test::showsColor(picture, primaryTextColor().dark(), shown));
    }
    // The first chip runs automatically, so this colour must appear where its bolt is drawn,
    // within a tolerance of 30.
    EXPECT_TRUE(test::showsColor(picture, QColor(234, 138, 4),
                                 inPanel(panel.actionGrid()->chips().first()), 30));
}
