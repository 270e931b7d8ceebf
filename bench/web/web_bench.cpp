/*
 * Measures the costs of web slides: changing to a slide whose page was loaded ahead, the time to
 * first page pixels with and without loading ahead, clearing the session of a profile whose page
 * is on screen, and the memory a HEAD request on a 400 MiB package file takes. Each benchmark
 * serves its pages from a local HTTP server or a temporary package. It waits with runUntil, which
 * pumps events until a condition holds or the time limit passes. Setup and waits outside the
 * measured span sit between PauseTiming and ResumeTiming. The results come out as real time, plus
 * counters or percentiles.
 */
#include "bench_percentiles.h"
#include "bench_web_pages.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "process_memory.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "support/local_http_server.h"
#include "support/run_until.h"
#include "web/profile_cookies.h"
#include "web/profile_store_maintenance.h"
#include "web/web_page.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace kestova;
using kestova::test::runUntil;

namespace {

// The wait limit in milliseconds (30 s). Every runUntil below uses it, except the HEAD benchmark,
// which allows 120 s.
constexpr int waitLimit = 30'000;

// Going to a web slide whose page the prefetcher loaded: from the stage's
// change of slide until its pane shows the page as loaded.
void BM_ChangeToPrefetchedWebSlide(benchmark::State &state)
{
    test::LocalHttpServer server;
    server.setRoute("/a", redPage, "text/html");
    // Both slides show the same page under different paths, so loads of the second slide's page
    // can be counted apart.
    server.setRoute("/b", redPage, "text/html");
    Slide first = newSlide(SlideLayout::web);
    first.url = server.url(QStringLiteral("/a"));
    Slide second = newSlide(SlideLayout::web);
    second.url = server.url(QStringLiteral("/b"));
    Deck deck = newDeck();
    deck.slides = {first, second};
    DeckDocument document(deck);
    PresentationState presentation;
    // Pages are loaded ahead only while presenting.
    presentation.setEditorOpen(false);
    Stage stage(&presentation, &document);
    stage.resize(1280, 720);
    stage.show();
    // The key of the second slide's page, built the same way the prefetcher's lookups below use
    // it.
    const PrefetchKey key{*second.url, std::nullopt};
    qint64 requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round goes back to the first slide, so the second slide becomes the next one again
        // and is loaded ahead anew.
        presentation.setCurrent(0);
        // While timing is paused, waits until the shared prefetcher holds a loaded page for this
        // presentation's window.
        const bool cached = runUntil(
            [&] {
                WebPage *page = WebPrefetcher::shared().cachedPage(key, presentation.windowId());
                return page && page->loadStatus().state == WebLoadStatus::State::loaded;
            },
            waitLimit);
        if (!cached) {
            state.SkipWithError("the next slide was not loaded ahead");
            break;
        }
        // Only requests made after this point are counted for this round.
        const qsizetype before = server.requests().size();
        state.ResumeTiming();
        presentation.setCurrent(1);
        const bool loaded = runUntil(
            [&] {
                WebPane *pane = currentPane(stage);
                return pane && pane->status().state == WebLoadStatus::State::loaded;
            },
            waitLimit);
        state.PauseTiming();
        if (!loaded) {
            state.SkipWithError("the page did not show");
            break;
        }
        // Loads of the page itself: the engine may still be asking the
        // server for its icon, which is no load of the page.
        requests += std::count_if(
            server.requests().cbegin() + before, server.requests().cend(),
            [](const test::LocalHttpServer::Request &request) { return request.target == "/b"; });
        state.ResumeTiming();
    }
    // The total over all rounds. A result of 0 means every change of slide was served by the page
    // loaded ahead.
    state.counters["requests"] = double(requests);
}
BENCHMARK(BM_ChangeToPrefetchedWebSlide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Time to the first frame with page pixels, with a server that takes 300 ms
// to answer: a page loaded ahead against one loaded when its pane appears.
void BM_FirstPagePixels(benchmark::State &state)
{
    const bool prefetched = state.range(0) != 0;
    test::LocalHttpServer server;
    test::LocalHttpServer::Response slow{200, {{"Content-Type", "text/html"}}, redPage};
    slow.answerDelay = std::chrono::milliseconds(300);
    server.setRoute("/slow", slow);
    WebProfileStore store;
    // Uses its own prefetcher over its own store, not the shared one.
    WebPrefetcher prefetcher(store);
    const QUuid window = QUuid::createUuid();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh address each round, so no cache answers it.
        const QUrl url = server.url(QStringLiteral("/slow?round=%1").arg(++round));
        const PrefetchKey key{url, std::nullopt};
        if (prefetched) {
            // Asking for the key makes the prefetcher load the page. The wait below lasts at least
            // the server's 300 ms delay.
            prefetcher.setWanted(window, {key});
            const bool cached = runUntil(
                [&] {
                    WebPage *page = prefetcher.cachedPage(key, window);
                    return page && page->loadStatus().state == WebLoadStatus::State::loaded;
                },
                waitLimit);
            if (!cached) {
                state.SkipWithError("the page was not loaded ahead");
                break;
            }
        }
        state.ResumeTiming();
        // The pane is given the same window id and prefetcher, so in the prefetched case it can
        // take over the page that was loaded ahead.
        auto pane = std::make_unique<WebPane>(url, std::nullopt, std::nullopt, 1.0,
                                              WebPaneWindow{window, nullptr}, nullptr,
                                              WebPaneServices{&store, &prefetcher});
        pane->resize(640, 360);
        pane->show();
        const bool shown = runUntil([&] { return showsPagePixels(pane.get()); }, waitLimit);
        state.PauseTiming();
        // Outside the timer, the pane is destroyed, the window's wanted pages are cleared, and
        // events run for 50 ms. This lets the prefetcher let go of the page before the next round.
        pane.reset();
        prefetcher.setWanted(window, {});
        QTest::qWait(50);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("no page pixels");
            break;
        }
    }
}
BENCHMARK(BM_FirstPagePixels)
    ->ArgName("prefetched")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// A clearing of a profile whose page is on screen, with a frame of another
// site: the page signs in again and its sites store anew before each one.
// From the start of the clearing until it says it cleared; the first
// clearing, which starts the engine's DevTools page, is one of them.
void BM_ClearTheSessionOfThePageOnScreen(benchmark::State &state)
{
    test::LocalHttpServer server;
    // A script that both the page and its frame carry. store() writes a token into localStorage,
    // Cache Storage and IndexedDB. A 'store' message makes it run store() and answer 'stored' to
    // the sender.
    const QByteArray store =
        "<script>window.store = async () => { localStorage.setItem('tok', 'T');"
        "  await (await caches.open('site')).put('/tok', new Response('T'));"
        "  const opening = indexedDB.open('site', 1);"
        "  opening.onupgradeneeded = () => opening.result.createObjectStore('kv');"
        "  await new Promise((done) => { opening.onsuccess = () => {"
        "    const putting = opening.result.transaction('kv', 'readwrite');"
        "    putting.objectStore('kv').put('T', 'tok');"
        "    putting.oncomplete = () => { opening.result.close(); done(); }; }; }); };"
        "addEventListener('message', async (event) => { if (event.data !== 'store') return;"
        "  await store(); event.source.postMessage('stored', '*'); });</script>";
    QUrl frame = server.url(QStringLiteral("/frame"));
    // A different host puts the frame on another site than the page, so the clearing must cover
    // both sites' storage.
    frame.setHost(QStringLiteral("b.localhost"));
    server.setRoute("/frame", "<html><body>frame" + store + "</body></html>", "text/html");
    server.setRoute("/page",
                    "<html><body>page<iframe src='" + frame.toEncoded() + "'></iframe>" + store +
                        "</body></html>",
                    "text/html");
    // POST /signin sets the sid cookie in the profile.
    server.setRoute("/signin",
                    test::LocalHttpServer::Response{.headers = {{"Set-Cookie", "sid=1; Path=/"}}});
    WebProfileStore profiles;
    WebPrefetcher prefetcher(profiles);
    const QUuid profile = QUuid::createUuid();
    WebPane pane(server.url(QStringLiteral("/page")), profile, std::nullopt, 1.0, WebPaneWindow{},
                 nullptr, WebPaneServices{&profiles, &prefetcher});
    pane.resize(640, 360);
    pane.show();
    // The first load is done before the loop and is not timed.
    if (!runUntil([&] { return pane.status().state == WebLoadStatus::State::loaded; }, waitLimit)) {
        state.SkipWithError("the page did not load");
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        state.PauseTiming();
        bool signedIn = false;
        // window.stored = false runs at once. Later the page signs in, stores its data, asks the
        // frame to store too, waits for the frame's 'stored', and then sets window.stored to true.
        pane.page()->runJavaScript(
            QStringLiteral("fetch('/signin', {method: 'POST'}).then(() => store())"
                           ".then(() => new Promise((done) => { addEventListener('message',"
                           " (e) => { if (e.data === 'stored') done(); });"
                           " frames[0].postMessage('store', '*'); }))"
                           ".then(() => window.stored = true); window.stored = false"));
        // Each poll asks the page for window.stored and waits for the answer in a nested runUntil.
        // The poll also requires the profile's cookie store to hold a cookie.
        signedIn = runUntil(
            [&] {
                bool answered = false;
                pane.page()->runJavaScript(QStringLiteral("window.stored === true"),
                                           [&](const QVariant &value) {
                                               signedIn = value.toBool();
                                               answered = true;
                                           });
                runUntil([&] { return answered; }, waitLimit);
                return signedIn && !profiles.cookies(profile)->cookies().isEmpty();
            },
            waitLimit);
        if (!signedIn) {
            state.SkipWithError("the page did not sign in");
            break;
        }
        state.ResumeTiming();
        QElapsedTimer took;
        took.start();
        std::optional<bool> cleared;
        // The clearing's finished(bool) signal records whether it succeeded.
        QObject::connect(new ProfileSessionClearing(profile, profiles),
                         &ProfileSessionClearing::finished,
                         [&cleared](bool done) { cleared = done; });
        // If the limit passes, cleared stays empty, value_or(false) gives false, and the benchmark
        // stops with an error.
        runUntil([&] { return cleared.has_value(); }, waitLimit);
        milliseconds.push_back(double(took.elapsed()));
        if (!cleared.value_or(false)) {
            state.SkipWithError("the clearing failed");
            break;
        }
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_ClearTheSessionOfThePageOnScreen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// A HEAD of fetch() asking for the whole of a film of 400 MiB in a page's
// package (Range: bytes=0-), as a video player asks for a file's length:
// how long it takes, and how much more memory the program and the engine's
// processes hold at most meanwhile than before.
void BM_HeadOfALargeFileOfAPackage(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Talk.kestova"));
    const QString film = package + QStringLiteral("/page/film.mp4");
    QDir().mkpath(package + QStringLiteral("/page"));
    // Writes a minimal package: deck.json, the page, and an empty film file that is then
    // lengthened.
    for (const auto &[name, contents] :
         {std::pair{QStringLiteral("deck.json"), QByteArray("{}")},
          std::pair{QStringLiteral("page/index.html"),
                    QByteArray("<html><body>page</body></html>")},
          std::pair{QStringLiteral("page/film.mp4"), QByteArray()}}) {
        QFile file(package + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
            state.SkipWithError("the package could not be written");
            return;
        }
    }
    // truncate lengthens the empty film to 400 × 1024 × 1024 = 419,430,400 bytes, filled with zero
    // bytes, without writing them one by one.
    if (::truncate(QFile::encodeName(film).constData(), 400LL * 1024 * 1024) != 0) {
        state.SkipWithError("the film could not be made");
        return;
    }
    WebProfileStore store;
    const std::unique_ptr<WebPage> page(store.createPage(std::nullopt, nullptr));
    page->loadSlideAddress(QUrl::fromLocalFile(package + QStringLiteral("/page/index.html")));
    // Waits until loading is over, then accepts only the loaded state. A failed load ends the
    // benchmark too.
    if (!runUntil([&] { return page->loadStatus().state != WebLoadStatus::State::loading; },
                  waitLimit) ||
        page->loadStatus().state != WebLoadStatus::State::loaded) {
        state.SkipWithError("the page did not load");
        return;
    }
    // Proportional memory of this process plus that of the web engine's processes, in KiB.
    const auto memory = [] {
        return proportionalKibibytes(getpid()) + webEngineProcesses(getpid()).kibibytes;
    };
    // The memory is given 1 s to settle before the baseline is taken.
    QTest::qWait(1'000);
    const qint64 before = memory();
    qint64 peak = before;
    for (auto _ : state) {
        page->runJavaScript(
            QStringLiteral("window.headed = undefined; fetch('film.mp4', {method: 'HEAD',"
                           " headers: {Range: 'bytes=0-'}}).then(r => window.headed = r.status)"));
        QVariant status;
        bool asking = false;
        QElapsedTimer sampled;
        sampled.start();
        // Each poll samples memory at most every 20 ms into peak. It asks the page for
        // window.headed with at most one query in flight, and succeeds when the status is 206, the
        // partial-content answer to a Range request.
        const bool answered = runUntil(
            [&] {
                if (sampled.elapsed() >= 20) {
                    peak = std::max(peak, memory());
                    sampled.restart();
                }
                if (status.toInt() == 206)
                    return true;
                if (!asking) {
                    asking = true;
                    page->runJavaScript(QStringLiteral("window.headed"),
                                        [&](const QVariant &value) {
                                            status = value;
                                            asking = false;
                                        });
                }
                return false;
            },
            120'000);
        if (!answered) {
            state.SkipWithError("the HEAD was not answered");
            return;
        }
    }
    // The growth from KiB to MiB. A peak 51,200 KiB above the baseline gives 50.
    state.counters["peak_growth_MiB"] = double(peak - before) / 1024;
}
BENCHMARK(BM_HeadOfALargeFileOfAPackage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
