#include "bench_web_pages.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "support/local_http_server.h"
#include "support/run_until.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace kestova;
using kestova::test::runUntil;

namespace {

constexpr int waitLimit = 30'000;

// Going to a web slide whose page the prefetcher loaded: from the stage's
// change of slide until its pane shows the page as loaded.
void BM_ChangeToPrefetchedWebSlide(benchmark::State &state)
{
    test::LocalHttpServer server;
    server.setRoute("/a", redPage, "text/html");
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
    const PrefetchKey key{*second.url, std::nullopt};
    qint64 requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        presentation.setCurrent(0);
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
    WebPrefetcher prefetcher(store);
    const QUuid window = QUuid::createUuid();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh address each round, so no cache answers it.
        const QUrl url = server.url(QStringLiteral("/slow?round=%1").arg(++round));
        const PrefetchKey key{url, std::nullopt};
        if (prefetched) {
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
        auto pane = std::make_unique<WebPane>(url, std::nullopt, std::nullopt, 1.0,
                                              WebPaneWindow{window, nullptr}, nullptr,
                                              WebPaneServices{&store, &prefetcher});
        pane->resize(640, 360);
        pane->show();
        const bool shown = runUntil([&] { return showsPagePixels(pane.get()); }, waitLimit);
        state.PauseTiming();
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

} // namespace
