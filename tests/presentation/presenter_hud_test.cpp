#include "presentation/presenter_hud.h"

#include "model/slide_functions.h"
#include "presentation/presenter_button.h"
#include "presentation/presenter_panel.h"
#include "presenter_test_support.h"
#include "support/local_http_server.h"
#include "support/picture_checks.h"
#include "support/wait.h"
#include "ui/color_tokens.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestova;
using test::SlideStandIn;

namespace {

// The bar's centring and foot position are checked against this size.
constexpr int windowWidth = 1024;
constexpr int windowHeight = 640;
// Far left of the window, away from the centred bar.
constexpr qreal besideTheBar = 20;

// A deck window as the presentation shows it: a slide filling a top-level
// window, the HUD over it. The pause is long, so that nothing hides unless a
// test waits for it.
struct HudWindow
{
    // An empty clock gives a default state; a test clock lets timer cases set elapsed time by
    // hand. The editor flag is cleared on the state before the HUD is created, and the pause is
    // set to 60 s.
    explicit HudWindow(Deck deck = test::deckOfSlides(3), PresentationState::Clock clock = {})
        : state(clock ? std::make_unique<PresentationState>(clock)
                      : std::make_unique<PresentationState>()),
          document(std::move(deck))
    {
        window.resize(windowWidth, windowHeight);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        composition = new QWidget(&window);
        layout->addWidget(composition);
        auto *compositionLayout = new QVBoxLayout(composition);
        compositionLayout->setContentsMargins(0, 0, 0, 0);
        slide = new SlideStandIn(QStringLiteral("Quarterly pipeline review"), composition);
        compositionLayout->addWidget(slide);
        state->setEditorOpen(false);
        hud = new PresenterHud(state.get(), &document, composition);
        hud->setAutoHideDelay(60'000);
    }

    // Shows the window and waits until the HUD watches it.
    bool show()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, test::expectedWaitMs))
            return false;
        // Exposure alone is not enough: the HUD attaches to the window afterwards, and pointer
        // moves only count once watchedWindow is set. The call returns false if either wait times
        // out.
        return QTest::qWaitFor([this] { return hud->watchedWindow() != nullptr; },
                               test::expectedWaitMs);
    }

    QWindow *handle() { return window.windowHandle(); }

    // Moves the pointer to `distance` above the window's bottom edge, as the
    // window system reports it, with `buttons` held.
    void moveAbove(qreal distance, qreal x = besideTheBar, Qt::MouseButtons buttons = {})
    {
        // y is measured down from the top, so with a height of 640 a distance of 80 gives y 560. A
        // negative distance lies below the window.
        moveTo(QPointF(x, handle()->height() - distance), buttons);
    }

    void moveTo(const QPointF &position, Qt::MouseButtons buttons = {})
    {
        // Injects the move where the window system would deliver it, with a fresh, increasing
        // timestamp for each event. The events are then processed so the HUD's response is visible
        // before the caller checks.
        qt_handleMouseEvent(handle(), position, handle()->mapToGlobal(position), buttons,
                            Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                            ++QTest::lastMouseTimestamp);
        QCoreApplication::processEvents();
    }

    // A visible HUD with no hide pending: the pointer parks in the reveal
    // strip, where no test case moves to (a move to where the pointer
    // already is reaches no window).
    void showWithoutPendingHide()
    {
        // Hiding first makes the strip move a reveal, and the pointer table shows that a reveal
        // from the strip leaves no hide pending.
        state->setHudVisible(false);
        moveAbove(parkingDistance);
    }

    // A hidden HUD with no hide pending.
    void hideWithoutPendingHide()
    {
        showWithoutPendingHide();
        state->setHudVisible(false);
    }

    // Lies inside the 80-pixel reveal strip and differs from every distance the tables move to.
    static constexpr qreal parkingDistance = 33;

    // Members are destroyed in reverse order, so the window and the HUD it owns go before document
    // and state, which the HUD points to.
    std::unique_ptr<PresentationState> state;
    DeckDocument document;
    QWidget window;
    QWidget *composition;
    SlideStandIn *slide;
    PresenterHud *hud;
};

// A web-layout slide. A null url lets the reset-button case cover a web slide with no address.
Slide webSlide(std::optional<QUrl> url)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.title = QStringLiteral("Live dashboard");
    slide.url = std::move(url);
    return slide;
}

// Each action gets a fresh id, so two actions on one slide stay distinct.
SlideAction action(bool autoRun)
{
    SlideAction result;
    result.id = QUuid::createUuid();
    result.name = QStringLiteral("Seed data");
    result.autoRun = autoRun;
    return result;
}

// Returns false on a timeout as well as on a failed load; loadFinished carries the success flag.
bool load(QWebEngineView &view, const QUrl &url)
{
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.load(url);
    return finished.wait(test::expectedWaitMs) && finished.first().first().toBool();
}

} // namespace

TEST(PresenterHudPointer, RevealsOnlyNearTheBottomAndRestartsThePauseAboveTheHitZone)
{
    struct PointerCase
    {
        const char *name;
        bool visibleBefore;
        qreal distance;
        Qt::MouseButtons buttons;
        bool visibleAfter;
        bool hidePendingAfter;
    };
    // Worked thresholds: a hidden bar shows only within 80 pixels of the bottom, so 80 reveals and
    // 80.5 does not. A shown bar starts its pause only above 140 pixels, so 140 does not and 141
    // does. A held button blocks both, and a point below the window does nothing.
    const std::vector<PointerCase> cases{
        {"hidden, at the edge", false, 0, {}, true, false},
        {"hidden, top of the reveal strip", false, 80, {}, true, false},
        {"hidden, just above the strip", false, 80.5, {}, false, false},
        {"hidden, inside the hit zone", false, 100, {}, false, false},
        {"hidden, above the hit zone", false, 141, {}, false, false},
        {"hidden, dragging at the edge", false, 10, Qt::LeftButton, false, false},
        {"hidden, below the window", false, -1, {}, false, false},
        {"shown, at the edge", true, 0, {}, true, false},
        {"shown, just above the strip", true, 80.5, {}, true, false},
        {"shown, top of the hit zone", true, 140, {}, true, false},
        {"shown, above the hit zone", true, 141, {}, true, true},
        {"shown, dragging above the hit zone", true, 300, Qt::LeftButton, true, false},
    };
    HudWindow hud;
    ASSERT_TRUE(hud.show());
    for (const PointerCase &c : cases) {
        if (c.visibleBefore)
            hud.showWithoutPendingHide();
        else
            hud.hideWithoutPendingHide();
        ASSERT_EQ(hud.state->hudVisible(), c.visibleBefore) << c.name;
        ASSERT_FALSE(hud.hud->isHidePending()) << c.name;

        hud.moveAbove(c.distance, besideTheBar, c.buttons);
        EXPECT_EQ(hud.state->hudVisible(), c.visibleAfter) << c.name;
        EXPECT_EQ(hud.hud->isHidePending(), c.hidePendingAfter) << c.name;
        // Repeats the move with no button held, so the drag does not carry into the next case.
        if (c.buttons != Qt::NoButton)
            hud.moveAbove(c.distance);
    }
}

TEST(PresenterHudPointer, MovesNearTheBottomLeaveAPendingHideRunning)
{
    HudWindow hud;
    ASSERT_TRUE(hud.show());
    hud.showWithoutPendingHide();
    hud.moveAbove(200);
    ASSERT_TRUE(hud.hud->isHidePending());
    // Moves inside the strip or the hit zone leave the pause that is already running untouched.
    for (const qreal distance : {0.0, 40.0, 80.0, 120.0, 140.0}) {
        hud.moveAbove(distance);
        EXPECT_TRUE(hud.hud->isHidePending()) << distance;
    }

    // Every move above the hit zone starts the pause again from zero. A pause
    // this long is timed to the whole second, so a second of it runs first.
    KESTOVA_WAIT_TRUE(hud.hud->isHidePending() &&
                          hud.hud->hideRemainingTime() < hud.hud->autoHideDelay() - 1000,
                      test::expectedWaitMs);
    // After at least a second has run, a move at 400 restarts the pause, so more time is left than
    // before.
    const int before = hud.hud->hideRemainingTime();
    hud.moveAbove(400);
    EXPECT_GT(hud.hud->hideRemainingTime(), before);
}

TEST(PresenterHudPointer, HidesAfterThePauseUnlessThePointerRestsOnTheBar)
{
    HudWindow hud;
    ASSERT_TRUE(hud.show());
    // A 100 ms pause lets the hide happen within the wait.
    hud.hud->setAutoHideDelay(100);
    hud.showWithoutPendingHide();

    hud.moveAbove(300);
    KESTOVA_WAIT_TRUE(!hud.state->hudVisible(), test::expectedWaitMs);
    KESTOVA_WAIT_EQ(hud.hud->shownFraction(), 0.0, test::expectedWaitMs);
    // Hidden, the bar lies 24 pixels lower than shown.
    EXPECT_EQ(hud.hud->geometry().bottom(), windowHeight - 1);

    hud.moveAbove(5);
    ASSERT_TRUE(hud.state->hudVisible());
    KESTOVA_WAIT_EQ(hud.hud->shownFraction(), 1.0, test::expectedWaitMs);
    EXPECT_EQ(hud.hud->geometry().bottom(), windowHeight - 1 - PresenterHud::dropDistance);
    EXPECT_LE(std::abs(hud.hud->geometry().center().x() - windowWidth / 2), 1);

    // Resting on the bar keeps it however long the pointer stays.
    hud.moveTo(hud.hud->geometry().center());
    ASSERT_TRUE(hud.hud->isHovering());
    // Four times the pause, long enough that a hide would have happened without the hover.
    QTest::qWait(400);
    EXPECT_TRUE(hud.state->hudVisible());
}

TEST(PresenterHudPointer, HoverCancelsThePauseAndLeavingStartsIt)
{
    HudWindow hud;
    ASSERT_TRUE(hud.show());
    hud.showWithoutPendingHide();
    hud.moveAbove(300);
    ASSERT_TRUE(hud.hud->isHidePending());

    // Moving onto the bar's centre makes it hover, which cancels the pending hide.
    hud.moveTo(hud.hud->geometry().center());
    EXPECT_TRUE(hud.hud->isHovering());
    EXPECT_FALSE(hud.hud->isHidePending());
    EXPECT_TRUE(hud.state->hudVisible());

    hud.moveAbove(300);
    EXPECT_FALSE(hud.hud->isHovering());
    EXPECT_TRUE(hud.hud->isHidePending());

    // Leaving schedules a hide even when the menu hid the bar meanwhile.
    hud.showWithoutPendingHide();
    hud.moveTo(hud.hud->geometry().center());
    ASSERT_TRUE(hud.hud->isHovering());
    hud.state->setHudVisible(false);
    EXPECT_FALSE(hud.hud->isHidePending());
    hud.moveAbove(300);
    EXPECT_FALSE(hud.hud->isHovering());
    EXPECT_TRUE(hud.hud->isHidePending());
}

TEST(PresenterHudPointer, MovesInOtherWindowsChangeNothing)
{
    HudWindow hud;
    // Each HudWindow has its own state and HUD, so a move in other must change only other.state.
    HudWindow other;
    ASSERT_TRUE(hud.show());
    ASSERT_TRUE(other.show());
    hud.hideWithoutPendingHide();
    other.hideWithoutPendingHide();

    other.moveAbove(10);
    EXPECT_TRUE(other.state->hudVisible());
    EXPECT_FALSE(hud.state->hudVisible());
    other.moveAbove(300);
    EXPECT_FALSE(hud.hud->isHidePending());

    // Nor do moves in the window's own presenter panel.
    PresenterPanel panel(hud.state.get(), &hud.document, &hud.window);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, test::expectedWaitMs));
    QWindow *panelWindow = panel.windowHandle();
    const auto moveInPanel = [panelWindow](const QPointF &position) {
        qt_handleMouseEvent(panelWindow, position, panelWindow->mapToGlobal(position), {},
                            Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                            ++QTest::lastMouseTimestamp);
        QCoreApplication::processEvents();
    };
    moveInPanel(QPointF(30, panel.height() - 5));
    EXPECT_FALSE(hud.state->hudVisible());
    hud.showWithoutPendingHide();
    moveInPanel(QPointF(30, 20));
    EXPECT_FALSE(hud.hud->isHidePending());
}

TEST(PresenterHudPointer, AClickWhereTheHiddenBarLiesReachesTheSlide)
{
    HudWindow hud;
    ASSERT_TRUE(hud.show());
    hud.showWithoutPendingHide();
    KESTOVA_WAIT_EQ(hud.hud->shownFraction(), 1.0, test::expectedWaitMs);
    // Eight pixels below the bar's centre: once the bar drops by dropDistance when hidden, its
    // geometry still contains this point.
    const QPoint onTheBar = hud.hud->geometry().center() + QPoint(0, 8);

    // Shown, the bar takes the click.
    hud.moveTo(onTheBar);
    QTest::mouseClick(hud.handle(), Qt::LeftButton, {}, onTheBar);
    EXPECT_EQ(hud.slide->presses, 0);

    // Hidden by the menu with the pointer resting there, it lets it through.
    hud.state->setHudVisible(false);
    KESTOVA_WAIT_EQ(hud.hud->shownFraction(), 0.0, test::expectedWaitMs);
    // The check is that the hidden bar lets the click through, not that it moved out from under
    // the pointer.
    ASSERT_TRUE(hud.hud->geometry().contains(onTheBar));
    QTest::mouseClick(hud.handle(), Qt::LeftButton, {}, onTheBar);
    EXPECT_EQ(hud.slide->presses, 1);

    test::savePicture(hud.window.grab().toImage(), QStringLiteral("hud_hidden"));
}

TEST(PresenterHudLifecycle, ComingIntoViewShowsTheBarAndGoingAwayStopsWatching)
{
    HudWindow hud;
    ASSERT_TRUE(hud.show());
    EXPECT_TRUE(hud.state->hudVisible());
    // Coming into view shows the bar and starts the pause at once.
    EXPECT_TRUE(hud.hud->isHidePending());
    EXPECT_EQ(hud.hud->watchedWindow(), hud.handle());

    // The editor replaces the presentation.
    hud.composition->hide();
    EXPECT_EQ(hud.hud->watchedWindow(), nullptr);
    EXPECT_FALSE(hud.hud->isHidePending());
    hud.state->setHudVisible(false);
    hud.moveAbove(10);
    EXPECT_FALSE(hud.state->hudVisible());

    hud.composition->show();
    EXPECT_TRUE(hud.state->hudVisible());
    EXPECT_TRUE(hud.hud->isHidePending());
    // Showing the bar again happens at once, but watching the window again happens later, hence
    // the wait.
    KESTOVA_WAIT_EQ(hud.hud->watchedWindow(), hud.handle(), test::expectedWaitMs);
}

TEST(PresenterHudPointer, MovesOverALivePageRevealTheBar)
{
    test::LocalHttpServer server;
    server.setRoute("/dashboard",
                    "<html><body style='margin:0;background:#10324a;color:white;font:40px "
                    "sans-serif'><p style='padding:60px'>Live orders: 1,204</p></body></html>",
                    "text/html");
    server.setRoute("/elsewhere", "<html><body>elsewhere</body></html>", "text/html");
    const Slide slide = webSlide(server.url(QStringLiteral("/dashboard")));
    Deck deck;
    deck.slides = {slide};
    HudWindow hud(deck);
    auto *view = new QWebEngineView(hud.composition);
    hud.composition->layout()->replaceWidget(hud.slide, view);
    hud.slide->hide();
    hud.state->liveWebViews().registerView(slide.id, view);
    hud.hud->raise();
    ASSERT_TRUE(hud.show());
    ASSERT_TRUE(load(*view, *slide.url));

    hud.hideWithoutPendingHide();
    // The first move, over the page and above the strip, starts away from the bar; the second
    // enters the strip 300 pixels left of centre, so it lands on the page and not on the bar.
    hud.moveAbove(300, windowWidth / 2.0);
    hud.moveAbove(30, windowWidth / 2.0 - 300);
    EXPECT_TRUE(hud.state->hudVisible());
    KESTOVA_WAIT_EQ(hud.hud->shownFraction(), 1.0, test::expectedWaitMs);
    test::savePicture(hud.window.grab().toImage(), QStringLiteral("hud_over_live_page"));

    // Reset brings the page the presenter navigated away from back.
    ASSERT_TRUE(load(*view, server.url(QStringLiteral("/elsewhere"))));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    ASSERT_FALSE(hud.hud->resetButton()->isHidden());
    QTest::mouseClick(hud.hud->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(test::expectedWaitMs));
    EXPECT_EQ(view->url(), *slide.url);
}

TEST(PresenterHudBar, CounterShowsTheCurrentSlideOfAtLeastOne)
{
    struct CounterCase
    {
        int slides;
        qint64 current;
        QString expected;
    };
    // The counter shows current + 1 over the slide count, with the count at least 1, so an empty
    // deck shows 1 / 1. current is not clamped: index 7 in three slides shows 8 / 3.
    const std::vector<CounterCase> cases{
        {1, 0, "1 / 1"}, {12, 4, "5 / 12"}, {0, 0, "1 / 1"}, {3, 7, "8 / 3"}};
    for (const CounterCase &c : cases) {
        HudWindow hud(test::deckOfSlides(c.slides));
        hud.state->setCurrent(c.current);
        EXPECT_EQ(hud.hud->counterLabel()->text(), c.expected) << c.slides << " " << c.current;
    }

    // It follows the deck: a slide added to a one-slide deck counts at once.
    HudWindow hud(test::deckOfSlides(1));
    Deck deck = hud.document.deck();
    deck.slides.append(newSlide());
    // setDeck on the document updates the label without any change to the state.
    hud.document.setDeck(deck);
    EXPECT_EQ(hud.hud->counterLabel()->text(), "1 / 2");
}

TEST(PresenterHudBar, BadgeCountsTheAutomaticActionsOfTheCurrentSlide)
{
    struct BadgeCase
    {
        QList<bool> autoRunFlags;
        bool shown;
        QString countText;
    };
    // The badge shows when at least one action runs automatically. Its count text is empty for a
    // single action and gives the number for more, so two of three give "2".
    const std::vector<BadgeCase> cases{
        {{}, false, ""},
        {{false, false}, false, ""},
        {{true}, true, ""},
        {{true, false, true}, true, "2"},
    };
    for (const BadgeCase &c : cases) {
        Deck deck = test::deckOfSlides(2);
        for (const bool autoRun : c.autoRunFlags)
            deck.slides[0].actions.append(action(autoRun));
        HudWindow hud(deck);
        EXPECT_EQ(!hud.hud->autoRunBadge()->isHidden(), c.shown) << c.autoRunFlags.size();
        EXPECT_EQ(hud.hud->autoRunBadge()->countText(), c.countText);
        if (c.countText == "2") {
            EXPECT_EQ(hud.hud->autoRunBadge()->toolTip(),
                      "This slide runs 2 action(s) automatically");
        }

        // The next slide has none.
        hud.state->setCurrent(1);
        EXPECT_TRUE(hud.hud->autoRunBadge()->isHidden());
    }
}

TEST(PresenterHudBar, ResetShowsOnlyOnAWebSlideWithAnAddress)
{
    Slide regularWithAddress = newSlide();
    regularWithAddress.url = QUrl(QStringLiteral("https://example.com/"));
    // The expected visibility comes from hasWebPage on the first slide, and an empty deck never
    // shows the button.
    const std::vector<std::pair<const char *, QList<Slide>>> cases{
        {"web slide with an address", {webSlide(QUrl(QStringLiteral("https://example.com/")))}},
        {"web slide without an address", {webSlide(std::nullopt)}},
        {"regular slide with an address", {regularWithAddress}},
        {"empty deck", {}},
    };
    for (const auto &[name, slides] : cases) {
        Deck deck;
        deck.slides = slides;
        HudWindow hud(deck);
        const bool expected = !slides.isEmpty() && hasWebPage(slides.first());
        EXPECT_EQ(!hud.hud->resetButton()->isHidden(), expected) << name;
        // Without a live view, pressing it does nothing.
        QTest::mouseClick(hud.hud->resetButton(), Qt::LeftButton);
    }
}

TEST(PresenterHudBar, TimerReadoutIsColouredByTheTimeLeft)
{
    const QColor white = QColor::fromRgbF(1, 1, 1, 0.9f);
    struct TimerCase
    {
        std::optional<qint64> targetMinutes;
        qint64 elapsedSeconds;
        QString text;
        QColor color;
    };
    // The talk is 10 minutes, so 600 s. After 479 s, 121 s are left and the readout is 02:01 in
    // white. From 480 s, 120 s or less are left, in the warning colour, down to 00:00 at 600 s. At
    // 601 s it shows +00:01 in the overtime colour. With no target the clock counts up, so 601 s
    // is 10:01 in white.
    const std::vector<TimerCase> cases{
        {10, 479, "02:01", white},
        {10, 480, "02:00", timerWarningColor().light()},
        {10, 600, "00:00", timerWarningColor().light()},
        {10, 601, "+00:01", timerOvertimeColor().light()},
        {{}, 601, "10:01", white},
    };
    for (const TimerCase &c : cases) {
        test::ManualClock clock;
        Deck deck = test::deckOfSlides(1);
        deck.targetMinutes = c.targetMinutes;
        HudWindow hud(deck, clock.source());
        EXPECT_EQ(hud.hud->timerButton()->readout(), std::nullopt);
        // The first toggle starts the timer from the clock's time; the tick makes the HUD read the
        // advanced time.
        hud.state->toggleTimer();
        clock.time = clock.time.addSecs(c.elapsedSeconds);
        hud.state->tick();
        EXPECT_EQ(hud.hud->timerButton()->readout(), c.text);
        EXPECT_EQ(hud.hud->timerButton()->readoutColor(), c.color) << c.text.toStdString();

        hud.state->toggleTimer();
        EXPECT_EQ(hud.hud->timerButton()->readout(), std::nullopt);
    }
}

// What the bar shows changing under the pointer moves none of its buttons:
// the clock's place is kept from the start, as wide as the talk's clock can
// get, and the counter is as wide as the last slide's.
TEST(PresenterHudBar, ButtonsStayWhereTheyAreWhileTheBarChanges)
{
    struct Case
    {
        const char *name;
        std::optional<qint64> targetMinutes;
        qint64 current;
        // Seconds the timer has run before the pointer is put on the bar.
        std::optional<qint64> runningFor;
        std::function<void(HudWindow &, test::ManualClock &)> change;
        std::optional<QString> readout;
    };
    const auto startTimer = [](HudWindow &hud, test::ManualClock &) { hud.state->toggleTimer(); };
    const auto runTo = [](qint64 seconds) {
        return [seconds](HudWindow &hud, test::ManualClock &clock) {
            clock.time = clock.time.addSecs(seconds);
            hud.state->tick();
        };
    };
    // Worked readouts: a 90-minute talk starts at 1:30:00. After 1801 s, 5399 s are left, which is
    // 59:59, and the narrower text must not shift anything. Running 599 s and then 2 more gives
    // +00:01. Next moves from index 8 to 9, so the counter changes from 9 to 10. Starting from 60
    // s of running, the toggle stops the timer and the readout disappears.
    const QList<Case> cases{
        {"the timer starts", 10, 0, std::nullopt, startTimer, "10:00"},
        {"the timer starts without a talk length", std::nullopt, 0, std::nullopt, startTimer,
         "00:00"},
        {"the timer starts on a talk of 90 minutes", 90, 0, std::nullopt, startTimer, "1:30:00"},
        {"the talk runs into overtime", 10, 0, 599, runTo(2), "+00:01"},
        {"a long talk's clock falls below an hour", 90, 0, 0, runTo(1801), "59:59"},
        {"Next goes from slide 9 to slide 10", 10, 8, std::nullopt,
         [](HudWindow &hud, test::ManualClock &) { hud.hud->nextButton()->click(); }, std::nullopt},
        {"the timer stops", 10, 0, 60, startTimer, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        Deck deck = test::deckOfSlides(12);
        deck.targetMinutes = c.targetMinutes;
        HudWindow hud(deck, clock.source());
        hud.state->setCurrent(c.current);
        if (c.runningFor) {
            hud.state->toggleTimer();
            clock.time = clock.time.addSecs(*c.runningFor);
            hud.state->tick();
        }
        ASSERT_TRUE(hud.show());
        // Several passes of pending layout requests let nested layouts settle before positions are
        // read.
        const auto settled = [&hud] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        };
        // Across the window: the bar's own rise as it shows is no move
        // under the pointer.
        const auto places = [&hud] {
            QList<QPair<int, int>> spans;
            for (const QWidget *button : std::initializer_list<const QWidget *>{
                     hud.hud->previousButton(), hud.hud->nextButton(), hud.hud->overviewButton(),
                     hud.hud->timerButton(), hud.hud->presenterDisplayButton(),
                     hud.hud->editorButton()})
                spans.append({button->mapTo(&hud.window, QPoint()).x(), button->width()});
            return spans;
        };
        settled();
        const QList<QPair<int, int>> before = places();
        c.change(hud, clock);
        settled();
        EXPECT_EQ(places(), before);
        EXPECT_EQ(hud.hud->timerButton()->readout(), c.readout);
    }
}

TEST(PresenterHudBar, ButtonsDriveThePresentation)
{
    // The window is never shown; the clicks go straight to the buttons.
    HudWindow hud(test::deckOfSlides(3));
    PresenterHud &bar = *hud.hud;
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    EXPECT_EQ(hud.state->current(), 2);
    QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
    EXPECT_EQ(hud.state->current(), 1);
    // After next, next and previous, current is 1, which the counter shows as 2 / 3.
    EXPECT_EQ(bar.counterLabel()->text(), "2 / 3");

    QTest::mouseClick(bar.overviewButton(), Qt::LeftButton);
    EXPECT_TRUE(hud.state->overview());
    QTest::mouseClick(bar.timerButton(), Qt::LeftButton);
    EXPECT_TRUE(hud.state->timerStart());
    // The presenter display button toggles the panel, so two clicks turn it on and then off.
    QTest::mouseClick(bar.presenterDisplayButton(), Qt::LeftButton);
    EXPECT_TRUE(hud.state->presenterPanelVisible());
    QTest::mouseClick(bar.presenterDisplayButton(), Qt::LeftButton);
    EXPECT_FALSE(hud.state->presenterPanelVisible());
    QTest::mouseClick(bar.editorButton(), Qt::LeftButton);
    EXPECT_TRUE(hud.state->editorOpen());
}

TEST(PresenterHudBar, HelpTextsNameTheMenuShortcuts)
{
    HudWindow hud;
    const std::vector<std::pair<PresenterButton *, QString>> cases{
        {hud.hud->previousButton(), "Previous (←)"},
        {hud.hud->nextButton(), "Next (→)"},
        {hud.hud->overviewButton(), "Overview (Esc)"},
        {hud.hud->resetButton(), "Reset Web Page (Ctrl+R)"},
        {hud.hud->presenterDisplayButton(), "Presenter Display"},
        {hud.hud->editorButton(), "Open editor (Ctrl+E)"},
    };
    // The accessible name is the full help text, and the tool tip is that text passed through
    // plainToolTip.
    for (const auto &[button, help] : cases) {
        EXPECT_EQ(button->accessibleName(), help);
        EXPECT_EQ(button->toolTip(), plainToolTip(help));
    }
}

TEST(PresenterHudBar, PictureOverASlide)
{
    Deck deck = test::deckOfSlides(12);
    deck.slides[4].actions = {action(true), action(true)};
    deck.targetMinutes = 10;
    test::ManualClock clock;
    HudWindow hud(deck, clock.source());
    hud.state->setCurrent(4);
    hud.state->toggleTimer();
    // 100 s left: the readout warns.
    clock.time = clock.time.addSecs(500);
    hud.state->tick();
    ASSERT_TRUE(hud.show());
    KESTOVA_WAIT_EQ(hud.hud->shownFraction(), 1.0, test::expectedWaitMs);
    const QImage picture = hud.window.grab().toImage();
    test::savePicture(picture, QStringLiteral("hud_over_slide"));

    const auto inWindow = [&hud](const QWidget *widget) {
        return QRect(widget->mapTo(&hud.window, QPoint()), widget->size());
    };
    // The colour inkBounds treats as background when it looks for the bar in the bottom 140 rows.
    const QColor page(0xF4, 0xF1, 0xEA);
    // The bar: the slide darkened to 82 % black, centred, 24 pixels above the
    // foot, and the slide whole above it.
    const QRect bar =
        test::inkBounds(picture, page, QRect(0, windowHeight - 140, windowWidth, 140));
    EXPECT_LE(std::abs(bar.center().x() - windowWidth / 2), 1) << bar.x() << " " << bar.width();
    EXPECT_EQ(bar.bottom(), windowHeight - 1 - PresenterHud::dropDistance);
    // Samples the fill half a bar height in from the left edge, which keeps clear of the items on
    // the bar.
    EXPECT_TRUE(
        test::closeColors(picture.pixelColor(bar.left() + bar.height() / 2, bar.center().y()),
                          QColor(44, 43, 42), 6));
    // Ten pixels above the bar the page shows unchanged.
    EXPECT_TRUE(test::closeColors(picture.pixelColor(bar.center().x(), bar.top() - 10), page, 2));
    // White items on it, the bolt of the two automatic actions, and the
    // clock in the warning colour of the light appearance.
    const QColor whiteOnBar(234, 234, 234);
    EXPECT_TRUE(test::showsColor(picture, whiteOnBar, inWindow(hud.hud->counterLabel()), 30));
    EXPECT_TRUE(test::showsColor(picture, whiteOnBar, inWindow(hud.hud->nextButton()), 30));
    EXPECT_TRUE(
        test::showsColor(picture, QColor(234, 138, 4), inWindow(hud.hud->autoRunBadge()), 30));
    const QRect timer = inWindow(hud.hud->timerButton());
    EXPECT_TRUE(test::showsColor(picture, timerWarningColor().light(), timer, 30));
    // The light-appearance warning colour must show, and the dark one must not.
    EXPECT_FALSE(test::showsColor(picture, timerWarningColor().dark(), timer, 30));
}
