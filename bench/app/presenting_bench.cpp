// A deck window presenting, driven by the presenter's own input: arrow keys
// and clicks on the overview's cards, through the window's key monitor and
// menus, until the new slide is on the screen.
//
// Offscreen unless QT_QPA_PLATFORM says otherwise: on an X display the
// engine and the window draw as they do on a desktop.
#include "app/deck_window.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/overview_grid.h"
#include "stage/stage.h"
#include "support/local_http_server.h"
#include "web/web_prefetcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include "bench_decks.h"
#include "bench_percentiles.h"
#include "bench_web_pages.h"
#include "process_memory.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

using namespace kestova;

namespace {

constexpr int waitLimit = 30'000;

// Notes when anything of one window is painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            painted = true;
        return false;
    }

private:
    QWidget *m_window;
};

// A deck window shown and presenting, with the stage holding the focus.
std::unique_ptr<DeckWindow> presentingWindow(const Deck &deck)
{
    auto window = std::make_unique<DeckWindow>(std::make_unique<DeckDocument>(deck));
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // The Present command, by its keys.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    if (!QTest::qWaitFor(
            [&] { return window->state()->presenting() && window->stage()->hasFocus(); },
            waitLimit))
        return nullptr;
    QTest::qWait(200);
    return window;
}

// From the Right key press until the next slide of 1,000 non-web slides is
// painted.
void BM_PresentingSlideChange(benchmark::State &state)
{
    auto window = presentingWindow(thousandSlides());
    if (!window) {
        state.SkipWithError("the window did not present");
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const qint64 before = window->state()->current();
        PaintWatch watch(window.get());
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(window->stage(), Qt::Key_Right);
        while (!watch.painted && timer.elapsed() < waitLimit)
            QCoreApplication::processEvents();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (window->state()->current() != before + 1) {
            state.SkipWithError("the key did not move to the next slide");
            return;
        }
        // Whatever the change left for later (the HUD, the prefetch wishes,
        // deferred deletions) runs outside the measurement.
        state.PauseTiming();
        QTest::qWait(20);
        state.ResumeTiming();
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_PresentingSlideChange)->Unit(benchmark::kMillisecond)->Iterations(300);

// Waits until the stage shows the web slide's page; its time in
// milliseconds from `timer`, or a negative value.
double msUntilPageShows(const DeckWindow &window, const QElapsedTimer &timer)
{
    const auto *stage = qobject_cast<const Stage *>(window.stage());
    while (timer.elapsed() < waitLimit) {
        QCoreApplication::processEvents();
        WebPane *pane = stage ? currentPane(*stage) : nullptr;
        if (pane && showsPagePixels(pane))
            return double(timer.nsecsElapsed()) / 1e6;
    }
    return -1;
}

// Six slides: the web slide at 1 is loaded ahead while slide 0 shows; the
// one at 5 is not, and is reached through the overview.
Deck webDeck(const test::LocalHttpServer &server)
{
    Deck deck = newDeck();
    deck.slides.clear();
    for (int index = 0; index < 6; ++index) {
        const bool web = index == 1 || index == 5;
        Slide slide = newSlide(web ? SlideLayout::web : SlideLayout::regular);
        slide.title = QStringLiteral("Slide %1").arg(index + 1);
        if (web)
            slide.url = server.url(QStringLiteral("/page%1").arg(index));
        deck.slides.append(slide);
    }
    return deck;
}

// From the key or click that moves to a web slide until its page shows:
// with Right onto the slide after the current one, whose page was loaded
// ahead, or with a click on the overview's card of a slide whose page was
// not.
void BM_SwitchToWebSlide(benchmark::State &state)
{
    const bool prefetched = state.range(0) != 0;
    test::LocalHttpServer server;
    server.setRoute("/page1", redPage, "text/html");
    server.setRoute("/page5", redPage, "text/html");
    auto window = presentingWindow(webDeck(server));
    if (!window) {
        state.SkipWithError("the window did not present");
        return;
    }
    const QUrl ahead = server.url(QStringLiteral("/page1"));
    auto *grid = window->findChild<OverviewGrid *>();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        state.PauseTiming();
        window->state()->setCurrent(0);
        const bool cached = QTest::qWaitFor(
            [&] {
                WebPage *page = WebPrefetcher::shared().cachedPage({ahead, std::nullopt},
                                                                   window->state()->windowId());
                return page && page->loadStatus().state == WebLoadStatus::State::loaded;
            },
            waitLimit);
        if (!cached) {
            state.SkipWithError("the next slide was not loaded ahead");
            return;
        }
        if (!prefetched) {
            QTest::keyClick(window->stage(), Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return grid->isVisible(); }, waitLimit)) {
                state.SkipWithError("the overview did not open");
                return;
            }
            QTest::qWait(50);
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (prefetched)
            QTest::keyClick(window->stage(), Qt::Key_Right);
        else
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(5).center());
        const double shown = msUntilPageShows(*window, timer);
        if (shown < 0) {
            state.SkipWithError("the page did not show");
            return;
        }
        milliseconds.push_back(shown);
    }
    recordPercentiles(state, milliseconds);
    // The window's pages go before the web engine's profiles do.
    window.reset();
    QTest::qWait(100);
}
BENCHMARK(BM_SwitchToWebSlide)
    ->ArgName("prefetched")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// Lets the window draw each update and send it to the screen, then notes
// when the first picture that satisfies `shows` went out.
class ScreenPictures : public QObject
{
public:
    ScreenPictures(QWidget *window, std::function<bool()> shows)
        : m_window(window), m_handle(window->windowHandle()), m_shows(std::move(shows))
    {
        // The window's widgets are drawn when it takes its update, and also
        // when its platform window is exposed.
        m_window->installEventFilter(this);
        m_handle->installEventFilter(this);
    }
    ~ScreenPictures() override
    {
        m_window->removeEventFilter(this);
        m_handle->removeEventFilter(this);
    }

    bool shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool drawn = (watched == m_window && event->type() == QEvent::UpdateRequest) ||
                           (watched == m_handle && event->type() == QEvent::Expose);
        if (!drawn || m_drawing)
            return false;
        m_drawing = true;
        QCoreApplication::sendEvent(watched, event);
        m_drawing = false;
        shown = shown || m_shows();
        return true;
    }

private:
    QWidget *m_window;
    QWindow *m_handle;
    std::function<bool()> m_shows;
    bool m_drawing = false;
};

enum class Step { textSlide, pageLoadedAhead, pageShownBefore };

// Slides in threes: two text slides, then a web slide with a page of its own.
Deck stepDeck(const test::LocalHttpServer &server, int threes)
{
    Deck deck = newDeck();
    deck.slides.clear();
    for (int index = 0; index < 3 * threes + 1; ++index) {
        const bool web = index % 3 == 2;
        Slide slide = newSlide(web ? SlideLayout::web : SlideLayout::regular);
        slide.title = QStringLiteral("Slide %1").arg(index + 1);
        if (web)
            slide.url = server.url(QStringLiteral("/page%1").arg(index));
        deck.slides.append(slide);
    }
    return deck;
}

// From the arrow key to the first picture on the screen that shows the slide
// it leads to: a text slide; a web slide whose page was loaded ahead and has
// never been shown, or was shown before and kept. The slide before stays on
// the screen until the page is drawn; a web slide's first picture is the
// first with its page.
void BM_StepToFirstPicture(benchmark::State &state)
{
    const auto step = Step(state.range(0));
    constexpr int threes = 20;
    test::LocalHttpServer server;
    for (int index = 2; index < 3 * threes; index += 3)
        server.setRoute(QStringLiteral("/page%1").arg(index).toUtf8(), pageWithText, "text/html");
    auto window = presentingWindow(stepDeck(server, threes));
    if (!window) {
        state.SkipWithError("the window did not present");
        return;
    }
    const QList<Slide> &slides = window->document()->deck().slides;
    const auto *stage = qobject_cast<const Stage *>(window->stage());
    const auto loadedAhead = [&](qint64 index) {
        return QTest::qWaitFor(
            [&] {
                WebPage *page = WebPrefetcher::shared().cachedPage(
                    {*slides.at(index).url, std::nullopt}, window->state()->windowId());
                return page && page->loadStatus().state == WebLoadStatus::State::loaded;
            },
            waitLimit);
    };
    std::vector<double> milliseconds;
    int three = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 web = 3 * (three++ % threes) + 2;
        qint64 target = web - 1;
        Qt::Key key = Qt::Key_Right;
        bool ready = true;
        if (step == Step::pageLoadedAhead) {
            window->state()->goTo(web - 1, false);
            ready = loadedAhead(web);
            target = web;
        } else if (step == Step::pageShownBefore) {
            window->state()->goTo(web, false);
            ready = QTest::qWaitFor([&] { return currentPane(*stage)->isPainted(); }, waitLimit);
            window->state()->goTo(web + 1, false);
            ready = ready && loadedAhead(web);
            target = web;
            key = Qt::Key_Left;
        } else {
            window->state()->goTo(web - 2, false);
        }
        if (!ready) {
            state.SkipWithError("the page was not loaded ahead");
            return;
        }
        // What the move before left for later goes first.
        QTest::qWait(100);
        ScreenPictures pictures(window.get(), [&] {
            if (window->state()->current() != target || stage->outgoingOpacity())
                return false;
            WebPane *pane = currentPane(*stage);
            return !pane || pane->isPainted();
        });
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(window->stage(), key);
        while (!pictures.shown && timer.elapsed() < waitLimit)
            QCoreApplication::processEvents();
        if (!pictures.shown) {
            state.SkipWithError("the slide did not show");
            return;
        }
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
    window.reset();
    QTest::qWait(100);
}
BENCHMARK(BM_StepToFirstPicture)
    ->ArgName("step")
    ->Arg(int(Step::textSlide))
    ->Arg(int(Step::pageLoadedAhead))
    ->Arg(int(Step::pageShownBefore))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The memory of a presentation standing on a web slide between two others,
// once it has stood a while: the page of the slide before was shown and is
// kept, the one after is loaded ahead. The program's own and its web engine
// helpers', each in proportion to what it shares.
void BM_MemoryWithWebSlideShown(benchmark::State &state)
{
    test::LocalHttpServer server;
    Deck deck = stepDeck(server, 0);
    for (int index = 1; index <= 3; ++index) {
        const QByteArray path = "/page" + QByteArray::number(index);
        server.setRoute(path, pageWithText, "text/html");
        Slide web = newSlide(SlideLayout::web);
        web.url = server.url(QString::fromLatin1(path));
        deck.slides.append(web);
    }
    deck.slides.append(newSlide());
    for (auto _ : state) {
        auto window = presentingWindow(deck);
        if (!window) {
            state.SkipWithError("the window did not present");
            return;
        }
        const auto *stage = qobject_cast<const Stage *>(window->stage());
        for (const qint64 index : {1, 2}) {
            window->state()->goTo(index, false);
            if (!QTest::qWaitFor([&] { return currentPane(*stage)->isPainted(); }, waitLimit)) {
                state.SkipWithError("the page was not drawn");
                return;
            }
        }
        QTest::qWait(10'000);
        const double own = double(proportionalKibibytes(getpid())) / 1024;
        const double helpers = double(webEngineProcesses(getpid()).kibibytes) / 1024;
        state.counters["own_MiB"] = own;
        state.counters["helpers_MiB"] = helpers;
        state.counters["total_MiB"] = own + helpers;
        window.reset();
        QTest::qWait(100);
    }
}
BENCHMARK(BM_MemoryWithWebSlideShown)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
